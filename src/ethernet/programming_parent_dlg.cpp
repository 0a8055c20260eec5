// The programmer page: its inner sheet with the programmer pages, the passing
// on of sibling queries, and the six buttons (write, read, erase, load from
// ini, history log, save EEPROM to ini).
#include "ethernet/programming_parent_dlg.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "device/activity_log.h"
#include "device/channel.h"
#include "ethernet/byte_map_dlg.h"
#include "ethernet/contents_parent_dlg.h"
#include "ethernet/ethernet_programmer_dlg.h"
#include "ethernet/programmer_registry.h"
#include "fields/field.h"
#include "hub/hub_prog_dlg.h"
#include "session/models.h"
#include "session/session.h"
#include "shell/banner.h"
#include "shell/page_queries.h"
#include "shell/top_level_sheet.h"
#include "ui/dispatcher.h"
#include "ui/layout.h"
#include "ui/prompts.h"

namespace orn {

namespace {

constexpr uint8_t kImageSignature = 0xA5;

// The handle is opened when an operation needs it and closed after a device
// failure; the operation after that opens it again. A failed open leaves it
// null, and the transfer then fails with its own message.
void OpenDeviceIfClosed() {
  if (hDevice() == nullptr) {
    Open62000Device();
  }
}

}  // namespace

std::string EraseQuestion(const std::string& deviceMac, bool readFailed) {
  if (readFailed) {
    return "The EEPROM of the attached device could not be read, so the MAC address it holds "
           "is not known.\nErasing takes that address away from the device for good.\n\n"
           "Erase the EEPROM anyway?";
  }
  if (deviceMac.empty()) {
    return "The EEPROM of the attached device holds no valid contents (its signature byte is "
           "invalid).\n\nErase the EEPROM?";
  }
  return "Erasing the EEPROM takes the MAC address " + deviceMac +
         " away from the attached device for good.\n\nErase the EEPROM?";
}

std::string SaveToIniQuestion(const std::string& deviceMac) {
  return "Saving this EEPROM to the ini file makes its MAC address " + deviceMac +
         " the configuration's current MAC address.\nThe next device burned would then get the "
         "same address as this one, unless the current MAC address is changed before.\n\n"
         "Save this EEPROM to the ini file?";
}

// While a button's operation runs, the page is busy and the Ethernet
// programmer's presence timer is stopped: the operation dispatches messages
// (and a message box runs its own loop), and an auto-burn write started by
// the timer inside it would interleave with it on the device. A timer that
// was stopped already (by the auto-burn itself) stays stopped.
class CProgrammingParentDlg::BusyScope {
 public:
  explicit BusyScope(CProgrammingParentDlg& page) : page_(page), entered_(!page.busy_) {
    if (entered_) {
      page_.busy_ = true;
      timerStopped_ = page_.ethernetProgrammer_->KillTimer(CEthernetProgrammerDlg::kPresenceTimer);
    }
  }
  ~BusyScope() {
    if (!entered_) {
      return;
    }
    page_.busy_ = false;
    if (timerStopped_) {
      page_.ethernetProgrammer_->Station().StartPresenceTimer();
    }
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
  bool Entered() const { return entered_; }

 private:
  CProgrammingParentDlg& page_;
  bool entered_;
  bool timerStopped_ = false;
};

CProgrammingParentDlg::CProgrammingParentDlg(EthernetConfig& ethernet)
    : ui::PropertyPage(kCaption),
      programmerSheet_({}, this, kIdProgrammerSheet),
      ethernetProgrammer_(std::make_unique<CEthernetProgrammerDlg>(
          ethernet,
          ProgrammerActions{
              .writeEeprom = [this] { WriteEeprom(); },
              .announceConnection =
                  [this](bool connected) { QuerySiblings(kQueryDriverVersion, connected ? 1 : 0); },
              .showProgress =
                  [this](const std::string& text) {
                    // Shown at once: the burn may wait on the interface thread next.
                    progressLine.SetText(text);
                    progressLine.UpdateWindow();
                  },
              .showFileViews = [this] { LoadFromIni(); },
          })) {
  SetProgrammerImage(&image_);
  PaintBanner(banner);
  // The sheet with the buttons in a column at the right, and under both the
  // banner, as on the contents page, with the progress line in the rest of
  // its row (two lines of it beside the banner's height).
  SetLayout(
      ui::Column{ui::Row{programmerSheet_,
                         ui::Column{writeButton, readButton, loadButton, historyButton, eraseButton,
                                    saveToIniButton, byteMapButton, ui::Stretch{}}},
                 ui::Row{banner, progressLine}});
}

CProgrammingParentDlg::~CProgrammingParentDlg() {
  if (orn::ProgrammerSheet() == &programmerSheet_) {
    SetProgrammerSheet(nullptr);
  }
  if (ProgrammerImage() == &image_) {
    SetProgrammerImage(nullptr);
  }
  hubProgrammer_.reset();
  ethernetProgrammer_.reset();
}

bool CProgrammingParentDlg::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  SetProgrammerSheet(&programmerSheet_);
  // A window made again keeps the pages it holds.
  if (programmerSheet_.PageIndex(*ethernetProgrammer_) < 0) {
    programmerSheet_.AddPage(*ethernetProgrammer_);
  }
  if (SessionModel().HasHubBlock() && hubProgrammer_ == nullptr) {
    hubProgrammer_ = std::make_unique<CHubProgDlg>(CHubProgDlg::kCaption);
    programmerSheet_.AddPage(*hubProgrammer_);
    // Both hub pages share one template whose caption would otherwise name
    // the tab.
    programmerSheet_.SetTabTitle(programmerSheet_.PageIndex(*hubProgrammer_),
                                 CHubProgDlg::kCaption);
  }
  programmerSheet_.Create();
  return true;
}

bool CProgrammingParentDlg::OnSetActive() {
  return programmerSheet_.QuerySiblings(kQueryProgrammerActivated, 0) == 0;
}

bool CProgrammingParentDlg::OnKillActive() {
  return !busy_;
}

ui::LResult CProgrammingParentDlg::OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) {
  return programmerSheet_.QuerySiblings(wParam, lParam);
}

