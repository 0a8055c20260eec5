// CHubProgDlg: the "Hub Programmer" page of the programmer sheet. It shows,
// read-only, the hub settings of the configuration file or the hub block of
// an image read from or written to a device, builds hub blocks for the other
// pages (sibling query 2) and hands an EEPROM's values to the editor's file
// rows.
#pragma once

#include <memory>
#include <string>

#include "hub/hub_settings.h"
#include "hub/hub_template.h"
#include "shell/page_queries.h"
#include "ui/mouse_catcher.h"
#include "ui/property_sheet.h"

namespace orn {

class EepromImage;

class CHubProgDlg : public ui::PropertyPage {
 public:
  static constexpr const char* kCaption = "Hub Programmer";

  explicit CHubProgDlg(std::string title = kCaption);
  ~CHubProgDlg() override;

  bool OnSetActive() override;
  ui::LResult OnQuerySiblings(ui::WParam wParam, ui::LParam lParam) override;

  // The editor's file rows, through the ghosts, under "File Contents".
  void ShowHubFileContents();
  // The image's hub values under "EEPROM Contents"; an image without the
  // signature leaves the view empty.
  void ShowHubEepromContents(const EepromImage& image);
  // What the view shows into the file rows of the editor's fields, unchecked
  // for strictness and keeping the error report.
  void CopyViewToFileRows();
  // The hub block of the image from the editor's saved settings.
  bool BuildHubBlock(EepromImage& image);

  bool ShowsFileContents() const { return controls.contents.Text() == kFileContentsView; }
  const HubGhosts* Ghosts() const { return ghosts_.get(); }
  int SheetIndex() const { return sheetIndex_; }

  HubTemplate controls{this};
  // Over every value: clicks on them are refused.
  ui::CMouseCatcher catcher{this};

 protected:
  bool OnInitDialog() override;

 private:
  // The view shows values only: edits read-only, boxes and buttons that no
  // click changes and that look so, combo boxes out of the tab order.
  void MakeReadOnly();
  // False once the editor's groups the ghosts mirror are gone.
  bool GhostsUsable() const;
  void EnableRemap(bool on);
  void ShowForPowerMode(bool self);

  std::unique_ptr<HubGhosts> ghosts_;
  int sheetIndex_ = -1;
  int ports_ = static_cast<int>(kHubPortCount);
  bool initialised_ = false;
};

}  // namespace orn
