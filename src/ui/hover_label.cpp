// The hover label: lighting on the first move, going out when the pointer
// leaves its measured rectangle or the label is clicked.
#include "ui/hover_label.h"

#include <utility>

namespace orn::ui {

HoverLabel::HoverLabel(Window* parent, int id, std::string text, bool notify)
    : Static(parent, id, std::move(text), notify) {
  SetPointer(PointerShape::kHelp);
}

void HoverLabel::SetLooks(const LabelLook& normal, const LabelLook& lit) {
  normal_ = normal;
  litLook_ = lit;
  SetLook(lit_ ? litLook_ : normal_);
}

void HoverLabel::Light(bool lit) {
  lit_ = lit;
  SetLook(lit_ ? litLook_ : normal_);
  Invalidate();
  if (lit_) {
    SetCapture();
  } else if (HasCapture()) {
    ReleaseCapture();
  }
}

void HoverLabel::PutOut() {
  if (lit_) {
    Light(false);
  }
}

void HoverLabel::OnMouseMove(int x, int y) {
  if (!measured_) {
    measured_ = true;
    measuredWidth_ = Width();
    measuredHeight_ = Height();
  }
  if (!lit_) {
    Light(true);
    return;
  }
  // The edges themselves count as outside: leaving through the left or top
  // edge reports 0.
  const bool inside = x > 0 && x < measuredWidth_ && y > 0 && y < measuredHeight_;
  if (!inside) {
    Light(false);
  }
}

void HoverLabel::OnLButtonDown(int x, int y) {
  Static::OnLButtonDown(x, y);
  OnActivated();
  PutOut();
}

void HoverLabel::OnLButtonDblClk(int x, int y) {
  Static::OnLButtonDblClk(x, y);
  OnActivated();
  PutOut();
}

bool HoverLabel::OnSetCursor() {
  // While lit the capture keeps the help pointer up; before, the label puts
  // it up itself.
  if (lit_) {
    return Static::OnSetCursor();
  }
  SetPointer(PointerShape::kHelp);
  return true;
}

}  // namespace orn::ui