void CProgrammingParentDlg::ActivateEthernetProgrammer() {
  if (programmerSheet_.GetActiveIndex() != 0) {
    programmerSheet_.SetActivePage(0);
    programmerSheet_.Invalidate();
    programmerSheet_.UpdateWindow();
  }
}

void CProgrammingParentDlg::WriteEeprom() {
  if (busy_) {
    ui::Beep();
    return;
  }
  CContentsParentDlg* contents = ContentsPage();
  if (contents == nullptr || !contents->ContentsValid()) {
    char text[128];
    std::snprintf(text, sizeof text, kWriteRefusedFormat, kIniContainsErrorsText);
    ui::MessageBox(text);
    return;
  }
  BusyScope busy(*this);
  ActivateEthernetProgrammer();
  OpenDeviceIfClosed();
  ethernetProgrammer_->Production().BurnCycle(image_);
  ui::PumpMessages();
}

bool CProgrammingParentDlg::ReadIntoViews() {
  OpenDeviceIfClosed();
  if (!image_.ReadE2p()) {
    ui::MessageBox(kReadFailedText);
    return false;
  }
  ui::PumpMessages();
  ethernetProgrammer_->Views().ShowEepromContents(image_);
  if (hubProgrammer_ != nullptr) {
    hubProgrammer_->ShowHubEepromContents(image_);
    if (ui::GetDispatcher().IsKeyDown(ui::kKeyControl)) {
      std::string text;
      image_.HubFieldsText(text);
      ethernetProgrammer_->Station().Write(kHubFieldsFollowText, false, false, true);
      ethernetProgrammer_->Station().Write(text, false, false, true);
    }
  }
  return true;
}

void CProgrammingParentDlg::ShowByteMap() {
  const auto size = static_cast<size_t>(EepromSize());
  // A page that has not read the device yet reads it first: an image of
  // zeros was never on any device.
  const bool neverRead =
      std::all_of(image_.Data(), image_.Data() + size, [](uint8_t byte) { return byte == 0; });
  if (neverRead && !ReadEeprom()) {
    return;
  }
  MappedImage shown{"the device's EEPROM as last read", {image_.Data(), image_.Data() + size}};
  std::optional<MappedImage> configured;
  CContentsParentDlg* contents = ContentsPage();
  if (contents != nullptr && contents->ContentsValid()) {
    EepromImage image;
    ClearErrorReport();
    if (contents->BuildBinaryImage(image)) {
      configured = MappedImage{"the configuration", {image.Data(), image.Data() + size}};
    }
  }
  CByteMapDlg dialog(DeviceCode(), size, std::move(shown), std::move(configured));
  dialog.DoModal();
}

