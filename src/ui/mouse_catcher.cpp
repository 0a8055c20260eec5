// The mouse catcher: capture while the pointer is over it, beeps for clicks
// and the message every sixth one.
#include "ui/mouse_catcher.h"

#include "ui/dispatcher.h"
#include "ui/prompts.h"

namespace orn::ui {

namespace {

// Clicks that only beep before the message explains.
constexpr int kBeepsBeforeMessage = 5;
int g_clicks = 0;

}  // namespace

CMouseCatcher::CMouseCatcher(Window* parent, int id) : Static(parent, id, {}, true) {}

int CMouseCatcher::ClickCount() {
  return g_clicks;
}

void CMouseCatcher::ResetClickCount() {
  g_clicks = 0;
}

void CMouseCatcher::OnMouseMove(int x, int y) {
  if (!measured_) {
    measured_ = true;
    measuredWidth_ = Width();
    measuredHeight_ = Height();
  }
  if (!hovered_) {
    hovered_ = true;
    SetCapture();
    return;
  }
  const bool inside = x >= 0 && x <= measuredWidth_ && y >= 0 && y <= measuredHeight_;
  if (!inside) {
    if (HasCapture()) {
      ReleaseCapture();
    }
    hovered_ = false;
  }
}

void CMouseCatcher::OnLButtonDown(int, int) {
  Refuse();
}

void CMouseCatcher::OnLButtonDblClk(int, int) {
  Refuse();
}

void CMouseCatcher::Refuse() {
  if (++g_clicks <= kBeepsBeforeMessage) {
    Beep();
    return;
  }
  MessageBox(kReadOnlyValuesText);
  // The box took the pointer away: the next move over the catcher starts
  // again.
  hovered_ = false;
  if (HasCapture()) {
    ReleaseCapture();
  }
  g_clicks = 0;
}

}  // namespace orn::ui
