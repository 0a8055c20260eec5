// CHubContentsDlg: the "Hub Contents" page of the contents sheet, the hub
// settings' editor. It keeps the power-mode and remap dependencies consistent
// while the user edits and takes part in the contents page's leaving and
// saving questions through sibling queries.
#pragma once

#include <functional>

#include "shell/page_queries.h"
#include "hub/hub_settings.h"
#include "hub/hub_template.h"
#include "ui/property_sheet.h"

namespace orn {

class CHubContentsDlg : public ui::PropertyPage {
 public:
  static constexpr const char* kCaption = "Hub Contents";

  CHubContentsDlg();
  ~CHubContentsDlg() override;

  // What answering Yes to the save question runs: the contents page's save
  // of both editors from the screen rows, with the errors shown (true:
  // saved). Without one the page checks and saves its own settings.
  void SetSaveContents(std::function<bool()> save) { saveContents_ = std::move(save); }

  bool OnSetActive() override;
  bool OnKillActive() override;
  ui::LResult OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) override;

  // True: go on (nothing changed, the user said No, or the save succeeded).
  bool AskSaveChanges();
  // Sends the focused control's lost-focus command, so that its field takes
  // the value; true when no field refused it.
  bool ValidateFocusedControl();

  bool LoadHubSettings() { return settings_.LoadHubSettings(); }
  bool SaveHubSettings(bool commit) { return settings_.SaveHubSettings(commit); }
  int CheckHubSettings(int row, bool keepReport) {
    return settings_.CheckHubSettings(row, keepReport);
  }
  void ApplyPowerMode(bool bothRows) { settings_.ApplyPowerMode(bothRows); }
  // The file rows were changed behind the page: the controls show them and
  // nothing is left to save.
  void ShowFileRows();

  HubSettings& Settings() { return settings_; }
  bool Initialised() const { return initCount_ > 0; }
  bool Changed() const { return settings_.Changed(); }
  int SheetIndex() const { return sheetIndex_; }

  HubTemplate controls{this};

 protected:
  bool OnInitDialog() override;

 private:
  void BindControls();
  void OnPowerModeClicked(bool fromBusButton);
  void OnRemapEnableClicked();
  void OnPortDisableClicked(int port);
  void OnRemapSelected(int port);
  // A change notification still queued for the page sets the changed flag.
  void TakeQueuedChange();
  bool SaveOwnSettings();

  HubSettings settings_;
  std::function<bool()> saveContents_;
  bool errorSeen_ = false;
  int initCount_ = 0;
  int sheetIndex_ = -1;
  int remapPorts_ = static_cast<int>(kHubPortCount);
};

// The hub contents editor while it exists, else null (the hub programmer
// mirrors its groups).
CHubContentsDlg* HubContentsPage();

}  // namespace orn
