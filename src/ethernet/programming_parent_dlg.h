// The second page of the top-level sheet, "EEPROM Programmer": the frame that
// hosts the programmer sheet and passes sibling queries on to it.
#pragma once

#include "ui/property_sheet.h"

namespace orn {

// Identifier of the programmer sheet inside the page.
inline constexpr int kIdProgrammerSheet = 1200;

class CProgrammingParentDlg : public ui::PropertyPage {
 public:
  static constexpr const char* kCaption = "EEPROM Programmer";

  CProgrammingParentDlg();
  ~CProgrammingParentDlg() override;

  // The inner sheet that holds the programmer pages.
  ui::PropertySheet& ProgrammerSheet() { return programmerSheet_; }

  // Every query goes on to the programmer sheet unchanged; its answer is ours.
  ui::LResult OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) override;

 protected:
  bool OnInitDialog() override;

 private:
  ui::PropertySheet programmerSheet_;
};

// The programmer sheet while its page exists as a window, else null.
ui::PropertySheet* ProgrammerSheet();

}  // namespace orn
