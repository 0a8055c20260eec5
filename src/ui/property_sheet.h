// Property pages and sheets: pages created together with their sheet, an
// active page that can refuse to be left, tab titles, and sibling queries
// that go to the pages in order until one answers. A sheet may sit inside a
// page.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/dialog.h"

namespace orn::ui {

class PropertySheet;

class PropertyPage : public Dialog {
 public:
  explicit PropertyPage(std::string caption = {}, int id = 0);
  Kind GetKind() const override { return Kind::kPage; }

  // The sheet holding the page, or null before it is added.
  PropertySheet* Sheet() const;
  // Sends a sibling query to the page's sheet (0 without a sheet).
  LResult QuerySiblings(WParam wParam, LParam lParam);
  // True while the page is its sheet's active page.
  bool IsActive() const;

  // The page becomes active; false refuses (the sheet keeps its page).
  virtual bool OnSetActive() { return true; }
  // The page is being left; false keeps it active.
  virtual bool OnKillActive() { return true; }
  // A sibling query reached this page; nonzero ends the round with that
  // answer.
  virtual LResult OnQuerySiblings(WParam, LParam) { return 0; }

  ~PropertyPage() override;

 protected:
  // Keys go on to the sheet, which owns Enter and Escape.
  bool OnKeyDown(KeyCode) override { return false; }
};

class PropertySheet : public Dialog {
 public:
  explicit PropertySheet(std::string caption = {}, Window* parent = nullptr, int id = 0);
  ~PropertySheet() override;
  Kind GetKind() const override { return Kind::kSheet; }

  // Takes the page into the sheet (the caller keeps owning it); its tab title
  // is its caption. Pages added after Create are created at once.
  void AddPage(PropertyPage& page);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  PropertyPage* Page(int index) const;
  int PageIndex(const PropertyPage& page) const;
  // The page shown first when the sheet is created.
  void SetStartPage(int index) { startPage_ = index; }

  // Creates the sheet and every page (all pages exist from the start), then
  // activates the start page.
  bool Create() override;
  void DestroyWindow() override;

  int GetActiveIndex() const { return active_; }
  PropertyPage* GetActivePage() const { return Page(active_); }
  // Asks the active page to leave (OnKillActive), creates the new page if
  // needed and activates it (OnSetActive). False when either refused or the
  // index is out of range; the old page then stays active.
  bool SetActivePage(int index);
  bool SetActivePage(const PropertyPage& page) { return SetActivePage(PageIndex(page)); }

  std::string TabTitle(int index) const;
  void SetTabTitle(int index, std::string title);

  // Buttons of the sheet's own beside OK and Cancel, on every page; added
  // before Create, as the view makes the row with the window.
  struct SheetButton {
    std::string caption;
    std::function<void()> onPress;
  };
  void AddSheetButton(std::string caption, std::function<void()> onPress);
  const std::vector<SheetButton>& SheetButtons() const { return sheetButtons_; }
  // Test and view input: the user presses the sheet button at `index`; false
  // when there is none or the sheet is not enabled.
  bool PressSheetButton(int index);

  // To every created page in order until one answers nonzero; that answer, or
  // 0 when none does.
  LResult QuerySiblings(WParam wParam, LParam lParam);

  // Test and view input: the user clicks a tab (a tab takes no focus, so the
  // page hears of no focus change first), presses OK (the active page is
  // asked to leave first) or Cancel.
  bool ClickTab(int index);
  bool PressOk();
  bool PressCancel();

 protected:
  // The sheet's own initialisation, after every page exists and the start
  // page is active.
  bool OnInitDialog() override { return true; }
  // The top-level sheet: Enter is OK, Escape is Cancel, F1 asks OnHelp. An
  // inner sheet passes keys on to its page.
  bool OnKeyDown(KeyCode key) override;

 private:
  friend class PropertyPage;
  void RemovePage(PropertyPage& page);
  bool Leave();
  std::vector<PropertyPage*> pages_;
  std::vector<std::string> titles_;
  std::vector<SheetButton> sheetButtons_;
  int active_ = -1;
  int startPage_ = 0;
};

}  // namespace orn::ui
