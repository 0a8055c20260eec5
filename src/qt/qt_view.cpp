// The Qt view: the bindings between model windows and widgets, dialogs,
// pages and sheets as windows and tabs, first showing and placing of
// top-level windows, the keyboard focus and the keys. Each control kind has
// its binder (binders.h); layouts come from the layout builder.
#include "qt/qt_view.h"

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
#include "qt/accessible_roles.h"
#include "qt/binder.h"
#include "qt/binders.h"
#include "qt/key_map.h"
#include "qt/layout_builder.h"
#include "qt/mnemonics.h"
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

namespace {

using ui::Change;
using ui::Kind;

// What a window manager's frame adds around a window not shown yet.
const QSize kFrameMargins(8, 32);

bool IsDialogKind(Kind kind) {
  return kind == Kind::kDialog || kind == Kind::kPage || kind == Kind::kSheet;
}

// The controls a dialog's body shows, in dialog order: its descendants,
// without other dialogs (owned pop-ups, pages) and without what a combo box
// or an inner sheet shows itself.
void CollectControls(const ui::Window& parent, std::vector<ui::Window*>& out) {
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
bool IsOverlay(const ui::Window& window) {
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

QWidget* FocusEnd(QWidget* widget) {
  while (widget != nullptr && widget->focusProxy() != nullptr) {
    widget = widget->focusProxy();
  }
  return widget;
}

}  // namespace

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
  void ScheduleFocusSync();
  void SyncFocus();
  void Refit(Binding& b);
  // A sheet's size: that of its pages, fixed, where the screen has room for
  // it; else the screen's room, resizable, its pages scrolling.
  QSize SheetSize(Binding& b) const;
  void FitSheet(Binding& b, QSize size);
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
  bool focusSync_ = false;
};

// --- Bindings --------------------------------------------------------------------

QtView::Impl::~Impl() {
  qApp->removeEventFilter(this);
  std::vector<QPointer<QWidget>> roots = doomed_;
  for (auto& [window, binding] : windows_) {
    if (binding->widget != nullptr) {
      roots.emplace_back(binding->widget->window());
    }
  }
  widgets_.clear();
  tabBars_.clear();
  windows_.clear();
  for (QPointer<QWidget>& root : roots) {
    delete root.data();  // null once an earlier root took it along
  }
}

QtView::Impl::Binding& QtView::Impl::Bind(ui::Window& window, Kind kind, QWidget* widget) {
  auto binding = std::make_unique<Binding>();
  binding->window = &window;
  binding->kind = kind;
  binding->widget = widget;
  Binding& result = *binding;
  windows_[&window] = std::move(binding);
  if (widget != nullptr) {
    widgets_[widget] = &result;
  }
  return result;
}

void QtView::Impl::Unbind(const ui::Window* window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) {
    return;
  }
  Binding* binding = it->second.get();
  std::erase_if(widgets_, [binding](const auto& entry) { return entry.second == binding; });
  std::erase_if(tabBars_, [binding](const auto& entry) { return entry.second == binding; });
  std::erase(relayout_, window);
  std::erase_if(hiddenGroups_, [window](const HiddenGroupEntry& entry) {
    return entry.box == window || entry.dialog == window;
  });
  windows_.erase(it);
}

// --- Model changes -------------------------------------------------------------------

void QtView::Impl::Changed(ui::Window& window, Change what) {
  if (what == Change::kDestroyed) {
    Destroyed(&window);
    return;
  }
  if (what == Change::kCreated) {
    Created(window);
    return;
  }
  Binding* b = Find(&window);
  if (b == nullptr) {
    Adopt(window);
    return;
  }
  switch (what) {
    case Change::kEnabled:
      ApplyEnabled(*b);
      return;
    case Change::kVisible:
      ApplyVisible(*b);
      SyncHiddenGroups(window.OwningDialog());
      ScheduleFlush();  // the window may need more room now
      return;
    case Change::kTabStop:
      ApplyTabStop(*b);
      return;
    case Change::kSize:
      ApplySize(*b);
      return;
    case Change::kFocus:
      ScheduleFocusSync();
      return;
    case Change::kMarked:
      ApplyMarked(*b);
      return;
    case Change::kRaised:
      if (b->topLevel) {
        BringToFront(*b);
      }
      return;
    default:
      break;
  }
  if (what == Change::kStyle) {
    ApplyEnabled(*b);  // a check box's read-only look
  }
  if (b->binder != nullptr) {
    if (what == Change::kText || what == Change::kItems) {
      ScheduleFlush();  // the window may need more room now
    }
    // The binder may end the binding (a widget to be made again): nothing
    // of it is read after.
    b->binder->Apply(what);
    return;
  }
  switch (what) {
    case Change::kText:
      ApplyTitle(*b);
      break;
    case Change::kStyle:
      ApplyWindowFlags(*b);
      break;
    case Change::kRepaint:
      if (b->widget != nullptr) {
        b->widget->update();
      }
      break;
    case Change::kActivePage:
    case Change::kTabTitle:
      if (b->kind == Kind::kSheet) {
        SyncTabs(*b);
      }
      break;
    case Change::kLayout:
      if (IsDialogKind(b->kind)) {
        BuildBody(*b);
      }
      break;
    default:
      break;
  }
}

void QtView::Impl::Created(ui::Window& window) {
  Kind kind = window.GetKind();
  if (!IsDialogKind(kind)) {
    return;
  }
  auto& dialog = static_cast<ui::Dialog&>(window);
  Binding& b = EnsureDialog(dialog);
  BuildBody(b);
  if (kind == Kind::kSheet) {
    SyncTabs(b);
  }
  if (kind == Kind::kPage && dialog.Parent() != nullptr) {
    if (Binding* sheet = Find(dialog.Parent()); sheet != nullptr && sheet->kind == Kind::kSheet) {
      SyncTabs(*sheet);
    }
  }
  if (b.topLevel) {
    ScheduleFlush();  // shown once the loop runs, when its size is known
  } else if (kind == Kind::kSheet) {
    ApplyVisible(b);
  }
}