bool CProgrammingParentDlg::ReadEeprom() {
  BusyScope busy(*this);
  if (!busy.Entered()) {
    ui::Beep();
    return false;
  }
  return ReadIntoViews();
}

void CProgrammingParentDlg::EraseEeprom() {
  BusyScope busy(*this);
  if (!busy.Entered()) {
    ui::Beep();
    return;
  }
  ActivateEthernetProgrammer();
  // Erasing takes the device's MAC address away for good: say which one
  // before anything is changed. A scratch image keeps the page's own as it
  // was until the erase itself.
  std::string deviceMac;
  bool readFailed = false;
  OpenDeviceIfClosed();
  {
    EepromImage current;
    if (!current.ReadE2p()) {
      readFailed = true;
    } else if (current.Bytes()[0] == kImageSignature) {
      deviceMac = current.ethernet.macText;
    }
  }
  if (ui::MessageBox(EraseQuestion(deviceMac, readFailed), ui::Buttons::kYesNoDefaultNo,
                     ui::Icon::kWarning) != ui::Answer::kYes) {
    return;
  }
  if (ethernetProgrammer_->EraseEeprom(image_)) {
    LoadFromIni();
  }
  ui::PumpMessages();
}

void CProgrammingParentDlg::LoadFromIni() {
  ethernetProgrammer_->Views().ShowFileContents();
  if (hubProgrammer_ != nullptr) {
    hubProgrammer_->ShowHubFileContents();
  }
}

void CProgrammingParentDlg::HistoryLog() {
  const std::string path = ActivityLogPath();
  if (!ui::GetFileOpener().Open(path)) {
    // Whatever the path's length.
    const std::string_view format = ui::kFileNotShownFormat;
    const size_t at = format.find("%s");
    ui::MessageBox(std::string(format.substr(0, at)) + path + std::string(format.substr(at + 2)));
  }
}

SaveToIniResult CProgrammingParentDlg::SaveEepromToIni() {
  bool read = false;
  {
    BusyScope busy(*this);
    if (!busy.Entered()) {
      ui::Beep();
      return SaveToIniResult::kBusy;
    }
    read = ReadIntoViews();
  }
  if (!read) {
    return SaveToIniResult::kReadFailed;
  }
  if (image_.Bytes()[0] != kImageSignature) {
    ui::MessageBox(kCannotSaveErasedText);
    return SaveToIniResult::kErased;
  }
  // The configuration's current MAC address becomes this device's: the next
  // burn would hand it to a second device. The user decides knowing that.
  if (ui::MessageBox(SaveToIniQuestion(image_.ethernet.macText), ui::Buttons::kYesNoDefaultNo,
                     ui::Icon::kWarning) != ui::Answer::kYes) {
    return SaveToIniResult::kDeclined;
  }
  CContentsParentDlg* contents = ContentsPage();
  ClearErrorReport();
  if (contents == nullptr || !ethernetProgrammer_->Views().SaveEepromToIni(image_)) {
    ui::MessageBox(kSaveToIniFailedText);
    return SaveToIniResult::kWriteFailed;
  }
  if (hubProgrammer_ != nullptr) {
    hubProgrammer_->CopyViewToFileRows();
  }
  QuerySiblings(kQueryApplyPowerMode, 0);
  // The file rows are checked and written whatever the checks find; the
  // contents stay invalid until they are corrected and saved.
  const bool written = contents->SaveContents(false, false, false);
  // The editors show the new values, written or not: a save from their
  // screen would otherwise put the old ones back.
  contents->ShowFileRows();
  if (!written) {
    contents->SetContentsValid(false);
    ui::MessageBox(kSaveToIniFailedText);
    return SaveToIniResult::kWriteFailed;
  }
  ui::MessageBox(kSaveToIniSuccessText, ui::Buttons::kOk, ui::Icon::kInformation);
  if (ErrorReport().empty()) {
    return SaveToIniResult::kSaved;
  }
  PrependErrorReport(kSavedWithErrorsHeading);
  AppendErrorReport(kSavedWithErrorsFooter);
  ui::MessageBox(ErrorReport());
  return SaveToIniResult::kSavedWithErrors;
}

}  // namespace orn
