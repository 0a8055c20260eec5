// Property pages and sheets: creation of all pages with the sheet, page
// changes with their refusals, tab titles and sibling queries.
#include "ui/property_sheet.h"

#include <algorithm>
#include <utility>

#include "ui/dispatcher.h"

namespace orn::ui {

// Keeps a sheet's pages in two parallel lists, the pages and their tab titles, with the active
// page held as an index into both and -1 for none. A page finds its sheet through its window
// parent, so adding a page sets the parent before the lists grow, and a dying page takes itself
// out again. Changing pages runs as a negotiation: the old page must agree to go and the new one
// to come before index, visibility and focus move. User input for tabs, OK and Cancel goes through
// the dispatcher's `Input`, while closing with OK asks the active page first.
PropertyPage::PropertyPage(std::string caption, int id) : Dialog(std::move(caption), nullptr, id) {}

PropertyPage::~PropertyPage() {
  if (PropertySheet* sheet = Sheet()) {
    sheet->RemovePage(*this);
  }
}

PropertySheet* PropertyPage::Sheet() const {
  return dynamic_cast<PropertySheet*>(Parent());
}

LResult PropertyPage::QuerySiblings(WParam wParam, LParam lParam) {
  PropertySheet* sheet = Sheet();
  return sheet != nullptr ? sheet->QuerySiblings(wParam, lParam) : 0;
}

bool PropertyPage::IsActive() const {
  PropertySheet* sheet = Sheet();
  return sheet != nullptr && sheet->GetActivePage() == this;
}

PropertySheet::PropertySheet(std::string caption, Window* parent, int id)
    : Dialog(std::move(caption), parent, id) {}

PropertySheet::~PropertySheet() = default;

// Both lists lose the same position so that titles stay matched to pages. With three pages and
// page 2 active, removing page 0 moves the active index to 1; removing the active page itself
// leaves none active, and no neighbour is chosen.
void PropertySheet::RemovePage(PropertyPage& page) {
  int index = PageIndex(page);
  if (index < 0) {
    return;
  }
  pages_.erase(pages_.begin() + index);
  titles_.erase(titles_.begin() + index);
  if (active_ == index) {
    active_ = -1;
  } else if (active_ > index) {
    --active_;
  }
}

void PropertySheet::AddPage(PropertyPage& page) {
  if (PageIndex(page) >= 0) {
    return;
  }
  page.SetParent(this);
  pages_.push_back(&page);
  // The caption is copied here. Later changes of the page's text do not reach the tab;
  // `SetTabTitle` does that.
  titles_.push_back(page.Text());
  Changed(Change::kTabTitle);
  if (IsCreated()) {
    page.Create();
    // A sheet created empty has no active page, so the first page added afterwards is activated
    // through the usual route and may still refuse.
    if (active_ < 0) {
      SetActivePage(PageCount() - 1);
    }
  }
}

PropertyPage* PropertySheet::Page(int index) const {
  if (index < 0 || index >= PageCount()) {
    return nullptr;
  }
  return pages_[static_cast<size_t>(index)];
}

int PropertySheet::PageIndex(const PropertyPage& page) const {
  auto it = std::find(pages_.begin(), pages_.end(), &page);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

bool PropertySheet::Create() {
  if (!BeginCreate()) {
    return true;
  }
  // Every page becomes a window now, not on its first selection, so hidden
  // pages run their timers and answer sibling queries from the start.
  std::vector<PropertyPage*> pages = pages_;
  for (PropertyPage* page : pages) {
    page->Create();
  }
  // A start index outside the pages falls back to 0. Without pages `Page(0)` is null and the sheet
  // is created with no active page.
  int start = (startPage_ >= 0 && startPage_ < PageCount()) ? startPage_ : 0;
  if (PropertyPage* page = Page(start)) {
    // Set before the page is shown and told, so `IsActive` already holds inside its `OnSetActive`.
    // In `SetActivePage` the index moves only after that call.
    active_ = start;
    page->Show(true);
    page->OnSetActive();
    Changed(Change::kActivePage);
  }
  OnInitDialog();
  EndCreate();
  return true;
}

void PropertySheet::DestroyWindow() {
  Dialog::DestroyWindow();
  // Clearing the index lets a later `Create` start over from the start page.
  active_ = -1;
}

bool PropertySheet::SetActivePage(int index) {
  PropertyPage* next = Page(index);
  if (next == nullptr) {
    return false;
  }
  // Before creation no page is asked anything: the index is only remembered for `Create`.
  if (!IsCreated()) {
    startPage_ = index;
    return true;
  }
  if (index == active_) {
    return true;
  }
  PropertyPage* old = GetActivePage();
  // The old page is asked first, before the new one is created or told, so a refusal here leaves
  // the new page untouched.
  if (old != nullptr && old->IsCreated() && !old->OnKillActive()) {
    return false;
  }
  if (!next->IsCreated()) {
    next->Create();
  }
  if (!next->OnSetActive()) {
    return false;  // the old page stays the active one
  }
  if (old != nullptr) {
    old->Show(false);
  }
  // Nothing the sheet reports has changed up to this point: during both questions `GetActivePage`
  // still returns the old page.
  active_ = index;
  next->Show(true);
  Changed(Change::kActivePage);
  // The focus must not stay on a control of a hidden page.
  Window* focus = GetDispatcher().GetFocus();
  if (old != nullptr && focus != nullptr && focus->IsWithin(old)) {
    GetDispatcher().SetFocus(this);
  }
  return true;
}

std::string PropertySheet::TabTitle(int index) const {
  if (index < 0 || index >= PageCount()) {
    return {};
  }
  return titles_[static_cast<size_t>(index)];
}

void PropertySheet::SetTabTitle(int index, std::string title) {
  if (index < 0 || index >= PageCount()) {
    return;
  }
  titles_[static_cast<size_t>(index)] = std::move(title);
  Changed(Change::kTabTitle);
}

LResult PropertySheet::QuerySiblings(WParam wParam, LParam lParam) {
  // A copy: an answering page may add pages to the sheet.
  std::vector<PropertyPage*> pages = pages_;
  // The round includes the page that asked, so a page that sends a query may receive it too.
  for (PropertyPage* page : pages) {
    if (!page->IsCreated()) {
      continue;
    }
    if (LResult answer = page->OnQuerySiblings(wParam, lParam); answer != 0) {
      return answer;
    }
  }
  return 0;
}

bool PropertySheet::ClickTab(int index) {
  if (!AcceptsInput() || Page(index) == nullptr) {
    return false;
  }
  bool changed = false;
  // The result comes back through a captured reference. Clicking the tab that is already active
  // counts as success without asking any page.
  GetDispatcher().Input([&] { changed = SetActivePage(index); });
  return changed;
}

// Shared by the OK button and the Enter key. Without an active page there is nobody to refuse, and
// the sheet ends at once.
bool PropertySheet::Leave() {
  PropertyPage* page = GetActivePage();
  if (page != nullptr && page->IsCreated() && !page->OnKillActive()) {
    return false;
  }
  EndDialog(kIdOk);
  return true;
}

bool PropertySheet::PressOk() {
  if (!AcceptsInput()) {
    return false;
  }
  bool left = false;
  GetDispatcher().Input([&] { left = Leave(); });
  return left;
}

bool PropertySheet::PressCancel() {
  if (!AcceptsInput()) {
    return false;
  }
  // As a close from the frame: the sheet may still be asked to stay.
  GetDispatcher().Input([this] { OnCancel(); });
  return true;
}

void PropertySheet::AddSheetButton(std::string caption, std::function<void()> onPress) {
  sheetButtons_.push_back({std::move(caption), std::move(onPress)});
}

bool PropertySheet::PressSheetButton(int index) {
  if (index < 0 || index >= static_cast<int>(sheetButtons_.size()) || !AcceptsInput()) {
    return false;
  }
  GetDispatcher().Input([this, index] {
    if (const std::function<void()>& onPress = sheetButtons_[static_cast<size_t>(index)].onPress) {
      onPress();
    }
  });
  return true;
}

bool PropertySheet::OnKeyDown(KeyCode key) {
  if (Parent() != nullptr) {
    return false;
  }
  switch (key) {
    case kKeyEnter:
      Leave();
      return true;
    case kKeyEscape:
      OnCancel();
      return true;
    case kKeyF1:
      return OnHelp();
    default:
      return false;
  }
}

}  // namespace orn::ui
