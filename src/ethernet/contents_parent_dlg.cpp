// The contents page's frame: its inner sheet, the passing on of sibling
// queries, and the configuration file checks made at start-up.
#include "ethernet/contents_parent_dlg.h"

#include <sys/stat.h>
#include <unistd.h>

#include "ethernet/ethernet_contents_dlg.h"
#include "fields/ini_file.h"
#include "hub/hub_contents_dlg.h"
#include "ui/layout.h"
#include "ui/prompts.h"

namespace orn {

namespace {
ui::PropertySheet* g_contentsSheet = nullptr;
}  // namespace

ui::PropertySheet* ContentsSheet() {
  return g_contentsSheet;
}

CContentsParentDlg::CContentsParentDlg()
    : ui::PropertyPage(kCaption),
      contentsSheet_({}, this, kIdContentsSheet),
      ethernetEditor_(std::make_unique<CEthernetContentsDlg>()) {
  contentsSheet_.AddPage(*ethernetEditor_);
  SetLayout(ui::Column{contentsSheet_});
}

CContentsParentDlg::~CContentsParentDlg() {
  if (GetContentsPageLink() == this) {
    SetContentsPageLink(nullptr);
  }
  if (g_contentsSheet == &contentsSheet_) {
    g_contentsSheet = nullptr;
  }
}

bool CContentsParentDlg::OnInitDialog() {
  g_contentsSheet = &contentsSheet_;
  SetContentsPageLink(this);
  // The editors read the file while they initialise (the older key), so the
  // path is there before their sheet is made.
  MakeIniPath();
  contentsSheet_.Create();
  InterimLoadContents();
  return true;
}

bool CContentsParentDlg::OnSetActive() {
  if (ownIndex_ < 0 && Sheet() != nullptr) {
    ownIndex_ = Sheet()->GetActiveIndex();
  }
  return true;
}

bool CContentsParentDlg::OnKillActive() {
  SetFocus();
  return contentsSheet_.QuerySiblings(kQueryLeaving, 0) == 0;
}

bool CContentsParentDlg::IsActivePage() {
  return Sheet() != nullptr && ownIndex_ >= 0 && Sheet()->GetActiveIndex() == ownIndex_;
}

void CContentsParentDlg::ConfirmLoadContents() {
  if (ui::MessageBox("Are you sure you want to load the data from the ini file?",
                     ui::Buttons::kYesNo) == ui::Answer::kYes) {
    InterimLoadContents();
  }
}

bool CContentsParentDlg::InterimLoadContents() {
  ClearErrorReport();
  RecordIniTime();
  const bool valid = ethernetEditor_->LoadEthernetSettings();
  contentsValid_ = valid;
  if (!valid) {
    PrependErrorReport("The following errors must be corrected before writing EEPROM:\n\n");
    ui::MessageBox(ErrorReport());
  }
  return valid;
}

bool CContentsParentDlg::SaveContents(bool showErrors, bool keepReport, bool fromScreen) {
  if (!keepReport) {
    ClearErrorReport();
  }
  const int row = fromScreen ? kScreenRow : kFileRow;
  CHubContentsDlg* hub = HubContentsPage();
  int errors = ethernetEditor_->CheckEthernetSettings(row, true);
  if (hub != nullptr) {
    errors += hub->CheckHubSettings(row, true);
  }
  if (errors != 0 && showErrors) {
    PrependErrorReport("The following errors must be corrected before saving to ini:\n");
    ui::MessageBox(ErrorReport());
    contentsValid_ = false;
    return false;
  }
  bool written = ethernetEditor_->SaveEthernetSettings(fromScreen);
  if (hub != nullptr) {
    written = hub->SaveHubSettings(fromScreen) && written;
  }
  if (written) {
    RecordIniTime();
  }
  contentsValid_ = written && errors == 0;
  return written;
}

ui::LResult CContentsParentDlg::OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) {
  return contentsSheet_.QuerySiblings(wParam, lParam);
}

int CContentsParentDlg::CheckIniFile(std::string& note) {
  if (IniFilePath().empty()) {
    MakeIniPath();
  }
  note.clear();
  const std::string& path = IniFilePath();
  struct stat status {};
  // A folder or a device of that name is no configuration file either.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return kIniFileMissing;
  }
  // No write bit at all is what the read-only attribute is here; clearing
  // it keeps every other permission.
  constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
  if ((status.st_mode & kAnyWrite) == 0) {
    if (::chmod(path.c_str(), (status.st_mode & 07777) | S_IWUSR) != 0) {
      return kIniFileNotWriteable;
    }
    note = kIniMadeWriteableNote;
  }
  // Permissions of another owner can forbid writing as well; better to say
  // so now than to fail the first save.
  if (::access(path.c_str(), W_OK) != 0) {
    return kIniFileNotWriteable;
  }
  return kIniFileUsable;
}

bool CContentsParentDlg::CheckIniAtStartup() {
  std::string note;
  switch (CheckIniFile(note)) {
    case kIniFileMissing:
      ui::MessageBox(kIniMissingText);
      return false;
    case kIniFileNotWriteable:
      ui::MessageBox(kIniNotWriteableText);
      return false;
    default:
      break;
  }
  if (!note.empty()) {
    ui::MessageBox(note);
  }
  return true;
}

}  // namespace orn
