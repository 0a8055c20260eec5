// The Qt view: the bindings between model windows and widgets, the model's
// changes turned into widget work, the ending of windows and the deferred
// work (layouts, focus). Layout and top-level windows are in
// qt_view_windows.cpp, widget state and the user's acts in qt_view_input.cpp;
// each control kind has its binder (binders.h).
#include <utility>

#include "qt/qt_view_impl.h"

namespace orn::qt {

using namespace view_detail;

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
      NeedRoom(b);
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
    case Change::kPaintNow:
      // Painted now, not when the loop next runs: the handler may wait on
      // the interface thread before it returns (a test's pause).
      if (b->widget != nullptr && b->widget->isVisible()) {
        b->widget->repaint();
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
      NeedRoom(b);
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
  KeepPlace(*b);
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
  NeedRoom(b);
  b->binder->ApplyItemsChange(change);
}

// --- Deferred work -----------------------------------------------------------------------

void QtView::Impl::ScheduleRelayout(ui::Dialog* dialog) {
  if (std::find(relayout_.begin(), relayout_.end(), dialog) == relayout_.end()) {
    relayout_.push_back(dialog);
  }
  NeedRoom(nullptr);
}

void QtView::Impl::NeedRoom(const Binding* b) {
  // A part shown tells its window itself, through Qt's layout requests.
  if (b == nullptr || b->widget == nullptr || !b->widget->isVisible()) {
    roomAfresh_ = true;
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
  const bool afresh = std::exchange(roomAfresh_, false);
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
    Refit(*b, afresh);
  }
  if (focusSync_) {
    SyncFocus();
  }
}

void QtView::Impl::Refit(Binding& b, bool afresh) {
  QWidget* frame = b.widget;
  if (!b.topLevel || !b.shownOnce || frame == nullptr || frame->layout() == nullptr) {
    return;
  }
  if (b.kind == Kind::kSheet) {
    FitSheet(b, SheetSize(b, afresh));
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
