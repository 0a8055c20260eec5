// HoverLabel: a static label that lights up while the pointer is over it and
// shows the help pointer (the help links over field labels). It holds the
// mouse capture while lit, so that it hears the pointer leave.
#pragma once

#include <string>

#include "ui/controls.h"

namespace orn::ui {

class HoverLabel : public Static {
 public:
  // White on blue while lit, the dialog's colours otherwise.
  static constexpr LabelLook kLitLook{0xFFFFFF, 0x0000FF};

  HoverLabel(Window* parent, int id, std::string text = {}, bool notify = false);

  bool IsLit() const { return lit_; }
  // The size the label measured on the first move over it; it decides from
  // then on whether the pointer is still inside.
  int MeasuredWidth() const { return measuredWidth_; }
  int MeasuredHeight() const { return measuredHeight_; }
  void SetLooks(const LabelLook& normal, const LabelLook& lit);

  void OnMouseMove(int x, int y) override;
  // A click shows what the label stands for (OnActivated, the parent's
  // click notification when it notifies) and puts the light out.
  void OnLButtonDown(int x, int y) override;
  void OnLButtonDblClk(int x, int y) override;
  bool OnSetCursor() override;

 protected:
  // What a click on the label does; by default nothing beyond the parent's
  // notification.
  virtual void OnActivated() {}
  void PutOut();

 private:
  void Light(bool lit);
  bool lit_ = false;
  bool measured_ = false;
  int measuredWidth_ = 0;
  int measuredHeight_ = 0;
  LabelLook normal_;
  LabelLook litLook_ = kLitLook;
};

}  // namespace orn::ui
