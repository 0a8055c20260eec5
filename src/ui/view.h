// View: what the presentation model tells on every change of a window's
// state, so a real view can copy it to its widget. Headless, nobody listens.
#pragma once

namespace orn::ui {

class Window;

enum class Change {
  kCreated,    // a dialog, page or sheet became a window (its controls with it)
  kDestroyed,  // a dialog's window ended (the object may live on) or an object died
  kText,
  kEnabled,
  kVisible,
  kTabStop,
  kSize,
  kStyle,       // read-only, digits only, text limit, automatic, three-state, notify
  kCheck,       // check state of a check box or radio button
  kItems,       // items of a combo box or list box
  kSelection,   // selected item, or an edit's selection and caret
  kFocus,       // the window gained or lost the keyboard focus
  kCapture,     // the window gained or lost the mouse capture
  kRepaint,     // the window asked to be painted
  kActivePage,  // a sheet changed its active page
  kTabTitle,    // a sheet changed a tab title
  kLayout,      // a dialog got its layout tree
  kMarked,      // a control was marked as holding a refused value, or no longer
};

class View {
 public:
  virtual ~View() = default;
  // Called after the change took effect in the model. It must not change the
  // model back synchronously; a view turns user acts into model input instead.
  virtual void Changed(Window& window, Change what) = 0;
};

class NullView final : public View {
 public:
  void Changed(Window&, Change) override {}
};

}  // namespace orn::ui
