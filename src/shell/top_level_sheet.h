// The top-level property sheet that hosts the three pages for the whole
// session, and the process-wide references to it and to its first two pages.
#pragma once

#include <string>

#include "shell/page_queries.h"
#include "ui/property_sheet.h"

namespace orn {

class CContentsParentDlg;
class CProgrammingParentDlg;

// The caption's format and the caption it gives with the program version.
inline constexpr const char* kSheetCaptionFormat = "ORN62xx Utility (Version: %s)";
std::string SheetCaption();

// Height of the sheet's window; its position and width stay as laid out.
inline constexpr int kSheetHeight = 530;
// The width the pages' templates gave the sheet, for a sheet that has not
// been laid out yet.
inline constexpr int kSheetDefaultWidth = 760;

// The settings store's value that keeps the sheet's place between runs.
inline constexpr const char* kSheetPlaceValue = "SheetPlace";

class CTopLevelPropertySheet : public ui::PropertySheet {
 public:
  explicit CTopLevelPropertySheet(std::string caption, ui::Window* parent = nullptr,
                                  int selectPage = 0);

  // Ends the session with endCode unless a page asks to stay (query 9
  // answered nonzero); true when the sheet is ending.
  bool CloseMainSheet(int endCode);

 protected:
  bool OnInitDialog() override;
  // Cancel, the frame's close button and Alt+F4 all end the session as
  // CloseMainSheet does: a page holding unsaved changes asks first.
  void OnCancel() override { CloseMainSheet(ui::kIdCancel); }
  // F1 is taken and nothing is shown.
  bool OnHelp() override { return true; }
};

// Set by the start-up while the sheet exists, null otherwise.
CTopLevelPropertySheet* MainSheet();
CContentsParentDlg* ContentsPage();
CProgrammingParentDlg* ProgrammingPage();
void SetMainSheet(CTopLevelPropertySheet* sheet);
void SetContentsPage(CContentsParentDlg* page);
void SetProgrammingPage(CProgrammingParentDlg* page);

}  // namespace orn
