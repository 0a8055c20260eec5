// The session's pages and sheet: made in order, taken down in reverse.
#include "app/session_pages.h"

#include "diagnostics/diagnostics_page.h"
#include "ethernet/contents_parent_dlg.h"
#include "ethernet/programming_parent_dlg.h"
#include "shell/top_level_sheet.h"

namespace orn {

SessionPages::SessionPages()
    : contents_(std::make_unique<CContentsParentDlg>(ethernet_)),
      programming_(std::make_unique<CProgrammingParentDlg>(ethernet_)),
      diagnostics_(std::make_unique<CDiagnostics>(ethernet_)) {}

SessionPages::~SessionPages() {
  // Each reference is cleared only while it still points at this object's own sheet or page, so
  // one that has since been set to another object survives.
  if (MainSheet() == sheet_.get()) {
    SetMainSheet(nullptr);
  }
  if (ContentsPage() == contents_.get()) {
    SetContentsPage(nullptr);
  }
  if (ProgrammingPage() == programming_.get()) {
    SetProgrammingPage(nullptr);
  }
  // The sheet was handed references to the pages, so its window goes while they still exist. There
  // is no sheet when start-up ended before BuildSheet.
  if (sheet_) {
    sheet_->DestroyWindow();
  }
  sheet_.reset();
  diagnostics_.reset();
  programming_.reset();
  contents_.reset();
}

CTopLevelPropertySheet& SessionPages::BuildSheet() {
  sheet_ = std::make_unique<CTopLevelPropertySheet>(SheetCaption(), nullptr, 0);
  // Set before the sheet runs, so pages can reach it and each other from the moment they become
  // windows.
  SetMainSheet(sheet_.get());
  SetContentsPage(contents_.get());
  SetProgrammingPage(programming_.get());
  sheet_->AddPage(*contents_);
  sheet_->AddPage(*programming_);
  sheet_->AddPage(*diagnostics_);
  return *sheet_;
}

}  // namespace orn
