// The start-up sequence, in its order: pages, command line and station
// folder, device chooser, session values, configuration file check, sheet;
// then the pages are destroyed and the process may end.
#include "app/utility_app.h"

#include <utility>

#include "app/choose_device_dialog.h"
#include "app/session_pages.h"
#include "app/utility_program.h"
#include "ethernet/contents_parent_dlg.h"
#include "platform/paths.h"
#include "session/session.h"
#include "shell/top_level_sheet.h"
#include "ui/dispatcher.h"

namespace orn {

bool SessionDeviceFromChooser(int32_t chooserCode, int32_t chooserSize, int32_t& deviceCode,
                              int32_t& eepromSize) {
  if (chooserCode == 0 && chooserSize == 0) {
    return false;
  }
  // The chooser's entry for the hub pair reads as 0x6223; its row stores 0x6224.
  const DeviceModel* model = FindModelByChooserCode(chooserCode);
  // A size the chooser never offers for the model (-1 when sensing failed)
  // gives no session either; 0 does, with binary images falling back to
  // their default.
  if (model == nullptr || (chooserSize != 0 && !model->OffersEepromSize(chooserSize))) {
    return false;
  }
  deviceCode = model->code;
  eepromSize = chooserSize;
  return true;
}

CVeskUtilityApp::CVeskUtilityApp(StartupConfig config) : config_(std::move(config)) {}

CVeskUtilityApp::~CVeskUtilityApp() = default;

bool CVeskUtilityApp::ProcessMessageFilter(ui::Window* target, ui::KeyCode key) {
  return ui::DiscardEnterAndEscape(target, key);
}

void CVeskUtilityApp::RequestClose() {
  // The chooser hears of it at once: its timer could tick again before the
  // posted request is handled, and sense (and fail) once more.
  if (chooser_ != nullptr) {
    chooser_->NoteCloseRequest();
  }
  if (mainWindow_ != nullptr) {
    mainWindow_->Post(ui::kWmClose);
  }
}

bool CVeskUtilityApp::InitInstance() {
  outcome_ = StartupOutcome::kNotRun;
  chooserResult_ = -1;
  sheetShown_ = false;

  // The pages exist as objects before anything else; they become windows
  // only with the sheet.
  SessionPages pages;

  ui::GetDispatcher().SetKeyFilter(&CVeskUtilityApp::ProcessMessageFilter);
  SetCloseRequestSink(this);

  // The station folder stands for the executable's folder: the activity log
  // and the configuration file are found there.
  SetCommandLine(config_.commandLine);
  SetExeFolder(config_.stationFolder.empty() ? platform::ResolveStationFolder({})
                                             : config_.stationFolder);

  [&] {
    int32_t code = 0;
    int32_t size = 0;
    {
      CChooseDeviceDialog chooser;
      mainWindow_ = &chooser;
      chooser_ = &chooser;
      chooserResult_ = chooser.DoModal();
      chooser_ = nullptr;
      mainWindow_ = nullptr;
      if (chooserResult_ == kChooserAborted) {
        outcome_ = StartupOutcome::kChooserAborted;
        return;
      }
      if (!SessionDeviceFromChooser(chooser.deviceCode, chooser.eepromSize, code, size)) {
        outcome_ = StartupOutcome::kNoDevice;
        return;
      }
    }
    SetSessionDevice(code);
    SetEepromSize(size);

    if (!pages.Contents().CheckIniAtStartup()) {
      outcome_ = StartupOutcome::kIniCheckFailed;
      return;
    }

    CTopLevelPropertySheet& sheet = pages.BuildSheet();
    if (CurrentSimDeviceWindow() != nullptr) {
      sheet.AddSheetButton(kShowSimDeviceCaption, [] { ShowSimDeviceWindow(); });
    }
    mainWindow_ = &sheet;
    sheetShown_ = true;
    sheet.DoModal();
    mainWindow_ = nullptr;
    outcome_ = StartupOutcome::kSessionEnded;
  }();

  SetCloseRequestSink(nullptr);
  return false;
}

}  // namespace orn
