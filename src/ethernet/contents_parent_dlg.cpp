// The contents page: its inner sheet with the editors, the whole-contents
// load and save, the binary image file, the view of the configuration file,
// the passing on of sibling queries, and the configuration file checks made
// at start-up.
#include "ethernet/contents_parent_dlg.h"

#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ethernet/byte_map_dlg.h"
#include "ethernet/ethernet_contents_dlg.h"
#include "ethernet/programmer_registry.h"
#include "fields/ethernet_config.h"
#include "fields/ini_file.h"
#include "hub/hub_contents_dlg.h"
#include "hub/hub_prog_dlg.h"
#include "hub/hub_settings.h"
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

ui::PropertySheet* g_contentsSheet = nullptr;
// The refusal line's colour: a dark red that reads on the dialog's grey.
constexpr ui::Rgb kRefusalColour = 0xC00000;

// One %s of `format` replaced by `text`, whatever its length.
std::string FormatWith(const char* format, const std::string& text) {
  std::string out = format;
  const size_t at = out.find("%s");
  if (at != std::string::npos) {
    out.replace(at, 2, text);
  }
  return out;
}

bool HoldsHubProgrammer(const ui::PropertySheet& sheet) {
  for (int i = 0; i < sheet.PageCount(); ++i) {
    if (dynamic_cast<CHubProgDlg*>(sheet.Page(i)) != nullptr) {
      return true;
    }
  }
  return false;
}

}  // namespace

ui::PropertySheet* ContentsSheet() {
  return g_contentsSheet;
}

CContentsParentDlg::CContentsParentDlg(EthernetConfig& ethernet)
    : ui::PropertyPage(kCaption),
      ethernet_(ethernet),
      contentsSheet_({}, this, kIdContentsSheet),
      ethernetEditor_(std::make_unique<CEthernetContentsDlg>(ethernet)) {
  contentsSheet_.AddPage(*ethernetEditor_);
  PaintBanner(banner);
  // The sheet with the banner under it, and the buttons in a column at the
  // right.
  refusalLine.SetLook(ui::LabelLook{kRefusalColour, std::nullopt});
  SetLayout(ui::Row{
      ui::Column{contentsSheet_, ui::Row{banner, refusalLine, ui::Stretch{}}},
      ui::Column{saveToIni, saveToBinary, loadFromIni, viewIniFile, byteMap, ui::Stretch{}}});
}

CContentsParentDlg::~CContentsParentDlg() {
  if (GetContentsPageLink() == this) {
    SetContentsPageLink(nullptr);
  }
  if (g_contentsSheet == &contentsSheet_) {
    g_contentsSheet = nullptr;
  }
  // The editors go before the sheet that holds them, the hub editor first.
  hubEditor_.reset();
  ethernetEditor_.reset();
}