void QtView::Impl::Adopt(ui::Window& window) {
  // A control made after its dialog was built: the dialog lays out again.
  if (IsDialogKind(window.GetKind())) {
    return;
  }
  ui::Dialog* dialog = window.OwningDialog();
  if (dialog != nullptr && Find(dialog) != nullptr) {
    ScheduleRelayout(dialog);
  }
}

QtView::Impl::Binding& QtView::Impl::EnsureDialog(ui::Dialog& dialog) {
  if (Binding* existing = Find(&dialog)) {
    return *existing;
  }
  Kind kind = dialog.GetKind();
  QWidget* frame = nullptr;
  QTabWidget* tabs = nullptr;
  QVBoxLayout* frameLayout = nullptr;
  bool topLevel = false;
  int bodyIndex = 0;
  std::vector<QPointer<QPushButton>> sheetButtons;
  if (kind == Kind::kPage) {
    frame = new QWidget();
    frameLayout = new QVBoxLayout(frame);
  } else if (kind == Kind::kSheet && dialog.Parent() != nullptr) {
    tabs = new QTabWidget();
    // A sheet inside a page with one page only shows no tab for it: the
    // page's own tab names it already.
    tabs->setTabBarAutoHide(true);
    frame = tabs;
  } else {
    auto* window = new detail::DialogWindow();
    window->onClose = [this, window] {
      // Not in the middle of a wait: the handler waiting would find its
      // window gone.
      if (platform::WaitUnderWay()) {
        return;
      }
      if (Binding* b = FindWidget(window)) {
        static_cast<ui::Dialog*>(b->window)->UserClose();
      }
    };
    frame = window;
    frameLayout = new QVBoxLayout(window);
    topLevel = true;
    if (kind == Kind::kSheet) {
      tabs = new QTabWidget();
      // The pages take the room, not the sheet's own controls; they scroll
      // where the screen has too little of it.
      auto* scroll = new detail::PageScroll(window);
      scroll->setWidget(tabs);
      frameLayout->addWidget(scroll, 1);
      bodyIndex = 1;
      auto* buttons = new QHBoxLayout();
      const auto& extra = static_cast<ui::PropertySheet&>(dialog).SheetButtons();
      for (size_t i = 0; i < extra.size(); ++i) {
        auto* button = new QPushButton(window);
        button->setAutoDefault(false);
        KeepSheetControl(button);
        button->setFocusPolicy(Qt::TabFocus);
        buttons->addWidget(button);
        sheetButtons.push_back(button);
        connect(button, &QPushButton::clicked, window, [this, window, i] {
          if (Binding* b = FindWidget(window)) {
            static_cast<ui::PropertySheet*>(b->window)->PressSheetButton(static_cast<int>(i));
          }
        });
      }
      buttons->addStretch(1);
      auto* ok = new QPushButton(QStringLiteral("OK"), window);
      auto* cancel = new QPushButton(QStringLiteral("Cancel"), window);
      for (QPushButton* button : {ok, cancel}) {
        button->setAutoDefault(false);
        KeepSheetControl(button);
        // Reached with Tab, as every control; a click takes no focus, so the
        // control being edited is left only when the model says so.
        button->setFocusPolicy(Qt::TabFocus);
        buttons->addWidget(button);
      }
      connect(ok, &QPushButton::clicked, window, [this, window] {
        if (Binding* b = FindWidget(window)) {
          static_cast<ui::PropertySheet*>(b->window)->PressOk();
        }
      });
      connect(cancel, &QPushButton::clicked, window, [this, window] {
        if (Binding* b = FindWidget(window)) {
          static_cast<ui::PropertySheet*>(b->window)->PressCancel();
        }
      });
      frameLayout->addLayout(buttons);
    }
  }
  Binding& b = Bind(dialog, kind, frame);
  b.tabs = tabs;
  b.frameLayout = frameLayout;
  b.topLevel = topLevel;
  b.bodyIndex = bodyIndex;
  b.sheetButtons = std::move(sheetButtons);
  if (tabs != nullptr) {
    // Every page's tab stays in sight, as on a property sheet.
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideNone);
    // A tab click goes to the model first, which may refuse the change; a
    // click takes no focus, Tab does, and the arrow keys then ask the model
    // for the next page as a click would.
    tabs->tabBar()->setFocusPolicy(Qt::TabFocus);
    tabBars_[tabs->tabBar()] = &b;
    KeepSheetControl(tabs->tabBar());
    QTabWidget* tabWidget = tabs;
    connect(tabs, &QTabWidget::currentChanged, tabs, [this, tabWidget](int index) {
      // Keys (Ctrl+Tab) change the tab without a click.
      if (auto it = tabBars_.find(tabWidget->tabBar()); it != tabBars_.end()) {
        OnTabChosen(*it->second, index);
      }
    });
  }
  if (topLevel) {
    ApplyTitle(b);
    ApplyWindowFlags(b);
  }
  ApplyEnabled(b);
  return b;
}

QtView::Impl::Binding* QtView::Impl::EnsureControl(ui::Window& window, ui::Dialog& owner) {
  Kind kind = window.GetKind();
  if (kind == Kind::kDialog || kind == Kind::kPage) {
    return nullptr;
  }
  Binding* b = Find(&window);
  if (b == nullptr) {
    if (kind == Kind::kSheet) {
      b = &EnsureDialog(static_cast<ui::Dialog&>(window));
    } else {
      Binding* ownerBinding = Find(&owner);
      QWidget* parent = ownerBinding != nullptr ? ownerBinding->widget.data() : nullptr;
      std::unique_ptr<ControlBinder> binder = MakeBinder(window, *this);
      QWidget* widget = binder->Create(parent);
      b = &Bind(window, kind, widget);
      b->binder = std::move(binder);
      b->binder->ApplyAll();
      ApplyEnabled(*b);
      ApplyTabStop(*b);
    }
  }
  b->owner = &owner;
  return b;
}

void QtView::Impl::BindPart(ui::Window& part, std::unique_ptr<ControlBinder> binder) {
  QWidget* widget = binder->Widget();
  Binding& b = Bind(part, part.GetKind(), widget);
  b.editPart = true;
  b.placed = true;
  b.binder = std::move(binder);
  b.binder->ApplyAll();
}

