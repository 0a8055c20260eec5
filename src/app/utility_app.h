// The application object: the start-up sequence that runs the whole session
// (device chooser, configuration file check, top-level sheet), the message
// filter that keeps Enter and Escape from every dialog, and the main window
// to which the driver channel's close requests go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/channel.h"
#include "ui/messages.h"

namespace orn::ui {
class Window;
}

namespace orn {

class CChooseDeviceDialog;
class CContentsParentDlg;
class CDiagnostics;
class CProgrammingParentDlg;
class CTopLevelPropertySheet;

struct StartupConfig {
  // The command line without the program name.
  std::string commandLine;
  // The station folder; empty means the usual lookup (platform paths).
  std::string stationFolder;
};

// How the start-up ended.
enum class StartupOutcome {
  kNotRun,
  kChooserAborted,  // Abort in the chooser's mismatch dialog
  kNoDevice,        // the chooser ended without a usable type and size
  kIniCheckFailed,  // the configuration file is missing or cannot be written
  kSessionEnded,    // the sheet ran and was closed
};

class CVeskUtilityApp final : public CloseRequestSink {
 public:
  explicit CVeskUtilityApp(StartupConfig config);
  ~CVeskUtilityApp() override;
  CVeskUtilityApp(const CVeskUtilityApp&) = delete;
  CVeskUtilityApp& operator=(const CVeskUtilityApp&) = delete;

  // Runs the whole session, then reports failure (false) so that the
  // process ends instead of entering a loop.
  bool InitInstance();

  // The application's message filter: a key press of Enter or Escape is
  // taken and dropped, whatever window it was meant for.
  static bool ProcessMessageFilter(ui::Window* target, ui::KeyCode key);

  // The active top-level window: the chooser while it runs, then the sheet;
  // null before, between and after them.
  ui::Window* MainWindow() const { return mainWindow_; }
  // A close request of the driver channel: posted to the main window, so a
  // chooser ends like a cancel and the sheet ends the session.
  void RequestClose() override;

  // What the last InitInstance did.
  StartupOutcome Outcome() const { return outcome_; }
  int ChooserResult() const { return chooserResult_; }
  bool SheetShown() const { return sheetShown_; }

 private:
  StartupConfig config_;
  ui::Window* mainWindow_ = nullptr;
  // The chooser while it is the main window.
  CChooseDeviceDialog* chooser_ = nullptr;
  StartupOutcome outcome_ = StartupOutcome::kNotRun;
  int chooserResult_ = -1;
  bool sheetShown_ = false;
};

// The chooser's values as the session takes them: the code of the chooser's
// entry becomes its model's (0x6223 becomes 0x6224).
// False when they give no session: both 0, or a code that names no known
// device (what a close request may leave behind after an unusable device).
bool SessionDeviceFromChooser(int32_t chooserCode, int32_t chooserSize, int32_t& deviceCode,
                              int32_t& eepromSize);

}  // namespace orn
