// A wait of the interface thread under the Qt dispatcher: the wait cursor
// shows, Qt's own events go on being handled (the windows repaint), and the
// program's posted messages and timers wait for its end.
#include <QApplication>
#include <QCursor>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/wait_observer.h"
#include "qt_harness.h"
#include "ui/messages.h"
#include "ui/window.h"

namespace orn::qt {
namespace {

TEST(QtWaitTest, WhileWaitingQtsEventsRunAndOurMessagesWaitForTheEnd) {
  testing::QtHarness ui;
  platform::SetWaitObserver(&ui.dispatcher);
  ui::Window target(nullptr, 1);
  const ui::MessageId id = ui::RegisterWindowMessage("OrnQtWaitTestMessage");
  int delivered = 0;
  target.OnMessage(id, [&](ui::WParam, ui::LParam) -> ui::LResult {
    ++delivered;
    return 0;
  });
  bool qtRan = false;
  bool waitCursor = false;
  {
    platform::WaitScope wait("Waiting for the test.");
    target.Post(id);
    QTimer::singleShot(0, [&] { qtRan = true; });
    for (int i = 0; i < 5; ++i) {
      wait.Tick();
    }
    waitCursor = QApplication::overrideCursor() != nullptr &&
                 QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    EXPECT_TRUE(ui.dispatcher.Waiting());
    EXPECT_EQ(delivered, 0);
  }
  EXPECT_TRUE(qtRan);
  EXPECT_TRUE(waitCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(ui.dispatcher.Waiting());
  ui.Settle();
  EXPECT_EQ(delivered, 1);
  platform::SetWaitObserver(nullptr);
}

}  // namespace
}  // namespace orn::qt
