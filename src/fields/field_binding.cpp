// The routes from a control's notifications to its field or its field's
// group, and a field's place in a layout.
#include "fields/field_binding.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fields/group.h"
#include "ui/controls.h"

namespace orn {

namespace {

// What the control's handlers call: the field itself, or its group.
struct Target {
  // Tracks the field or group that the two functions below hold by plain reference; they may run
  // only while it lives.
  std::weak_ptr<const void> alive;
  // Screen-row input: a text, or none for "read the control".
  std::function<void(std::optional<std::string_view>)> set;
  std::function<void()> clicked;
};

// Runs `act` only while the bound object lives.
ui::Window::NotifyHandler Guarded(const std::weak_ptr<const void>& alive,
                                  std::function<void()> act) {
  // The handler holds a weak pointer, so it does not keep the object alive, and the test is made
  // at each notification rather than at binding.
  return [alive, act = std::move(act)] {
    if (!alive.expired()) {
      act();
    }
  };
}

void Route(Field& field, const Target& target, Typing typing) {
  ui::Window* control = field.Control();
  if (control == nullptr) {
    return;
  }
  // The field's address is the key even when the target is a group, so UnbindField finds the
  // handlers of both kinds of binding.
  const void* key = &field;
  // The per-key check calls the field directly, so it is guarded by the field's own token and not
  // by the target's.
  std::weak_ptr<const void> fieldAlive = field.Liveness();
  auto set = target.set;
  auto read = Guarded(target.alive, [set] { set(std::nullopt); });
  auto checkKeys = Guarded(fieldAlive, [&field] { field.OnEditChange(); });
  switch (control->GetKind()) {
    case ui::Kind::kEdit:
      control->OnNotify(ui::Notify::kEditKillFocus, read, key);
      if (typing == Typing::kCheckedPerKey) {
        control->OnNotify(ui::Notify::kEditChange, checkKeys, key);
      }
      break;
    case ui::Kind::kComboBox: {
      auto* combo = static_cast<ui::ComboBox*>(control);
      control->OnNotify(ui::Notify::kComboKillFocus, read, key);
      // In index mode the new position is passed on as text, for example "2" for the third item.
      // In text mode the control is read as on loss of focus.
      control->OnNotify(ui::Notify::kComboSelChange,
                        Guarded(target.alive,
                                [set, combo, &field] {
                                  if (field.ComboTextMode()) {
                                    set(std::nullopt);
                                  } else {
                                    set(std::to_string(combo->GetCurSel()));
                                  }
                                }),
                        key);
      if (typing == Typing::kCheckedPerKey) {
        control->OnNotify(ui::Notify::kComboEditChange, checkKeys, key);
      }
      break;
    }
    case ui::Kind::kCheckBox:
    case ui::Kind::kRadioButton:
      control->OnNotify(ui::Notify::kButtonClicked, Guarded(target.alive, target.clicked), key);
      break;
    default:
      break;
  }
}

}  // namespace

void BindField(Field& field, Typing typing) {
  Target target;
  target.alive = field.Liveness();
  target.set = [&field](std::optional<std::string_view> text) {
    if (text) {
      // Input from a control is strict and starts a fresh report, so a refused text does not
      // replace the stored one.
      field.Update(*text, kScreenRow, true, false);
    } else {
      field.ReadControl(kScreenRow, true, false);
    }
  };
  target.clicked = [&field] {
    const auto* box = static_cast<const ui::CheckBox*>(field.Control());
    // Any state other than unchecked is stored as "1", the indeterminate one included.
    field.Update(box->GetCheck() != ui::kUnchecked ? "1" : "0", kScreenRow, true, false);
  };
  Route(field, target, typing);
}

// Hands the input to the group together with the field's index instead of updating the field
// directly. An index without a field binds nothing.
void BindField(Group& group, int index, Typing typing) {
  Field* field = group.FieldAt(index);
  if (field == nullptr) {
    return;
  }
  Target target;
  target.alive = group.Liveness();
  target.set = [&group, index](std::optional<std::string_view> text) {
    group.SetFromControl(index, text);
  };
  target.clicked = [&group, index] { group.CheckBoxClicked(index); };
  Route(*field, target, typing);
}

void BindFields(Group& group, Typing typing) {
  for (int index = 0; index < group.Count(); ++index) {
    BindField(group, index, typing);
  }
}

void BindFields(std::initializer_list<Field*> fields, Typing typing) {
  for (Field* field : fields) {
    // Null entries are skipped, so a caller may list fields that were not created.
    if (field != nullptr) {
      BindField(*field, typing);
    }
  }
}

// Needs the control still attached: after SetControl(nullptr) it finds nothing to remove.
void UnbindField(Field& field) {
  if (ui::Window* control = field.Control()) {
    control->RemoveNotifyHandlers(&field);
  }
}

ui::LayoutItem LayoutItemOf(Field& field) {
  if (ui::Window* control = field.Control()) {
    return ui::LayoutItem(*control);
  }
  // Without a control an empty column is returned, so the caller still gets a layout item for the
  // field.
  return ui::Column{};
}

}  // namespace orn
