// The programmer page's frame: its inner sheet and the passing on of
// sibling queries.
#include "ethernet/programming_parent_dlg.h"

#include "ui/layout.h"

namespace orn {

namespace {
ui::PropertySheet* g_programmerSheet = nullptr;
}  // namespace

ui::PropertySheet* ProgrammerSheet() {
  return g_programmerSheet;
}

CProgrammingParentDlg::CProgrammingParentDlg()
    : ui::PropertyPage(kCaption), programmerSheet_({}, this, kIdProgrammerSheet) {
  SetLayout(ui::Column{programmerSheet_});
}

CProgrammingParentDlg::~CProgrammingParentDlg() {
  if (g_programmerSheet == &programmerSheet_) {
    g_programmerSheet = nullptr;
  }
}

bool CProgrammingParentDlg::OnInitDialog() {
  g_programmerSheet = &programmerSheet_;
  programmerSheet_.Create();
  return true;
}

ui::LResult CProgrammingParentDlg::OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) {
  return programmerSheet_.QuerySiblings(wParam, lParam);
}

}  // namespace orn
