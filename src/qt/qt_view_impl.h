// The Qt view's inside, shared by the files that implement it: the
// bindings of model windows to widgets and the helpers the parts share.
// Private to src/qt.
#pragma once

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/wait_observer.h"
#include "platform/window_place.h"
#include "qt/accessible_roles.h"
#include "qt/binder.h"
#include "qt/binders.h"
#include "qt/key_map.h"
#include "qt/layout_builder.h"
#include "qt/mnemonics.h"
#include "qt/qt_view.h"
#include "qt/text_codec.h"
#include "qt/widgets.h"
#include "qt/window_geometry.h"
#include "ui/dialog.h"
#include "ui/dispatcher.h"
#include "ui/group_visibility.h"
#include "ui/key_state.h"
#include "ui/layout.h"
#include "ui/mouse_catcher.h"
#include "ui/property_sheet.h"
#include "ui/window.h"

namespace orn::qt {

using ui::Change;
using ui::Kind;

namespace view_detail {

// What a window manager's frame adds around a window not shown yet.
inline const QSize kFrameMargins(8, 32);

inline bool IsDialogKind(Kind kind) {
  return kind == Kind::kDialog || kind == Kind::kPage || kind == Kind::kSheet;
}

// The controls a dialog's body shows, in dialog order: its descendants,
// without other dialogs (owned pop-ups, pages) and without what a combo box
// or an inner sheet shows itself.
inline void CollectControls(const ui::Window& parent, std::vector<ui::Window*>& out) {
  for (ui::Window* child : parent.Children()) {
    Kind kind = child->GetKind();
    if (kind == Kind::kDialog || kind == Kind::kPage) {
      continue;
    }
    out.push_back(child);
    if (kind == Kind::kSheet || kind == Kind::kComboBox) {
      continue;
    }
    CollectControls(*child, out);
  }
}

// A catcher over a page's values covers the page's body and stays above
// everything in it: it is no part of the layout.
inline bool IsOverlay(const ui::Window& window) {
  return dynamic_cast<const ui::CMouseCatcher*>(&window) != nullptr;
}

// Keeps an overlay on the whole of the widget it lies over, on top.
class OverlayFit final : public QObject {
 public:
  explicit OverlayFit(QWidget* overlay) : QObject(overlay), overlay_(overlay) {}

  void Cover(QWidget* under) {
    if (under_ != nullptr) {
      under_->removeEventFilter(this);
    }
    under_ = under;
    under->installEventFilter(this);
    Fit();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == under_) {
      switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::ChildAdded:
        case QEvent::LayoutRequest:
          Fit();
          break;
        default:
          break;
      }
    }
    return false;
  }

 private:
  void Fit() {
    if (overlay_ != nullptr && under_ != nullptr) {
      overlay_->setGeometry(under_->rect());
      overlay_->raise();
    }
  }
  QPointer<QWidget> overlay_;
  QPointer<QWidget> under_;
};

inline QWidget* FocusEnd(QWidget* widget) {
  while (widget != nullptr && widget->focusProxy() != nullptr) {
    widget = widget->focusProxy();
  }
  return widget;
}

}  // namespace view_detail

class QtView::Impl final : public QObject, public BinderHost, public LayoutHost {
 public:
  Impl() { qApp->installEventFilter(this); }
  ~Impl() override;

  void Changed(ui::Window& window, Change what);
  void ItemsChanged(ui::Window& window, const ui::ItemsChange& change);
  void Flush();
  QWidget* WidgetFor(const ui::Window& window) const {
    const Binding* b = Find(&window);
    return b != nullptr ? b->widget.data() : nullptr;
  }
  ui::Window* WindowFor(const QObject* widget) const {
    auto it = widgets_.find(widget);
    return it != widgets_.end() ? it->second->window : nullptr;
  }
  void SetKeyState(ui::KeyState* keys) { keys_ = keys; }

  // BinderHost.
  ControlBinder* BinderOf(const ui::Window& window) override {
    Binding* b = Find(&window);
    return b != nullptr ? b->binder.get() : nullptr;
  }
  void BindPart(ui::Window& part, std::unique_ptr<ControlBinder> binder) override;
  bool GiveModelFocus(ui::Window& window) override;
  void InputDone() override { ScheduleFocusSync(); }
  void Remake(ui::Window& window) override;

  // LayoutHost.
  QWidget* Place(ui::Window& window) override;
  QWidget* GroupFrame(ui::Window& box, bool& known) override;
  void HiddenGroup(QWidget* container, ui::Window& box) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Binding {
    ui::Window* window = nullptr;
    Kind kind = Kind::kWindow;              // kept: a dying window no longer knows its kind
    QPointer<QWidget> widget;               // the control, or a dialog's window or page
    std::unique_ptr<ControlBinder> binder;  // controls only
    ui::Dialog* owner = nullptr;            // controls: the dialog whose body places them
    bool editPart = false;                  // the line edit of a combo box, owned by it
    bool placed = false;                    // in a layout now (not parked)
    bool groupContainer = false;            // a group box that holds a group of the tree
    bool sizeDirty = false;
    bool remake = false;  // its widget no longer suits the model
    // Dialogs, pages and sheets.
    QPointer<QWidget> body;
    QPointer<QTabWidget> tabs;
    QPointer<QVBoxLayout> frameLayout;
    int bodyIndex = 0;
    bool topLevel = false;
    bool shownOnce = false;
    bool modal = false;
    bool resizable = false;  // a sheet larger than its screen
    QSize least;             // a sheet's least size, as the model asked before showing
    std::string placeName;   // the dialog's PlaceName, kept for its end
    QPointer<QWidget> ownerWindow;
    // A top-level sheet's own buttons beside OK and Cancel, in the model's
    // order.
    std::vector<QPointer<QPushButton>> sheetButtons;
  };
  // A plain container standing for a hidden group box.
  struct HiddenGroupEntry {
    QPointer<QWidget> container;
    ui::Window* box = nullptr;
    ui::Dialog* dialog = nullptr;
  };

