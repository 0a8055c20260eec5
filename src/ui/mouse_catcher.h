// CMouseCatcher: a transparent static laid over the read-only values of a
// programmer page. It turns clicks on them into beeps and, every sixth click
// across all catchers, a message saying why nothing can be edited there.
#pragma once

#include <string>

#include "ui/controls.h"

namespace orn::ui {

inline constexpr const char* kReadOnlyValuesText = "Values cannot be edited in a Programmer tab";

class CMouseCatcher : public Static {
 public:
  explicit CMouseCatcher(Window* parent, int id = kAutoId);

  bool IsHovered() const { return hovered_; }
  int MeasuredWidth() const { return measuredWidth_; }
  int MeasuredHeight() const { return measuredHeight_; }

  // The first move over the catcher takes the capture; a later move strictly
  // outside its measured rectangle (the edges count as inside) gives it up.
  void OnMouseMove(int x, int y) override;
  // Each button-down counts once, also each of a double click's two.
  void OnLButtonDown(int x, int y) override;
  void OnLButtonDblClk(int x, int y) override;

  // Clicks since the last message, across every catcher of the process.
  static int ClickCount();
  static void ResetClickCount();

 private:
  void Refuse();
  bool hovered_ = false;
  bool measured_ = false;
  int measuredWidth_ = 0;
  int measuredHeight_ = 0;
};

}  // namespace orn::ui