void QtView::Impl::Remake(ui::Window& window) {
  // Not now: the binder asking is still running.
  if (Binding* b = Find(&window)) {
    b->remake = true;
    if (b->owner != nullptr) {
      ScheduleRelayout(b->owner);
    } else {
      ScheduleFlush();
    }
  }
}

// --- Layout ----------------------------------------------------------------------------

void QtView::Impl::BuildBody(Binding& b) {
  if (b.frameLayout == nullptr || b.widget == nullptr) {
    return;  // inner sheets hold pages only
  }
  auto& dialog = static_cast<ui::Dialog&>(*b.window);
  QWidget* frame = b.widget;
  // Park what the old body placed, so that removing the body keeps it.
  std::vector<Binding*> owned;
  for (auto& [window, other] : windows_) {
    if (other->owner == &dialog && other->widget != nullptr && !other->editPart) {
      owned.push_back(other.get());
    }
  }
  for (Binding* other : owned) {
    other->widget->setParent(frame);
    other->placed = false;
  }
  // Group boxes held parts of the old tree that belong to no window.
  for (Binding* other : owned) {
    if (other->groupContainer) {
      for (QWidget* child : other->widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (FindWidget(child) == nullptr) {
          delete child;
        }
      }
      delete other->widget->layout();
      other->groupContainer = false;
    }
  }
  std::erase_if(hiddenGroups_,
                [&dialog](const HiddenGroupEntry& entry) { return entry.dialog == &dialog; });
  delete b.body.data();
  auto* body = new QWidget(frame);
  b.body = body;
  auto* root = new QVBoxLayout(body);
  root->setContentsMargins(0, 0, 0, 0);
  b.frameLayout->insertWidget(b.bodyIndex, body, b.tabs != nullptr ? 0 : 1);

  std::vector<ui::Window*> controls;
  CollectControls(dialog, controls);
  std::unordered_set<const ui::Window*> alive(controls.begin(), controls.end());
  std::vector<ui::Window*> placed;
  if (dialog.Layout().has_value()) {
    // The tree may still name windows that ended since it was made; only
    // the dialog's controls now, or windows bound already, are placed.
    building_ = &b;
    buildingAlive_ = &alive;
    buildingPlaced_ = &placed;
    LayoutBuilder(*this).AddTo(root, *dialog.Layout());
    building_ = nullptr;
    buildingAlive_ = nullptr;
    buildingPlaced_ = nullptr;
  }
  bool appended = false;
  bool sheetAppended = false;
  for (ui::Window* control : controls) {
    if (std::find(placed.begin(), placed.end(), control) != placed.end()) {
      continue;
    }
    if (IsOverlay(*control)) {
      if (Binding* c = EnsureControl(*control, dialog); c != nullptr && c->widget != nullptr) {
        c->widget->setParent(body);
        OverlayFit* fit = nullptr;
        for (QObject* child : c->widget->children()) {
          fit = fit != nullptr ? fit : dynamic_cast<OverlayFit*>(child);
        }
        if (fit == nullptr) {
          fit = new OverlayFit(c->widget);
        }
        fit->Cover(body);
        c->placed = true;
      }
      continue;
    }
    if (Binding* c = EnsureControl(*control, dialog); c != nullptr && c->widget != nullptr) {
      // An inner sheet fills its page; other controls keep their height.
      bool sheet = c->kind == Kind::kSheet;
      root->addWidget(c->widget, sheet ? 1 : 0);
      c->placed = true;
      appended = true;
      sheetAppended = sheetAppended || sheet;
    }
  }
  if (!dialog.Layout().has_value() && appended && !sheetAppended) {
    root->addStretch(1);
  }
  for (auto& [window, other] : windows_) {
    if (other->owner == &dialog) {
      ApplyVisible(*other);
    }
  }
  SyncHiddenGroups(&dialog);
  // Made under a window that may show already: it shows itself, and with
  // it what it holds.
  body->show();
  ScheduleFocusSync();
}

QWidget* QtView::Impl::Place(ui::Window& window) {
  if (building_ == nullptr || (buildingAlive_->count(&window) == 0 && Find(&window) == nullptr)) {
    return nullptr;
  }
  auto& dialog = static_cast<ui::Dialog&>(*building_->window);
  Binding* c = EnsureControl(window, dialog);
  if (c == nullptr || c->widget == nullptr) {
    return nullptr;
  }
  buildingPlaced_->push_back(&window);
  c->placed = true;
  // Named by its label, not by the group around it (Qt's fallback), and a
  // list box by its current text never.
  if (!window.AccessibleName().empty()) {
    c->widget->setAccessibleName(AccessibleText(window.AccessibleName()));
  } else if (const ui::Kind kind = window.GetKind();
             (kind == ui::Kind::kButton || kind == ui::Kind::kCheckBox ||
              kind == ui::Kind::kRadioButton) &&
             AccessibleText(window.Text()) != ToQt(window.Text())) {
    // A caption padded with blanks or broken over lines reads as its words.
    c->widget->setAccessibleName(AccessibleText(window.Text()));
  } else if (ui::Window* label = window.LabelWindow(); label != nullptr) {
    c->widget->setAccessibleName(AccessibleText(label->Text()));
    // On Linux a combo box's label is read through the label's buddy.
    Binding* shown = Find(label);
    auto* labelWidget = shown != nullptr ? qobject_cast<QLabel*>(shown->widget.data()) : nullptr;
    if (labelWidget != nullptr && qobject_cast<QComboBox*>(c->widget.data()) != nullptr) {
      labelWidget->setBuddy(c->widget);
    }
  }
  return c->widget;
}

QWidget* QtView::Impl::GroupFrame(ui::Window& box, bool& known) {
  known = building_ != nullptr && (buildingAlive_->count(&box) != 0 || Find(&box) != nullptr);
  if (!known) {
    return nullptr;
  }
  auto& dialog = static_cast<ui::Dialog&>(*building_->window);
  Binding* c = EnsureControl(box, dialog);
  if (c == nullptr || c->widget == nullptr) {
    known = false;
    return nullptr;
  }
  buildingPlaced_->push_back(&box);
  c->groupContainer = true;
  if (!box.IsVisible()) {
    return nullptr;
  }
  c->placed = true;
  return c->widget;
}

