// The desktop entry: display check, QApplication, and the Qt services
// installed around the session.
#include "qt/desktop.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include <QApplication>

#include "platform/prompter.h"
#include "platform/wait_observer.h"
#include "qt/program_icon.h"
#include "qt/qt_dispatcher.h"
#include "qt/qt_prompter.h"
#include "qt/qt_view.h"
#include "ui/dispatcher.h"
#include "ui/prompts.h"

namespace orn::qt {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Puts the Qt services in and takes them out again, whatever the session
// does.
class Installed {
 public:
  Installed(QtDispatcher& dispatcher, QtView& view, QtPrompter& prompter, QtFileOpener& opener)
      : dispatcher_(dispatcher), previousPrompter_(&platform::GetPrompter()) {
    dispatcher_.SetView(&view);
    // The application's message filter: Enter and Escape reach no dialog,
    // message box or the sheet.
    dispatcher_.SetKeyFilter(ui::DiscardEnterAndEscape);
    ui::SetDispatcher(&dispatcher_);
    platform::SetPrompter(&prompter);
    ui::SetFileOpener(&opener);
    platform::SetWaitObserver(&dispatcher_);
  }
  ~Installed() {
    platform::SetWaitObserver(nullptr);
    ui::SetFileOpener(nullptr);
    platform::SetPrompter(previousPrompter_);
    ui::SetDispatcher(nullptr);
    dispatcher_.SetView(nullptr);
  }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

 private:
  QtDispatcher& dispatcher_;
  platform::Prompter* previousPrompter_;
};

}  // namespace

bool HasDisplay() {
  return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

int RunDesktop(int argc, char** argv, const std::function<int()>& session) {
  if (!HasDisplay()) {
    std::fputs(kNoDisplayMessage, stderr);
    return kNoDisplayExitCode;
  }
  // QApplication keeps a reference to the count: it lives as long as the
  // application does.
  int qtArgc = argc;
  std::unique_ptr<QApplication> owned;
  if (QCoreApplication::instance() == nullptr) {
    owned = std::make_unique<QApplication>(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("orn62xx-utility"));
    // Desktops match the windows to the menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orn62xx.utility"));
  } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    std::fputs("orn62xx-utility: a non-widget Qt application is already running.\n", stderr);
    return 1;
  }
  // Dialogs hide and show each other (the chooser during the mismatch
  // dialog): no moment without a window may end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(ProgramIcon());

  QtDispatcher dispatcher;
  QtView view;
  QtPrompter prompter;
  QtFileOpener opener;
  view.SetKeyState(&dispatcher);
  Installed installed(dispatcher, view, prompter, opener);
  try {
    return session();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orn62xx-utility: %s\n", error.what());
  } catch (...) {
    std::fputs("orn62xx-utility: unexpected failure\n", stderr);
  }
  return 1;
}

}  // namespace orn::qt
