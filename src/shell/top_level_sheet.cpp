// The top-level sheet: its initialisation, help key, closing on request, and
// the references the pages use to reach it.
#include "shell/top_level_sheet.h"

#include <cstdio>
#include <utility>

#include "session/session.h"

namespace orn {

namespace {
CTopLevelPropertySheet* g_mainSheet = nullptr;
CContentsParentDlg* g_contentsPage = nullptr;
CProgrammingParentDlg* g_programmingPage = nullptr;
}  // namespace

std::string SheetCaption() {
  char caption[128];
  std::snprintf(caption, sizeof caption, kSheetCaptionFormat, kProgramVersion);
  return caption;
}

CTopLevelPropertySheet::CTopLevelPropertySheet(std::string caption, ui::Window* parent,
                                               int selectPage)
    : ui::PropertySheet(std::move(caption), parent) {
  SetStartPage(selectPage);
  // It opens where the user left it.
  RememberPlaceAs(kSheetPlaceValue);
}

bool CTopLevelPropertySheet::OnInitDialog() {
  ui::PropertySheet::OnInitDialog();
  SetSize(Width() > 0 ? Width() : kSheetDefaultWidth, kSheetHeight);
  Invalidate();
  return true;
}

bool CTopLevelPropertySheet::CloseMainSheet(int endCode) {
  if (QuerySiblings(kQueryClosing, 0) != 0) {
    return false;
  }
  EndDialog(endCode);
  return true;
}

CTopLevelPropertySheet* MainSheet() {
  return g_mainSheet;
}
CContentsParentDlg* ContentsPage() {
  return g_contentsPage;
}
CProgrammingParentDlg* ProgrammingPage() {
  return g_programmingPage;
}
void SetMainSheet(CTopLevelPropertySheet* sheet) {
  g_mainSheet = sheet;
}
void SetContentsPage(CContentsParentDlg* page) {
  g_contentsPage = page;
}
void SetProgrammingPage(CProgrammingParentDlg* page) {
  g_programmingPage = page;
}

}  // namespace orn