void QtView::Impl::HiddenGroup(QWidget* container, ui::Window& box) {
  if (building_ != nullptr) {
    hiddenGroups_.push_back({container, &box, static_cast<ui::Dialog*>(building_->window)});
  }
}

void QtView::Impl::SyncHiddenGroups(const ui::Dialog* dialog) {
  // A hidden box whose group has nothing left showing gives up its room;
  // the rest of the dialog takes it.
  for (const HiddenGroupEntry& entry : hiddenGroups_) {
    if (entry.container != nullptr && (dialog == nullptr || entry.dialog == dialog)) {
      entry.container->setVisible(!ui::IsGroupHidden(*entry.dialog, *entry.box));
    }
  }
}

void QtView::Impl::SyncTabs(Binding& b) {
  QTabWidget* tabs = b.tabs;
  if (tabs == nullptr) {
    return;
  }
  auto& sheet = static_cast<ui::PropertySheet&>(*b.window);
  QSignalBlocker blocker(tabs);
  std::vector<QWidget*> pages;
  std::vector<int> indices;
  for (int i = 0; i < sheet.PageCount(); ++i) {
    Binding* page = Find(sheet.Page(i));
    if (page != nullptr && page->widget != nullptr) {
      pages.push_back(page->widget);
      indices.push_back(i);
    }
  }
  for (int t = tabs->count() - 1; t >= 0; --t) {
    if (std::find(pages.begin(), pages.end(), tabs->widget(t)) == pages.end()) {
      tabs->removeTab(t);
    }
  }
  int current = -1;
  for (size_t k = 0; k < pages.size(); ++k) {
    int at = tabs->indexOf(pages[k]);
    QString title = ToQt(sheet.TabTitle(indices[k]));
    if (at != static_cast<int>(k)) {
      if (at >= 0) {
        tabs->removeTab(at);
      }
      tabs->insertTab(static_cast<int>(k), pages[k], title);
    } else if (tabs->tabText(at) != title) {
      tabs->setTabText(at, title);
    }
    if (indices[k] == sheet.GetActiveIndex()) {
      current = static_cast<int>(k);
    }
  }
  if (current >= 0 && tabs->currentIndex() != current) {
    tabs->setCurrentIndex(current);
  }
}

// --- Top-level windows -------------------------------------------------------------------

QWidget* QtView::Impl::OwnerWindow(ui::Dialog& dialog, QWidget* frame) const {
  for (ui::Window* parent = dialog.Parent(); parent != nullptr; parent = parent->Parent()) {
    if (Binding* b = Find(parent); b != nullptr && b->widget != nullptr) {
      return b->widget->window();
    }
  }
  // A modal dialog without a parent belongs to the modal run it starts from,
  // never to a window that merely exists beside it.
  if (dialog.IsModalRunning()) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != frame) {
      return modal;
    }
  }
  return nullptr;
}

void QtView::Impl::ShowFirst(Binding& b) {
  auto& dialog = static_cast<ui::Dialog&>(*b.window);
  QWidget* frame = b.widget;
  if (frame == nullptr || !dialog.IsVisible() || !dialog.IsCreated()) {
    return;
  }
  b.shownOnce = true;
  b.ownerWindow = OwnerWindow(dialog, frame);
  b.modal = dialog.IsModalRunning();
  ApplyOwner(b);
  QWidget* owner = b.ownerWindow;
  if (b.kind == Kind::kSheet) {
    // Every page laid out afresh from its model, so the sheet's size depends
    // on the pages alone, never on the order their parts were made in.
    std::vector<Binding*> inner;
    for (auto& [window, other] : windows_) {
      if (other.get() != &b && IsDialogKind(other->kind) && other->widget != nullptr &&
          frame->isAncestorOf(other->widget)) {
        inner.push_back(other.get());
      }
    }
    for (Binding* page : inner) {
      BuildBody(*page);
    }
    std::erase_if(relayout_, [&inner](const ui::Dialog* pending) {
      return std::any_of(inner.begin(), inner.end(),
                         [pending](const Binding* page) { return page->window == pending; });
    });
  }
  if (b.kind == Kind::kSheet) {
    AssignMnemonics(static_cast<ui::PropertySheet&>(dialog));
  }
  // Texts set just now have only asked for a new layout: every layout of
  // the window reckons again before the window takes its size.
  for (QLayout* layout : frame->findChildren<QLayout*>()) {
    layout->invalidate();
  }
  if (frame->layout() != nullptr) {
    frame->layout()->activate();
  }
  frame->adjustSize();
  // What the model asks for is a least size: every item, title and text
  // fits in the font in use, whatever the template's units made of it.
  QSize size = frame->size().expandedTo(frame->minimumSizeHint());
  size.setWidth(std::max({size.width(), TitleWidth(*frame), dialog.Width()}));
  size.setHeight(std::max(size.height(), dialog.Height()));
  QScreen* screen = frame->screen();
  QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
  if (b.kind == Kind::kSheet) {
    // All of every page, whichever shows first: adjusting keeps a window
    // within part of the screen, the pages scroll instead. What the model
    // asked for before showing stays a least size.
    b.least = QSize(dialog.Width(), dialog.Height());
    FitSheet(b, SheetSize(b));
  } else {
    // The size stays, as a dialog template's does: a text that grows takes
    // more lines, and the window grows only when its contents need the
    // room (Refit). A window of fixed size is not offered to be maximised.
    HoldSize(*frame, size);
  }
  for (auto& [window, other] : windows_) {
    if (other->kind == Kind::kStatic && other->widget != nullptr &&
        frame->isAncestorOf(other->widget) && WrapsText(*other->window)) {
      static_cast<QLabel*>(other->widget.data())->setWordWrap(true);
    }
  }
  // Dialogs come up in the middle of what they belong to, or beside the
  // windows no modal run belongs to (for a modal run of its own); those go
  // to the top right, out of the dialogs' way.
  const QSize framed = frame->size() + kFrameMargins;
  // The places are the frame's; under X a window not shown yet is placed by
  // its client area, so the frame's title bar would go above the place.
  const QPoint inside =
      QGuiApplication::platformName() == QLatin1String("xcb")
          ? QPoint(kFrameMargins.width() / 2, kFrameMargins.height() - kFrameMargins.width() / 2)
          : QPoint();
  if (owner != nullptr) {
    frame->move(OwnedPlace(available, framed, owner->frameGeometry()) + inside);
  } else if (available.isValid() && b.modal) {
    std::vector<QRect> companions;
    for (auto& [window, other] : windows_) {
      if (other.get() != &b && IsCompanion(*other) && other->widget->isVisible()) {
        companions.push_back(other->widget->frameGeometry());
      }
    }
    frame->move(DialogPlace(available, framed, companions) + inside);
  } else if (available.isValid()) {
    frame->move(CompanionPlace(available, framed) + inside);
  }
  frame->show();
  frame->raise();
  frame->activateWindow();
  ScheduleFocusSync();
}

