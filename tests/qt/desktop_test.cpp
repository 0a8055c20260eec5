// The desktop entry: the one-line refusal without a display, and the Qt
// services installed for the session and taken out afterwards.
#include "qt/desktop.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <gtest/gtest.h>

#include "platform/prompter.h"
#include "platform/wait_observer.h"
#include "qt/program_icon.h"
#include "qt/qt_dispatcher.h"
#include "qt/qt_prompter.h"
#include "ui/dispatcher.h"
#include "ui/prompts.h"

namespace orn::qt {
namespace {

// Sets or clears environment variables for one test, and puts them back.
class Environment {
 public:
  void Set(const char* name, const char* value) {
    // The old value has to be saved before either branch below changes it.
    Remember(name);
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  ~Environment() {
    // Restoring runs backwards so that a name set twice ends with its original value. With A at
    // "x", then set to "y" and "z", the saved values are "x" and "y"; undoing "y" first and "x"
    // last leaves "x".
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second.has_value()) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  void Remember(const char* name) {
    const char* old = std::getenv(name);
    // The value is copied, since the pointer from getenv may not survive the next change. A
    // missing variable is stored as nullopt, so the destructor removes it instead of setting it
    // empty.
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DesktopTest, WithoutADisplayItSaysSoInOneLineNamingTheCommandLineFrontEnd) {
  Environment env;
  env.Set("QT_QPA_PLATFORM", nullptr);
  env.Set("DISPLAY", nullptr);
  // Empty rather than cleared: a variable that is set but empty must count as no display too.
  env.Set("WAYLAND_DISPLAY", "");
  bool ran = false;
  // argv holds pointers to non-const char, so the name is a writable array and not a literal. The
  // null entry after it follows the convention for main.
  char name[] = "orn62xx-utility";
  char* argv[] = {name, nullptr};
  ::testing::internal::CaptureStderr();
  int result = RunDesktop(1, argv, [&] {
    ran = true;
    return 0;
  });
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, kNoDisplayExitCode);
  EXPECT_FALSE(ran);
  EXPECT_EQ(said,
            "orn62xx-utility: no display available; use orn62xx, the command-line front end, on "
            "this machine.\n");
}

TEST(DesktopTest, AnyOfTheDisplayVariablesMeansADisplay) {
  struct Case {
    const char* platform;
    const char* display;
    const char* wayland;
    bool expected;
  };
  for (const Case& c :
       {Case{nullptr, nullptr, nullptr, false}, Case{"", "", "", false},
        Case{"offscreen", nullptr, nullptr, true}, Case{nullptr, ":99", nullptr, true},
        Case{nullptr, nullptr, "wayland-0", true}}) {
    // Declared inside the loop, so each case puts the variables back before the next one sets its
    // own.
    Environment env;
    env.Set("QT_QPA_PLATFORM", c.platform);
    env.Set("DISPLAY", c.display);
    env.Set("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(HasDisplay(), c.expected);
  }
}

TEST(DesktopTest, TheSessionRunsWithTheQtServicesAndTheyLeaveWithIt) {
  char name[] = "orn62xx-utility";
  char* argv[] = {name, nullptr};
  bool qtDispatcher = false;
  bool qtPrompter = false;
  bool qtOpener = false;
  bool waitObserver = false;
  int result = RunDesktop(1, argv, [&] {
    waitObserver = dynamic_cast<QtDispatcher*>(platform::GetWaitObserver()) != nullptr;
    qtDispatcher = dynamic_cast<QtDispatcher*>(&ui::GetDispatcher()) != nullptr;
    qtPrompter = dynamic_cast<QtPrompter*>(&platform::GetPrompter()) != nullptr;
    qtOpener = dynamic_cast<QtFileOpener*>(&ui::GetFileOpener()) != nullptr;
    return 7;
  });
  EXPECT_EQ(result, 7);
  EXPECT_TRUE(qtDispatcher);
  EXPECT_TRUE(qtPrompter);
  EXPECT_TRUE(qtOpener);
  EXPECT_TRUE(waitObserver);
  EXPECT_EQ(platform::GetWaitObserver(), nullptr);
  EXPECT_EQ(dynamic_cast<QtDispatcher*>(&ui::GetDispatcher()), nullptr);
  EXPECT_EQ(dynamic_cast<QtPrompter*>(&platform::GetPrompter()), nullptr);
  EXPECT_EQ(dynamic_cast<QtFileOpener*>(&ui::GetFileOpener()), nullptr);
}

TEST(DesktopTest, EveryWindowOfTheProgramCarriesItsOwnIcon) {
  QIcon icon = ProgramIcon();
  ASSERT_FALSE(icon.isNull());
  QImage image = icon.pixmap(64, 64).toImage();
  ASSERT_EQ(image.size(), QSize(64, 64));
  EXPECT_EQ(qAlpha(image.pixel(32, 32)), 255);  // the chip's face
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);      // round it, the desktop shows through
  char name[] = "orn62xx-utility";
  char* argv[] = {name, nullptr};
  bool iconSet = false;
  RunDesktop(1, argv, [&] {
    // The icon is read while the session's application exists. Comparing the centre pixel with the
    // image above ties it to this program's icon, as the first two checks would accept any icon
    // that draws; they come first so that a missing one stops before the pixel is read.
    iconSet =
        QApplication::windowIcon().cacheKey() != 0 &&
        !QApplication::windowIcon().pixmap(64, 64).isNull() &&
        QApplication::windowIcon().pixmap(64, 64).toImage().pixel(32, 32) == image.pixel(32, 32);
    return 0;
  });
  EXPECT_TRUE(iconSet);
}

TEST(DesktopTest, ASessionThatThrowsEndsWithAFailureAndAMessage) {
  char name[] = "orn62xx-utility";
  char* argv[] = {name, nullptr};
  ::testing::internal::CaptureStderr();
  // The return type is spelled out because a body that just throws would be deduced as void, which
  // does not fit a session returning int.
  int result = RunDesktop(1, argv, []() -> int { throw std::runtime_error("out of memory"); });
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(said, "orn62xx-utility: out of memory\n");
  // The dispatcher must be taken out on the way through the exception too, not just after a normal
  // return.
  EXPECT_EQ(dynamic_cast<QtDispatcher*>(&ui::GetDispatcher()), nullptr);
}

}  // namespace
}  // namespace orn::qt
