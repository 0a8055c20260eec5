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
  kPaintNow,    // the window is to show its state at once (UpdateWindow), even to a handler
                // that keeps the interface thread waiting afterwards
  kActivePage,  // a sheet changed its active page
  kTabTitle,    // a sheet changed a tab title
  kLayout,      // a dialog got its layout tree
  kMarked,      // a control was marked as holding a refused value, or no longer
  kRaised,      // a window asked to be shown in front of the others, where it can be seen
};

// What became of the items of a combo box or list box, so a view changes no
// more of its widget than that.
struct ItemsChange {
  enum class Kind {
    kReset,     // anything else: the view shows all the items again
    kInserted,  // `count` items now start at `index`
    kRemoved,   // the `count` items that started at `index` are gone
  };
  Kind kind = Kind::kReset;
  int index = 0;
  int count = 0;
  friend bool operator==(const ItemsChange&, const ItemsChange&) = default;
};

class View {
 public:
  virtual ~View() = default;
  // Called after the change took effect in the model. It must not change the
  // model back synchronously; a view turns user acts into model input instead.
  virtual void Changed(Window& window, Change what) = 0;
  // The items of a list control changed (the model holds them already); a
  // view that shows them all again each time needs no more than kItems.
  virtual void ItemsChanged(Window& window, const ItemsChange& /*change*/) {
    Changed(window, Change::kItems);
  }
};

class NullView final : public View {
 public:
  void Changed(Window&, Change) override {}
};

}  // namespace orn::ui