void QtView::Impl::FitSheet(Binding& b, QSize size) {
  QWidget* frame = b.widget;
  QScreen* screen = frame->screen();
  const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
  const QSize room = available.size() - kFrameMargins;
  if (available.isValid() && (size.width() > room.width() || size.height() > room.height())) {
    // Too large for the screen (large fonts, scaling): as large as the
    // screen allows and resizable, the pages scrolling inside; once so, the
    // size is the user's.
    if (!b.resizable) {
      b.resizable = true;
      size = size.boundedTo(room);
      frame->setMinimumSize(frame->minimumSizeHint().boundedTo(size));
      frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      frame->resize(size);
    }
    return;
  }
  // Of fixed size, the size of its pages as they are: the same pages give
  // the same sheet, whatever order their parts came in.
  b.resizable = false;
  if (frame->size() != size || frame->minimumSize() != size) {
    HoldSize(*frame, size);
  }
}

QSize QtView::Impl::SheetSize(Binding& b) const {
  QWidget* frame = b.widget;
  // The pages not shown have not reckoned their layouts again since their
  // parts changed: every layout reckons afresh.
  for (QLayout* layout : frame->findChildren<QLayout*>()) {
    layout->invalidate();
  }
  QSize size = frame->layout() != nullptr ? frame->layout()->totalSizeHint() : frame->sizeHint();
  size = size.expandedTo(frame->minimumSizeHint()).expandedTo(b.least);
  size.setWidth(std::max(size.width(), TitleWidth(*frame)));
  return size;
}

void QtView::Impl::AssignMnemonics(ui::PropertySheet& sheet) {
  std::function<void(ui::Dialog&, std::vector<ui::Window*>&)> collect =
      [&collect](ui::Dialog& page, std::vector<ui::Window*>& out) {
        std::vector<ui::Window*> controls;
        CollectControls(page, controls);
        for (ui::Window* control : controls) {
          if (control->GetKind() == Kind::kSheet) {
            auto& inner = static_cast<ui::PropertySheet&>(*control);
            for (int i = 0; i < inner.PageCount(); ++i) {
              collect(*inner.Page(i), out);
            }
          } else if (control->GetKind() == Kind::kButton || control->GetKind() == Kind::kCheckBox) {
            out.push_back(control);
          }
        }
      };
  // Each page's letters, chosen around those `reserved` (OK's and Cancel's,
  // and the sheet's own buttons', which show on every page).
  auto assignPages = [&](const std::unordered_set<char>& reserved) {
    std::vector<std::unordered_set<char>> used;
    for (int i = 0; i < sheet.PageCount(); ++i) {
      std::vector<ui::Window*> controls;
      collect(*sheet.Page(i), controls);
      // Buttons first: they choose before the check boxes.
      std::stable_partition(controls.begin(), controls.end(),
                            [](const ui::Window* w) { return w->GetKind() == Kind::kButton; });
      std::unordered_set<char> taken = reserved;
      for (ui::Window* control : controls) {
        auto* binder = dynamic_cast<ButtonBinder*>(BinderOf(*control));
        if (binder == nullptr) {
          continue;
        }
        binder->SetMnemonic(ChooseMnemonic(control->Text(), taken));
      }
      used.push_back(std::move(taken));
    }
    return used;
  };
  std::unordered_set<char> reserved{'o', 'c'};
  const std::vector<std::unordered_set<char>> used = assignPages(reserved);
  Binding* own = Find(&sheet);
  const auto& extra = sheet.SheetButtons();
  if (own == nullptr || extra.empty()) {
    return;
  }
  // A sheet button takes the letter of its caption the fewest pages chose,
  // a word's first letter before the others; the pages then choose again
  // around it, so that no page repeats it.
  std::vector<int> positions;
  for (const ui::PropertySheet::SheetButton& button : extra) {
    const int at = SharedMnemonic(button.caption, reserved, used);
    if (at >= 0) {
      reserved.insert(static_cast<char>(
          std::tolower(static_cast<unsigned char>(button.caption[static_cast<size_t>(at)]))));
    }
    positions.push_back(at);
  }
  assignPages(reserved);
  for (size_t i = 0; i < extra.size() && i < own->sheetButtons.size(); ++i) {
    if (QPushButton* button = own->sheetButtons[i]) {
      button->setText(WithMnemonic(extra[i].caption, positions[i]));
    }
  }
}

void QtView::Impl::ApplyOwner(Binding& b) {
  QWidget* frame = b.widget;
  // Window modality blocks the owner chain only: a window no modal run
  // belongs to (the simulated device's panel) stays usable throughout.
  frame->setWindowModality(b.modal ? Qt::WindowModal : Qt::NonModal);
  frame->winId();
  QWidget* owner = b.ownerWindow;
  if (owner != nullptr && owner->windowHandle() != nullptr && frame->windowHandle() != nullptr) {
    frame->windowHandle()->setTransientParent(owner->windowHandle());
  }
}

