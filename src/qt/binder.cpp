// What every binder shares, and the choice of binder by control kind.
#include "qt/binder.h"

#include "qt/binders.h"
#include "ui/window.h"

namespace orn::qt {

// Brings a newly made widget in line with its model control by applying the kinds of change one
// after another, and picks the binder class that fits a control's kind. ApplyAll does nothing
// before Create has set a widget.
void ControlBinder::ApplyAll() {
  for (ui::Change what : {ui::Change::kStyle, ui::Change::kText, ui::Change::kItems,
                          ui::Change::kCheck, ui::Change::kSelection, ui::Change::kCapture}) {
    // Widget() comes from a QPointer and turns null when the widget is deleted, so it is tested
    // again before each step.
    if (Widget() == nullptr) {
      return;
    }
    Apply(what);
  }
}

std::unique_ptr<ControlBinder> MakeBinder(ui::Window& window, BinderHost& host) {
  switch (window.GetKind()) {
    case ui::Kind::kDialog:
    case ui::Kind::kPage:
    case ui::Kind::kSheet:
      return nullptr;
    case ui::Kind::kEdit:
      return std::make_unique<EditBinder>(window, host);
    case ui::Kind::kCheckBox:
    case ui::Kind::kRadioButton:
    case ui::Kind::kButton:
      return std::make_unique<ButtonBinder>(window, host);
    case ui::Kind::kComboBox:
      return std::make_unique<ComboBinder>(window, host);
    case ui::Kind::kListBox:
      return std::make_unique<ListBinder>(window, host);
    case ui::Kind::kStatic:
      return std::make_unique<StaticBinder>(window, host);
    case ui::Kind::kPicture:
      return std::make_unique<PictureBinder>(window, host);
    case ui::Kind::kByteGrid:
      return std::make_unique<ByteGridBinder>(window, host);
    case ui::Kind::kGroupBox:
      return std::make_unique<GroupBoxBinder>(window, host);
    // A plain window leaves the switch and gets the PlainBinder below, as would a value that
    // matches no case.
    case ui::Kind::kWindow:
      break;
  }
  return std::make_unique<PlainBinder>(window, host);
}

}  // namespace orn::qt
