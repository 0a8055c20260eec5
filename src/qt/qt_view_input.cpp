// The Qt view's copy of the model's window state onto widgets (title,
// enabled, visible, tab stop, marks, size) and the user's acts turned into
// model input: tabs chosen, focus, keys.
#include "qt/qt_view_impl.h"

namespace orn::qt {

using namespace view_detail;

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

}  // namespace orn::qt