void QtView::Impl::ApplyWindowFlags(Binding& b) {
  QWidget* frame = b.widget;
  if (frame == nullptr || !b.topLevel) {
    return;
  }
  auto& dialog = static_cast<ui::Dialog&>(*b.window);
  Qt::WindowFlags flags = (b.kind == Kind::kSheet ? Qt::Window : Qt::Dialog) |
                          Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
  // Only the sheet has a minimise box; nothing maximises.
  if (b.kind == Kind::kSheet) {
    flags |= Qt::WindowMinimizeButtonHint;
  }
  if (auto* window = dynamic_cast<detail::DialogWindow*>(frame)) {
    window->canMinimise = flags.testFlag(Qt::WindowMinimizeButtonHint);
    window->isSheet = b.kind == Kind::kSheet;
  }
  // A disabled Close command takes the frame's close button with it; the
  // close request itself is refused by the model in any case.
  if (dialog.IsCloseEnabled()) {
    flags |= Qt::WindowCloseButtonHint;
  }
  if (frame->windowFlags() == flags) {
    return;
  }
  bool visible = frame->isVisible();
  frame->setWindowFlags(flags);
  if (b.shownOnce) {
    ApplyOwner(b);  // new flags make a new native window, without its owner
  }
  if (visible) {
    frame->show();
  }
}

// --- Ending ------------------------------------------------------------------------------

void QtView::Impl::Destroyed(const ui::Window* window) {
  // The window may be half destroyed: only the binding is read here.
  Binding* b = Find(window);
  if (b == nullptr) {
    return;
  }
  if (b->editPart) {
    Unbind(window);  // the line edit belongs to its combo box and goes with it
    return;
  }
  QPointer<QWidget> widget = b->widget;
  bool dialog = IsDialogKind(b->kind);
  ui::Dialog* owner = b->owner;
  std::vector<const ui::Window*> gone{window};
  std::vector<Binding*> parked;
  for (auto& [other, binding] : windows_) {
    if (binding.get() == b) {
      continue;
    }
    bool inside =
        widget != nullptr && binding->widget != nullptr && widget->isAncestorOf(binding->widget);
    if (dialog && (binding->owner == window || inside)) {
      gone.push_back(other);
    } else if (!dialog && inside) {
      // A group box that goes leaves what it held to its dialog; a combo
      // box takes its edit part along.
      if (binding->editPart) {
        gone.push_back(other);
      } else {
        parked.push_back(binding.get());
      }
    }
  }
  for (Binding* other : parked) {
    Binding* ownerBinding = Find(owner);
    other->widget->setParent(ownerBinding != nullptr ? ownerBinding->widget.data() : nullptr);
    other->widget->hide();
    other->placed = false;
  }
  for (const ui::Window* w : gone) {
    Unbind(w);
  }
  if (!parked.empty() && owner != nullptr && Find(owner) != nullptr) {
    ScheduleRelayout(owner);
  }
  TearDown(widget);
}

void QtView::Impl::TearDown(QWidget* widget) {
  if (widget == nullptr) {
    return;
  }
  if (QWidget* stack = widget->parentWidget()) {
    if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
      QSignalBlocker blocker(tabs);
      tabs->removeTab(tabs->indexOf(widget));
    }
  }
  widget->hide();
  // Later: the widget may be the one whose signal brought us here.
  widget->deleteLater();
  doomed_.emplace_back(widget);
  std::erase_if(doomed_, [](const QPointer<QWidget>& w) { return w == nullptr; });
}

void QtView::Impl::ItemsChanged(ui::Window& window, const ui::ItemsChange& change) {
  Binding* b = Find(&window);
  if (b == nullptr || b->binder == nullptr) {
    Changed(window, Change::kItems);
    return;
  }
  ScheduleFlush();  // the window may need more room now
  b->binder->ApplyItemsChange(change);
}

// --- Deferred work -----------------------------------------------------------------------

void QtView::Impl::ScheduleRelayout(ui::Dialog* dialog) {
  if (std::find(relayout_.begin(), relayout_.end(), dialog) == relayout_.end()) {
    relayout_.push_back(dialog);
  }
  ScheduleFlush();
}

void QtView::Impl::ScheduleFlush() {
  if (flushScheduled_) {
    return;
  }
  flushScheduled_ = true;
  QMetaObject::invokeMethod(
      this, [this] { Flush(); }, Qt::QueuedConnection);
}

void QtView::Impl::ScheduleFocusSync() {
  focusSync_ = true;
  ScheduleFlush();
}

void QtView::Impl::Flush() {
  flushScheduled_ = false;
  std::vector<const ui::Window*> remade;
  for (auto& [window, b] : windows_) {
    if (b->remake) {
      remade.push_back(window);
    }
  }
  for (const ui::Window* window : remade) {
    // Another kind of widget: it is made again at the next layout.
    QPointer<QWidget> old = Find(window)->widget;
    Unbind(window);
    TearDown(old);
  }
  std::vector<ui::Dialog*> relayout = std::move(relayout_);
  relayout_.clear();
  for (ui::Dialog* dialog : relayout) {
    if (Binding* b = Find(dialog)) {
      BuildBody(*b);
      if (b->kind == Kind::kSheet) {
        SyncTabs(*b);
      }
    }
  }
  std::vector<const ui::Window*> unshown;
  std::vector<const ui::Window*> resized;
  for (auto& [window, b] : windows_) {
    if (b->topLevel && !b->shownOnce) {
      unshown.push_back(window);
    }
    if (b->sizeDirty) {
      resized.push_back(window);
    }
  }
  for (const ui::Window* window : unshown) {
    if (Binding* b = Find(window)) {
      ShowFirst(*b);
    }
  }
  for (const ui::Window* window : resized) {
    Binding* b = Find(window);
    if (b == nullptr || b->widget == nullptr) {
      continue;
    }
    b->sizeDirty = false;
    QSize size = b->topLevel ? b->widget->frameGeometry().size() : b->widget->size();
    b->window->SetSize(size.width(), size.height());
  }
  for (auto& [window, b] : windows_) {
    Refit(*b);
  }
  if (focusSync_) {
    SyncFocus();
  }
}