bool CContentsParentDlg::OnInitDialog() {
  g_contentsSheet = &contentsSheet_;
  SetContentsPageLink(this);
  // The editors read the file while they initialise (the older key), so the
  // path is there before their sheet is made.
  MakeIniPath();
  // Both editors save the whole contents when the user agrees to save.
  ethernetEditor_->SetSaveContents([this](bool showErrors, bool keepReport, bool fromScreen) {
    return SaveContents(showErrors, keepReport, fromScreen);
  });
  if (SessionModel().HasHubBlock() && !hubEditor_) {
    hubEditor_ = std::make_unique<CHubContentsDlg>();
    hubEditor_->SetSaveContents([this] { return SaveContents(true, false, true); });
    contentsSheet_.AddPage(*hubEditor_);
  }
  contentsSheet_.Create();
  LoadContents();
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

void CContentsParentDlg::ShowRefusal(const std::string& line) {
  refusalLine.SetText(line);
}

bool CContentsParentDlg::IsActivePage() {
  return Sheet() != nullptr && ownIndex_ >= 0 && Sheet()->GetActiveIndex() == ownIndex_;
}

void CContentsParentDlg::ConfirmLoadContents() {
  if (ui::MessageBox(kLoadQuestion, ui::Buttons::kYesNoDefaultNo) == ui::Answer::kYes) {
    LoadContents();
  }
}

bool CContentsParentDlg::LoadContents() {
  contentsValid_ = true;
  ClearErrorReport();
  RecordIniTime();
  // Every key from one read of the file.
  const IniReadScope oneRead;
  // Every editor loads, whatever the one before found.
  contentsValid_ = ethernetEditor_->LoadEthernetSettings() && contentsValid_;
  if (hubEditor_) {
    contentsValid_ = hubEditor_->LoadHubSettings() && contentsValid_;
  }
  if (!contentsValid_) {
    PrependErrorReport(kLoadErrorsHeading);
    ui::MessageBox(ErrorReport());
  }
  return contentsValid_;
}

bool CContentsParentDlg::SaveContents(bool showErrors, bool keepReport, bool fromScreen) {
  const int row = fromScreen ? kScreenRow : kFileRow;
  if (!keepReport) {
    ClearErrorReport();
  }
  bool errors = ethernetEditor_->CheckEthernetSettings(row, true) != 0;
  if (hubEditor_) {
    errors = hubEditor_->CheckHubSettings(row, true) != 0 || errors;
  }
  if (errors && showErrors) {
    PrependErrorReport(kSaveErrorsHeading);
    ui::MessageBox(ErrorReport());
    return false;
  }
  bool result = ethernetEditor_->SaveEthernetSettings(fromScreen);
  if (!result) {
    return false;
  }
  if (hubEditor_) {
    result = hubEditor_->SaveHubSettings(fromScreen) && result;
  }
  contentsValid_ = !errors;
  RecordIniTime();
  return result;
}

void CContentsParentDlg::ShowFileRows() {
  ethernetEditor_->ShowFileRows();
  if (hubEditor_) {
    hubEditor_->ShowFileRows();
  }
}

bool CContentsParentDlg::BuildBinaryImage(EepromImage& image) {
  image.ResetImage();
  if (!ethernet_.BuildImage(image)) {
    return false;
  }
  ui::PropertySheet* programmers = ProgrammerSheet();
  if (programmers != nullptr &&
      programmers->QuerySiblings(kQueryBuildHubBlock, reinterpret_cast<ui::LParam>(&image)) != 0) {
    return false;
  }
  // Nobody answering means "no hub" only when the model has none: a hub
  // model's image is never written without its hub block.
  if (SessionModel().HasHubBlock() &&
      (programmers == nullptr || !HoldsHubProgrammer(*programmers))) {
    return BuildHubBlock(image);
  }
  return true;
}

BinarySave CContentsParentDlg::SaveToBinary(const std::string* path) {
  if (!contentsValid_) {
    ui::MessageBox(FormatWith(kBinaryRefusedFormat, kIniContainsErrorsText));
    return BinarySave::kRefused;
  }
  if (contentsSheet_.QuerySiblings(kQuerySaveBeforeBinary, 0) == 2) {
    return BinarySave::kStopped;
  }
  // A save the question ran may have found errors (it writes nothing then).
  if (!contentsValid_) {
    ui::MessageBox(FormatWith(kBinaryRefusedFormat, kIniContainsErrorsText));
    return BinarySave::kRefused;
  }
  const std::string chosen =
      path != nullptr ? *path : ui::SaveFileDialog(kBinaryDefaultExtension, {}, kBinaryFilter);
  if (chosen.empty()) {
    return BinarySave::kCancelled;
  }
  ui::WaitCursor busy;
  ClearErrorReport();
  if (!scratchImage_) {
    scratchImage_ = std::make_unique<EepromImage>();
  }
  if (!BuildBinaryImage(*scratchImage_)) {
    ui::MessageBox(FormatWith(kBinaryAbortedFormat, ErrorReport()));
    return BinarySave::kAborted;
  }
  if (!scratchImage_->SaveBinaryImage(chosen)) {
    ui::MessageBox(kBinaryFailedText);
    return BinarySave::kFailed;
  }
  return BinarySave::kWritten;
}

bool CContentsParentDlg::ShowByteMap() {
  EepromImage image;
  ClearErrorReport();
  if (!contentsValid_ || !BuildBinaryImage(image)) {
    ui::MessageBox(kIniContainsErrorsText);
    return false;
  }
  const auto size = static_cast<size_t>(EepromSize());
  MappedImage shown{"the image Save To Binary writes", {image.Data(), image.Data() + size}};
  std::optional<MappedImage> device;
  if (const EepromImage* programmer = ProgrammerImage();
      programmer != nullptr && programmer->Bytes()[0] == kSignature) {
    const uint8_t* read = programmer->Data();
    device = MappedImage{"the device's EEPROM as last read", {read, read + size}};
  }
  CByteMapDlg dialog(DeviceCode(), size, std::move(shown), std::move(device));
  dialog.DoModal();
  return true;
}

bool CContentsParentDlg::ViewIniFile() {
  if (IniFilePath().empty()) {
    MakeIniPath();
  }
  if (ui::GetFileOpener().Open(IniFilePath())) {
    return true;
  }
  ui::MessageBox(FormatWith(ui::kFileNotShownFormat, IniFilePath()));
  return false;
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