  Binding* Find(const ui::Window* window) const {
    auto it = windows_.find(window);
    return it != windows_.end() ? it->second.get() : nullptr;
  }
  Binding* FindWidget(const QObject* widget) const {
    auto it = widgets_.find(widget);
    return it != widgets_.end() ? it->second : nullptr;
  }
  Binding& Bind(ui::Window& window, Kind kind, QWidget* widget);
  void Unbind(const ui::Window* window);

  // Structure.
  void Created(ui::Window& window);
  Binding& EnsureDialog(ui::Dialog& dialog);
  Binding* EnsureControl(ui::Window& window, ui::Dialog& owner);
  void BuildBody(Binding& dialog);
  void SyncTabs(Binding& sheet);
  void ShowFirst(Binding& dialog);
  QWidget* OwnerWindow(ui::Dialog& dialog, QWidget* frame) const;
  void Destroyed(const ui::Window* window);
  void TearDown(QWidget* widget);
  void Adopt(ui::Window& window);
  void ScheduleRelayout(ui::Dialog* dialog);
  void ScheduleFlush();
  // The window of `b` may need more room: the sheet reckons its size again
  // after the model's changes, and afresh from every layout when the change
  // lies where Qt tells nobody (a page not shown).
  void NeedRoom(const Binding* b);
  void ScheduleFocusSync();
  void SyncFocus();
  void Refit(Binding& b, bool afresh);
  // A sheet's size: that of its pages, fixed, where the screen has room for
  // it; else the screen's room, resizable, its pages scrolling.
  QSize SheetSize(Binding& b, bool afresh) const;
  // Every container of the window measured again, shown or not.
  static void ForgetSizeHints(QWidget& frame);
  void FitSheet(Binding& b, QSize size);
  // What a window not shown yet adds to its frame's place to be placed
  // there (under X it is placed by its client area).
  static QPoint ClientOffset();
  void StepAsideFrom(const Binding& b, const QRect& place);
  // The windows no modal run belongs to that are on the screen, but b.
  std::vector<const Binding*> ShownCompanions(const Binding& b) const;
  // The frame's place a window that remembers its place takes (`framed`
  // its size with the frame), when one is stored for a screen that exists.
  std::optional<QPoint> KeptPlace(const Binding& b, QSize framed) const;
  // Stores a shown window's place, when it remembers one.
  static void KeepPlace(const Binding& b);
  void SyncHiddenGroups(const ui::Dialog* dialog);
  // Alt+letter for the buttons and check boxes of each of a sheet's pages,
  // the pages of its inner sheets included, none twice on a page.
  void AssignMnemonics(ui::PropertySheet& sheet);

  // Model state onto widgets, for what all kinds share.
  void ApplyTitle(Binding& b);
  void ApplyEnabled(Binding& b);
  void ApplyVisible(Binding& b);
  void BringToFront(Binding& b);
  void ApplyTabStop(Binding& b);
  void ApplyMarked(Binding& b);
  void ApplySize(Binding& b);
  void ApplyWindowFlags(Binding& b);
  void KeepSheetControl(QWidget* control);
  void ApplyOwner(Binding& b);
  // A top-level window shown outside any modal run and owned by nobody: it
  // stays open beside the dialogs (the simulator's panel).
  static bool IsCompanion(const Binding& b) {
    return b.topLevel && b.shownOnce && !b.modal && b.ownerWindow == nullptr && b.widget != nullptr;
  }

  // The user's acts onto the model.
  void OnTabChosen(Binding& sheet, int index);
  bool OnKeyPress(QObject* watched, QKeyEvent* event);
  void OnFocusIn(QObject* watched, QFocusEvent* event);
  bool EnsureModelFocus(ui::Window& window);
  ui::Window* ModelWindowAt(QObject* object) const;

  std::unordered_map<const ui::Window*, std::unique_ptr<Binding>> windows_;
  std::unordered_map<const QObject*, Binding*> widgets_;
  std::unordered_map<const QObject*, Binding*> tabBars_;
  // The sheets' own controls (tab bars, OK and Cancel), which Tab reaches
  // but the model knows nothing of; and the model focus last copied to Qt.
  std::unordered_set<const QObject*> sheetControls_;
  const ui::Window* lastSynced_ = nullptr;
  std::vector<ui::Dialog*> relayout_;
  std::vector<QPointer<QWidget>> doomed_;
  std::vector<HiddenGroupEntry> hiddenGroups_;
  // The dialog whose body is being built: the controls the tree places.
  Binding* building_ = nullptr;
  std::unordered_set<const ui::Window*>* buildingAlive_ = nullptr;
  std::vector<ui::Window*>* buildingPlaced_ = nullptr;
  ui::KeyState* keys_ = nullptr;
  bool flushScheduled_ = false;
  bool roomAfresh_ = false;  // NeedRoom for a part not shown
  bool focusSync_ = false;
};

}  // namespace orn::qt
