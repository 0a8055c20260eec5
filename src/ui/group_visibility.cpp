// Whole groups of a layout tree shown or hidden together.
#include "ui/group_visibility.h"

#include <unordered_set>
#include <vector>

#include "ui/dialog.h"
#include "ui/layout.h"
#include "ui/window.h"

namespace orn::ui {

namespace {

const LayoutItem* GroupItem(const Dialog& dialog, const Window& box) {
  if (!dialog.Layout().has_value()) {
    return nullptr;
  }
  const LayoutItem* item = dialog.Layout()->Find(box);
  return item != nullptr && item->GetType() == LayoutItem::Type::kGroup ? item : nullptr;
}

// The tree may still name windows that ended since it was made: only the
// dialog's living descendants are touched.
void CollectLiving(const Window& parent, std::unordered_set<const Window*>& out) {
  for (const Window* child : parent.Children()) {
    out.insert(child);
    CollectLiving(*child, out);
  }
}

std::vector<Window*> LivingMembers(const Dialog& dialog, const LayoutItem& group) {
  std::unordered_set<const Window*> living;
  CollectLiving(dialog, living);
  std::vector<Window*> members;
  for (Window* window : group.Windows()) {
    if (living.count(window) != 0) {
      members.push_back(window);
    }
  }
  return members;
}

}  // namespace

bool ShowGroup(Dialog& dialog, Window& box, bool visible) {
  const LayoutItem* group = GroupItem(dialog, box);
  if (group == nullptr) {
    return false;
  }
  for (Window* window : LivingMembers(dialog, *group)) {
    window->Show(visible);
  }
  return true;
}

bool IsGroupHidden(const Dialog& dialog, const Window& box) {
  const LayoutItem* group = GroupItem(dialog, box);
  if (group == nullptr) {
    return false;
  }
  for (const Window* window : LivingMembers(dialog, *group)) {
    if (window->IsVisible()) {
      return false;
    }
  }
  return true;
}

}  // namespace orn::ui