void QtView::Impl::Refit(Binding& b) {
  QWidget* frame = b.widget;
  if (!b.topLevel || !b.shownOnce || frame == nullptr || frame->layout() == nullptr) {
    return;
  }
  if (b.kind == Kind::kSheet) {
    FitSheet(b, SheetSize(b));
    return;
  }
  // Contents that came to need more room than the window has (a control
  // shown, a text on more lines) get it in height; the width stays.
  QLayout* layout = frame->layout();
  int need = layout->hasHeightForWidth() ? layout->totalHeightForWidth(frame->width())
                                         : layout->totalMinimumSize().height();
  if (need > frame->height()) {
    HoldHeight(*frame, need);
  }
  // A window that grew down past the screen's edge moves up: its lower
  // buttons must stay within reach.
  QRect placed = frame->frameGeometry();
  placed.setHeight(std::max(placed.height(), need + placed.height() - frame->height()));
  if (QScreen* screen = frame->screen(); screen != nullptr) {
    const QPoint at = KeptOnScreen(screen->availableGeometry(), placed);
    if (at != placed.topLeft()) {
      frame->move(at);
    }
  }
}

void QtView::Impl::KeepSheetControl(QWidget* control) {
  sheetControls_.insert(control);
  connect(control, &QObject::destroyed, control,
          [this](QObject* gone) { sheetControls_.erase(gone); });
}

void QtView::Impl::SyncFocus() {
  focusSync_ = false;
  ui::Window* focus = ui::GetDispatcher().GetFocus();
  Binding* b = focus != nullptr ? Find(focus) : nullptr;
  if (b == nullptr || b->widget == nullptr || IsDialogKind(b->kind)) {
    return;
  }
  QWidget* widget = b->widget;
  if (!widget->isVisible() || !widget->isEnabled()) {
    return;
  }
  // Tab went on to a sheet's tabs or buttons: they keep the focus while the
  // model's focus stays where it was.
  const bool moved = focus != lastSynced_;
  lastSynced_ = focus;
  if (QWidget* current = QApplication::focusWidget(); !moved && current != nullptr &&
                                                      sheetControls_.count(current) != 0 &&
                                                      current->window() == widget->window()) {
    return;
  }
  if (QApplication::focusWidget() != FocusEnd(widget)) {
    widget->setFocus(Qt::OtherFocusReason);
  }
}
// --- Model state onto widgets ------------------------------------------------------------

void QtView::Impl::ApplyTitle(Binding& b) {
  if (b.widget != nullptr && b.topLevel) {
    b.widget->setWindowTitle(ToQt(b.window->Text()));
  }
}

void QtView::Impl::ApplyEnabled(Binding& b) {
  if (b.widget == nullptr) {
    return;
  }
  // A group box is a frame around its neighbours, not their parent: a
  // disabled box must not disable what it holds.
  if (b.groupContainer) {
    return;
  }
  // A box that only shows a value has the platform's look of one that
  // takes no input.
  const auto* box = dynamic_cast<const ui::CheckBox*>(b.window);
  b.widget->setEnabled(b.window->IsEnabled() && (box == nullptr || !box->IsReadOnly()));
}

void QtView::Impl::BringToFront(Binding& b) {
  QWidget* frame = b.widget;
  if (frame == nullptr || !b.shownOnce) {
    return;  // the first showing places it and puts it in front
  }
  frame->showNormal();
  // Where the program may place its windows, back to the top right corner,
  // wholly on the screen and clear of the dialogs' buttons below; a
  // compositor that places windows itself only raises it.
  QScreen* screen = frame->screen();
  if (!OnWayland() && screen != nullptr) {
    frame->move(CompanionPlace(screen->availableGeometry(), frame->frameGeometry().size()));
  }
  frame->raise();
  frame->activateWindow();
}

void QtView::Impl::ApplyVisible(Binding& b) {
  QWidget* widget = b.widget;
  if (widget == nullptr || b.kind == Kind::kPage || b.editPart) {
    return;  // pages show as their sheet's tabs; an edit part with its combo box
  }
  if (b.topLevel) {
    if (!b.shownOnce) {
      ScheduleFlush();
    } else {
      widget->setVisible(b.window->IsVisible());
      if (b.window->IsVisible()) {
        widget->raise();
        widget->activateWindow();
      }
    }
    return;
  }
  if (b.groupContainer) {
    // A group box around a group is its frame only while the model shows
    // it; otherwise a plain container holds the group. Its contents stay.
    if (b.placed != b.window->IsVisible() && b.owner != nullptr) {
      ScheduleRelayout(b.owner);
    }
    widget->setVisible(b.placed);
    return;
  }
  widget->setVisible(b.placed && b.window->IsVisible());
}

void QtView::Impl::ApplyTabStop(Binding& b) {
  if (b.widget == nullptr || b.binder == nullptr || b.editPart) {
    return;  // dialogs take no focus; an edit part's combo box takes it for it
  }
  b.widget->setFocusPolicy(b.binder->FocusPolicy(b.window->HasTabStop()));
}

void QtView::Impl::ApplyMarked(Binding& b) {
  if (b.widget == nullptr || b.binder == nullptr) {
    return;
  }
  // A red frame around a control holding a refused value, as long as it
  // holds it.
  b.widget->setStyleSheet(b.window->IsMarked() ? QStringLiteral("border: 2px solid #d00000;")
                                               : QString());
}

void QtView::Impl::ApplySize(Binding& b) {
  QWidget* widget = b.widget;
  if (widget == nullptr || !b.topLevel || !b.shownOnce) {
    return;  // layout sizes the rest; a window not shown yet takes it on showing
  }
  QSize frame = widget->frameGeometry().size();
  QSize size = widget->size();
  int width =
      b.window->Width() > 0 ? b.window->Width() - (frame.width() - size.width()) : size.width();
  int height = b.window->Height() > 0 ? b.window->Height() - (frame.height() - size.height())
                                      : size.height();
  // Never below what the contents need.
  QSize least = widget->minimumSizeHint();
  width = std::max({width, least.width(), TitleWidth(*widget)});
  height = std::max(height, least.height());
  if (width != size.width() || height != size.height()) {
    widget->setFixedSize(width, height);
  }
}

// --- The user's acts -------------------------------------------------------------------

bool QtView::Impl::EnsureModelFocus(ui::Window& window) {
  ui::Dispatcher& dispatcher = ui::GetDispatcher();
  ui::Window* target = window.FocusTarget();
  if (dispatcher.GetFocus() != target) {
    dispatcher.Input([&] { dispatcher.SetFocus(&window); });
  }
  return dispatcher.GetFocus() == target;
}

