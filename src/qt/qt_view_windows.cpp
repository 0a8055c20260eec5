// The Qt view's layouts and top-level windows: a dialog's body from its
// layout tree, group boxes and tabs, first showing, placing and sizing of
// windows and sheets, owners and window flags.
#include "qt/qt_view_impl.h"

namespace orn::qt {

using namespace view_detail;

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
  ForgetSizeHints(*frame);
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
    FitSheet(b, SheetSize(b, true));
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
  const QPoint inside = ClientOffset();
  b.placeName = dialog.PlaceName();
  if (const std::optional<QPoint> kept = KeptPlace(b, framed)) {
    // Where the user left it last time.
    frame->move(*kept + inside);
  } else if (owner != nullptr) {
    frame->move(OwnedPlace(available, framed, owner->frameGeometry()) + inside);
  } else if (available.isValid() && b.modal) {
    std::vector<QRect> companions;
    for (const Binding* other : ShownCompanions(b)) {
      companions.push_back(other->widget->frameGeometry());
    }
    frame->move(DialogPlace(available, framed, companions) + inside);
  } else if (available.isValid()) {
    frame->move(CompanionPlace(available, framed) + inside);
  }
  if (b.modal && owner == nullptr && !OnWayland()) {
    StepAsideFrom(b, QRect(frame->pos() - inside, framed));
  }
  frame->show();
  frame->raise();
  frame->activateWindow();
  ScheduleFocusSync();
}

void QtView::Impl::StepAsideFrom(const Binding& b, const QRect& place) {
  // A window no modal run belongs to (the simulated device's) that the
  // dialog would come up over goes to the taskbar, when it may, instead of
  // lying half hidden under it; the program's own way to it (a button)
  // shows it again.
  for (const Binding* other : ShownCompanions(b)) {
    if (static_cast<ui::Dialog*>(other->window)->Minimisable() &&
        other->widget->frameGeometry().intersects(place)) {
      other->widget->showMinimized();
    }
  }
}

std::vector<const QtView::Impl::Binding*> QtView::Impl::ShownCompanions(const Binding& b) const {
  std::vector<const Binding*> shown;
  for (const auto& [window, other] : windows_) {
    if (other.get() != &b && IsCompanion(*other) && other->widget->isVisible()) {
      shown.push_back(other.get());
    }
  }
  return shown;
}

QPoint QtView::Impl::ClientOffset() {
  // The places are the frame's; under X a window not shown yet is placed by
  // its client area, so the frame's title bar would go above the place.
  return QGuiApplication::platformName() == QLatin1String("xcb")
             ? QPoint(kFrameMargins.width() / 2, kFrameMargins.height() - kFrameMargins.width() / 2)
             : QPoint();
}

namespace {

platform::ScreenRect ToScreenRect(const QRect& rect) {
  return {rect.x(), rect.y(), rect.width(), rect.height()};
}

}  // namespace

std::optional<QPoint> QtView::Impl::KeptPlace(const Binding& b, QSize framed) const {
  // A Wayland client cannot place its windows: the compositor does.
  if (b.placeName.empty() || OnWayland()) {
    return std::nullopt;
  }
  const std::optional<platform::WindowPlace> stored = platform::StoredWindowPlace(b.placeName);
  if (!stored) {
    return std::nullopt;
  }
  std::vector<platform::Screen> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    screens.push_back(
        {ToScreenRect(screen->geometry()), ToScreenRect(screen->availableGeometry())});
  }
  const std::optional<platform::Corner> corner =
      platform::RestoredCorner(*stored, framed.width(), framed.height(), screens);
  if (!corner) {
    return std::nullopt;  // its screen is gone: placed as a window new to the screen
  }
  return QPoint(corner->x, corner->y);
}

void QtView::Impl::KeepPlace(const Binding& b) {
  QWidget* frame = b.widget;
  if (b.placeName.empty() || OnWayland() || !b.shownOnce || frame == nullptr ||
      frame->screen() == nullptr) {
    return;
  }
  // The frame's corner as placing the window would be given it to come up
  // where it is now: a window not shown yet goes where its client area is
  // put under X (ClientOffset), elsewhere where its frame is.
  const bool byClientArea = !ClientOffset().isNull();
  const QPoint corner =
      (byClientArea ? frame->geometry().topLeft() : frame->pos()) - ClientOffset();
  platform::StoreWindowPlace(b.placeName,
                             {corner.x(), corner.y(), ToScreenRect(frame->screen()->geometry())});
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

void QtView::Impl::ForgetSizeHints(QWidget& frame) {
  // A container tells its layout that its size hint changed only when its
  // own layout is carried out, which Qt does for shown widgets alone: the
  // layout holding a page not shown, a sheet inside such a page or a group
  // box in it keeps the size that container had when last measured (when a
  // text was still long, say). Every container's measure is forgotten, and
  // every layout reckons afresh, so the size comes from the parts as they
  // are now, whichever of them show.
  for (QWidget* widget : frame.findChildren<QWidget*>()) {
    if (widget->layout() != nullptr || qobject_cast<QTabWidget*>(widget) != nullptr) {
      widget->updateGeometry();
    }
  }
  for (QLayout* layout : frame.findChildren<QLayout*>()) {
    layout->invalidate();
  }
}

QSize QtView::Impl::SheetSize(Binding& b, bool afresh) const {
  QWidget* frame = b.widget;
  if (afresh) {
    // The pages not shown have not been measured again since their parts
    // changed. Only then: each layout asks to be laid out again, and those
    // requests bring the sheet back here, which must not forget them again
    // or it never rests.
    ForgetSizeHints(*frame);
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
  // Only the sheet and the windows allowed to have a minimise box; nothing
  // maximises.
  if (b.kind == Kind::kSheet || dialog.Minimisable()) {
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

}  // namespace orn::qt
