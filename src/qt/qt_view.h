// The passive Qt view of the dialog toolkit layer: real widgets for the
// model's controls, laid out from each dialog's layout tree, showing every
// model change at once and turning what the user does into model input. It
// knows control kinds, never pages.
#pragma once

#include <memory>

#include "ui/view.h"

class QObject;
class QWidget;

namespace orn::ui {
class KeyState;
class Window;
}  // namespace orn::ui

namespace orn::qt {

class QtView final : public ui::View {
 public:
  // Needs a QApplication. Installs the application-wide filter that keeps
  // Enter and Escape from every dialog, message box and the sheet (the
  // model's DiscardEnterAndEscape decides) and hands other keys to the
  // model first.
  QtView();
  ~QtView() override;
  QtView(const QtView&) = delete;
  QtView& operator=(const QtView&) = delete;

  void Changed(ui::Window& window, ui::Change what) override;
  void ItemsChanged(ui::Window& window, const ui::ItemsChange& change) override;

  // Runs what the view deferred to the loop: layouts of windows that
  // appeared late, first showing of top-level windows, the keyboard focus,
  // sizes reported to the model. The loop does it on its own; tests call it.
  void Flush();

  // The widget showing `window` (for a dialog its window or page; for the
  // edit part of a combo box its line edit), or null.
  QWidget* WidgetFor(const ui::Window& window) const;
  // The model window a widget shows, or null.
  ui::Window* WindowFor(const QObject* widget) const;
  // Where the keys the user presses and releases are recorded (the
  // dispatcher's key state); null records nothing.
  void SetKeyState(ui::KeyState* keys);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orn::qt
