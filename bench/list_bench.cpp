// A message list that runs all day, through the real Qt view offscreen:
// 100,000 lines appended one at a time the way the pages write them (the
// line appended and selected, the list repainted, Qt's loop run), once
// without a line limit and once with the pages' limit. Reports the time a
// line takes over the first and the last thousand, and their ratio.
//
//   list_bench [LINES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QCoreApplication>

#include "qt/qt_dispatcher.h"
#include "qt/qt_view.h"
#include "shell/message_writer.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/dispatcher.h"
#include "ui/layout.h"

namespace {

class MessagePage : public orn::ui::Dialog {
 public:
  explicit MessagePage(int limit) : Dialog("Messages") {
    list.SetLineLimit(limit);
    SetLayout(orn::ui::Column{list});
    SetSize(600, 300);
  }
  orn::ui::ListBox& list = Add<orn::ui::ListBox>(1);
};

// Microseconds a line over each block of `block` lines.
void Run(int lines, int limit, orn::qt::QtView& view) {
  using Clock = std::chrono::steady_clock;
  MessagePage page(limit);
  page.Create();
  for (int round = 0; round < 5; ++round) {
    QCoreApplication::processEvents();
    view.Flush();
  }
  const int block = 1000;
  double first = 0;
  double last = 0;
  auto start = Clock::now();
  for (int i = 1; i <= lines; ++i) {
    const std::string text =
        "Status: EEPROM burned successfully. MAC Address: 02:4f:52:50:" + std::to_string(i % 100) +
        ":" + std::to_string(i % 60) + "  line " + std::to_string(i);
    page.list.SetCurSel(page.list.AddString(text));
    page.list.Invalidate();
    page.list.UpdateWindow();
    QCoreApplication::processEvents();
    if (i % block == 0) {
      auto now = Clock::now();
      double perLine = std::chrono::duration<double, std::micro>(now - start).count() / block;
      if (i == block) {
        first = perLine;
      }
      last = perLine;
      start = Clock::now();
    }
  }
  std::printf(
      "%-22s first %d lines: %7.1f us a line, last %d: %7.1f us a line, ratio %.2f "
      "(%d lines kept)\n",
      limit == 0 ? "no line limit:" : "limit of the pages:", block, first, block, last,
      last / first, page.list.GetCount());
  std::fflush(stdout);
  page.EndDialog(orn::ui::kIdCancel);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  const int lines = argc > 1 ? std::atoi(argv[1]) : 100'000;
  if (lines < 2000) {
    std::fprintf(stderr, "list_bench: at least 2000 lines\n");
    return 2;
  }
  QApplication app(argc, argv);
  orn::qt::QtView view;
  orn::qt::QtDispatcher dispatcher;
  dispatcher.SetView(&view);
  orn::ui::SetDispatcher(&dispatcher);
  Run(lines, orn::kMessageListLines, view);
  Run(lines, 0, view);
  orn::ui::SetDispatcher(nullptr);
  dispatcher.SetView(nullptr);
  return 0;
}