bool QtView::Impl::GiveModelFocus(ui::Window& window) {
  return EnsureModelFocus(window);
}

void QtView::Impl::OnTabChosen(Binding& b, int index) {
  auto* sheet = static_cast<ui::PropertySheet*>(b.window);
  QWidget* page = b.tabs != nullptr ? b.tabs->widget(index) : nullptr;
  Binding* pageBinding = FindWidget(page);
  if (pageBinding != nullptr) {
    int pageIndex = sheet->PageIndex(*static_cast<ui::PropertyPage*>(pageBinding->window));
    if (pageIndex >= 0 && pageIndex != sheet->GetActiveIndex()) {
      sheet->ClickTab(pageIndex);
    }
  }
  // Refused or not, the tabs show the model's page; not from inside the
  // tab widget's own signal, though.
  const ui::Window* window = b.window;
  QMetaObject::invokeMethod(
      this,
      [this, window] {
        if (Binding* after = Find(window)) {
          SyncTabs(*after);
        }
      },
      Qt::QueuedConnection);
}

ui::Window* QtView::Impl::ModelWindowAt(QObject* object) const {
  for (QObject* o = object; o != nullptr; o = o->parent()) {
    if (Binding* b = FindWidget(o)) {
      return b->window;
    }
    // Never across a window: a message box or a combo box's pop-up belongs
    // to no model window, even when Qt parents it to one.
    if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) {
      break;
    }
  }
  return nullptr;
}

bool QtView::Impl::OnKeyPress(QObject* watched, QKeyEvent* event) {
  if (!watched->isWidgetType()) {
    return false;
  }
  auto* receiver = static_cast<QWidget*>(watched);
  std::optional<ui::KeyCode> key = VirtualKey(event->key());
  if (!key.has_value()) {
    return false;
  }
  if (!event->isAutoRepeat() && keys_ != nullptr) {
    keys_->SetKeyDown(*key, true);
  }
  ui::Window* target = ModelWindowAt(receiver);
  if (*key == ui::kKeyEnter || *key == ui::kKeyEscape) {
    if (target == nullptr) {
      // A message box or file dialog: the application's filter holds for
      // them too, so neither key can answer or close one.
      return ui::DiscardEnterAndEscape(nullptr, *key);
    }
    // Taken here at its first delivery, so it never climbs further; Qt must
    // not act on it on its own either (default buttons).
    ui::GetDispatcher().KeyPress(*key, target);
    ScheduleFocusSync();
    return true;
  }
  // Other keys climb the parents while nobody takes them; the model sees
  // each press once, where it was delivered first.
  QWidget* focus = QApplication::focusWidget();
  if (target == nullptr || (focus != nullptr ? receiver != focus : !receiver->isWindow())) {
    return false;
  }
  bool handled = ui::GetDispatcher().KeyPress(*key, target);
  ScheduleFocusSync();
  return handled;
}

void QtView::Impl::OnFocusIn(QObject* watched, QFocusEvent* event) {
  Binding* b = FindWidget(watched);
  if (b == nullptr || IsDialogKind(b->kind)) {
    return;
  }
  Qt::FocusReason reason = event->reason();
  bool byUser = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
                reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
  if (!byUser) {
    // Activation, pop-ups and Qt's own moves (a hidden widget handing the
    // focus on) are no user's choice: the model's focus stands.
    ScheduleFocusSync();
    return;
  }
  // Not from inside Qt's focus change: the model's kill-focus handling may
  // open a message box.
  QPointer<QObject> guard(watched);
  QMetaObject::invokeMethod(
      this,
      [this, guard] {
        if (Binding* now = FindWidget(guard)) {
          EnsureModelFocus(*now->window);
        }
        ScheduleFocusSync();
      },
      Qt::QueuedConnection);
}

bool QtView::Impl::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      return OnKeyPress(watched, static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease: {
      auto* keyEvent = static_cast<QKeyEvent*>(event);
      if (!keyEvent->isAutoRepeat()) {
        std::optional<ui::KeyCode> key = VirtualKey(keyEvent->key());
        if (key.has_value() && keys_ != nullptr) {
          keys_->SetKeyDown(*key, false);
        }
      }
      return false;
    }
    case QEvent::FocusIn:
      OnFocusIn(watched, static_cast<QFocusEvent*>(event));
      return false;
    case QEvent::LayoutRequest:
      // The pages' parts settled anew: the sheet takes their size again.
      if (Binding* b = FindWidget(watched);
          b != nullptr && b->topLevel && b->kind == Kind::kSheet) {
        ScheduleFlush();
      }
      return false;
    case QEvent::Resize:
      if (Binding* b = FindWidget(watched)) {
        b->sizeDirty = true;
        ScheduleFlush();
      }
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto it = tabBars_.find(watched);
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (it == tabBars_.end() || mouse->button() != Qt::LeftButton) {
        return false;
      }
      auto* bar = static_cast<QTabBar*>(watched);
      int index = bar->tabAt(mouse->position().toPoint());
      if (index >= 0) {
        OnTabChosen(*it->second, index);
      }
      return true;
    }
    default:
      return false;
  }
}

// --- QtView ----------------------------------------------------------------------------

QtView::QtView() : impl_(std::make_unique<Impl>()) {
  InstallAccessibleRoles();
}

QtView::~QtView() = default;

void QtView::Changed(ui::Window& window, ui::Change what) {
  impl_->Changed(window, what);
}

void QtView::ItemsChanged(ui::Window& window, const ui::ItemsChange& change) {
  impl_->ItemsChanged(window, change);
}

void QtView::Flush() {
  impl_->Flush();
}

QWidget* QtView::WidgetFor(const ui::Window& window) const {
  return impl_->WidgetFor(window);
}

ui::Window* QtView::WindowFor(const QObject* widget) const {
  return impl_->WindowFor(widget);
}

void QtView::SetKeyState(ui::KeyState* keys) {
  impl_->SetKeyState(keys);
}

}  // namespace orn::qt
