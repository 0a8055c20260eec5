// The Qt view: the bindings between model windows and widgets, the layouts
// built from the layout trees, and the user's acts handed to the model.
#include "qt/qt_view.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "qt/qt_dispatcher.h"
#include "qt/widgets.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/dispatcher.h"
#include "ui/layout.h"
#include "ui/property_sheet.h"
#include "ui/window.h"

namespace orn::qt {

namespace {

using ui::Change;
using ui::Kind;

// The model's texts are bytes, one character each; Latin-1 maps each byte to
// one character and back, so nothing a file held is changed by showing it,
// and positions stay byte positions.
QString ToQt(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) {
  QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Multi-line texts keep "\r\n" in the model; the widgets show "\n".
bool IsPair(const std::string& text, size_t i) {
  return text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
}

QString ToDisplay(const std::string& text, bool multiline) {
  QString shown = ToQt(text);
  if (multiline) {
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  }
  return shown;
}

std::string FromDisplay(const QString& shown, bool multiline) {
  std::string text = FromQt(shown);
  if (!multiline) {
    return text;
  }
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      result += '\r';
    }
    result += c;
  }
  return result;
}

int DisplayPos(const std::string& text, int pos, bool multiline) {
  if (!multiline) {
    return pos;
  }
  int shown = 0;
  for (size_t i = 0; i < text.size() && static_cast<int>(i) < pos; ++i) {
    if (!IsPair(text, i)) {
      ++shown;
    }
  }
  return shown;
}

int ModelPos(const std::string& text, int shownPos, bool multiline) {
  if (!multiline) {
    return shownPos;
  }
  size_t i = 0;
  for (int shown = 0; i < text.size() && shown < shownPos; ++shown) {
    i += IsPair(text, i) ? 2 : 1;
  }
  return static_cast<int>(i);
}

// The model's key code of a Qt key, for the model's key handling.
std::optional<ui::KeyCode> VirtualKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    return 0x41 + (key - Qt::Key_A);
  }
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    return 0x30 + (key - Qt::Key_0);
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    return ui::kKeyF1 + (key - Qt::Key_F1);
  }
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return ui::kKeyEnter;
    case Qt::Key_Escape:
      return ui::kKeyEscape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return ui::kKeyTab;
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_PageUp:
      return 0x21;
    case Qt::Key_PageDown:
      return 0x22;
    case Qt::Key_End:
      return 0x23;
    case Qt::Key_Home:
      return 0x24;
    case Qt::Key_Left:
      return 0x25;
    case Qt::Key_Up:
      return 0x26;
    case Qt::Key_Right:
      return 0x27;
    case Qt::Key_Down:
      return 0x28;
    case Qt::Key_Insert:
      return 0x2D;
    case Qt::Key_Delete:
      return 0x2E;
    case Qt::Key_Shift:
      return ui::kKeyShift;
    case Qt::Key_Control:
      return ui::kKeyControl;
    case Qt::Key_Alt:
      return 0x12;
    default:
      return std::nullopt;
  }
}

bool IsDialogKind(Kind kind) {
  return kind == Kind::kDialog || kind == Kind::kPage || kind == Kind::kSheet;
}

bool IsButtonKind(Kind kind) {
  return kind == Kind::kButton || kind == Kind::kCheckBox || kind == Kind::kRadioButton;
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

// The user's limit, but never below the text already there: programmatic
// text passes the limit in the model, and a shorter maximum would cut it.
void FitLimit(QLineEdit& line, const ui::Edit& edit, qsizetype shownLength) {
  int limit = edit.LimitText() > 0 ? edit.LimitText() : 32767;
  line.setMaxLength(std::max(limit, static_cast<int>(shownLength)));
}

QWidget* FocusEnd(QWidget* widget) {
  while (widget != nullptr && widget->focusProxy() != nullptr) {
    widget = widget->focusProxy();
  }
  return widget;
}

}  // namespace

class QtView::Impl final : public QObject {
 public:
  Impl() { qApp->installEventFilter(this); }
  ~Impl() override;

  void Changed(ui::Window& window, Change what);
  void Flush();
  QWidget* WidgetFor(const ui::Window& window) const {
    const Binding* b = Find(&window);
    return b != nullptr ? b->widget.data() : nullptr;
  }
  ui::Window* WindowFor(const QObject* widget) const {
    auto it = widgets_.find(widget);
    return it != widgets_.end() ? it->second->window : nullptr;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Binding {
    ui::Window* window = nullptr;
    Kind kind = Kind::kWindow;    // kept: a dying window no longer knows its kind
    QPointer<QWidget> widget;     // the control, or a dialog's window or page
    ui::Dialog* owner = nullptr;  // controls: the dialog whose body places them
    bool editPart = false;        // the line edit of a combo box, owned by it
    bool placed = false;          // in a layout now (not parked)
    bool groupContainer = false;  // a group box that holds a group of the tree
    bool sizeDirty = false;
    // Dialogs, pages and sheets.
    QPointer<QWidget> body;
    QPointer<QTabWidget> tabs;
    QPointer<QVBoxLayout> frameLayout;
    int bodyIndex = 0;
    bool topLevel = false;
    bool shownOnce = false;
    bool modal = false;
    QPointer<QWidget> ownerWindow;
  };
  // A built piece of a layout tree.
  struct Piece {
    QWidget* widget = nullptr;
    QLayout* layout = nullptr;
    bool stretch = false;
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
  QWidget* CreateControlWidget(ui::Window& window, Kind kind, QWidget* parent);
  void BuildBody(Binding& dialog);
  // `alive`: the dialog's controls now; the tree may still name windows that
  // ended since it was made, and those are passed over.
  Piece Build(const ui::LayoutItem& item, Binding& dialog, std::vector<ui::Window*>& placed,
              const std::unordered_set<const ui::Window*>& alive);
  void AddToBox(QBoxLayout* box, const Piece& piece);
  void AddToGrid(QGridLayout* grid, int row, int column, int span, const Piece& piece);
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

  // Model state onto widgets.
  void ApplyAll(Binding& b);
  void ApplyText(Binding& b);
  void ApplyEnabled(Binding& b);
  void ApplyVisible(Binding& b);
  void ApplyTabStop(Binding& b);
  void ApplySize(Binding& b);
  void ApplyStyle(Binding& b);
  void ApplyCheck(Binding& b);
  void ApplyItems(Binding& b);
  void ApplySelection(Binding& b);
  void ApplyCapture(Binding& b);
  void ApplyWindowFlags(Binding& b);
  void ApplyOwner(Binding& b);

  // The user's acts onto the model.
  void OnEdited(QWidget* widget);
  void OnCaretMoved(QWidget* widget);
  void OnPressed(QWidget* widget);
  void OnClicked(QWidget* widget);
  void OnReleased(QWidget* widget);
  void OnChosen(QWidget* widget, int index);
  void OnTabChosen(Binding& sheet, int index);
  bool OnKeyPress(QObject* watched, QKeyEvent* event);
  void OnFocusIn(QObject* watched, QFocusEvent* event);
  bool EnsureModelFocus(ui::Window& window);
  ui::Window* ModelWindowAt(QObject* object) const;

  std::unordered_map<const ui::Window*, std::unique_ptr<Binding>> windows_;
  std::unordered_map<const QObject*, Binding*> widgets_;
  std::unordered_map<const QObject*, Binding*> tabBars_;
  std::vector<ui::Dialog*> relayout_;
  std::vector<QPointer<QWidget>> doomed_;
  bool flushScheduled_ = false;
  bool focusSync_ = false;
  // The window whose widget the user is changing right now: the model's echo
  // of that change must not move the widget's text or caret under the user.
  const ui::Window* feeding_ = nullptr;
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
    case Change::kText:
      ApplyText(*b);
      break;
    case Change::kEnabled:
      ApplyEnabled(*b);
      break;
    case Change::kVisible:
      ApplyVisible(*b);
      break;
    case Change::kTabStop:
      ApplyTabStop(*b);
      break;
    case Change::kSize:
      ApplySize(*b);
      break;
    case Change::kStyle:
      ApplyStyle(*b);
      break;
    case Change::kCheck:
      ApplyCheck(*b);
      break;
    case Change::kItems:
      ApplyItems(*b);
      break;
    case Change::kSelection:
      ApplySelection(*b);
      break;
    case Change::kFocus:
      ScheduleFocusSync();
      break;
    case Change::kCapture:
      ApplyCapture(*b);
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
      break;  // created and destroyed were handled above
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
  if (kind == Kind::kPage) {
    frame = new QWidget();
    frameLayout = new QVBoxLayout(frame);
  } else if (kind == Kind::kSheet && dialog.Parent() != nullptr) {
    tabs = new QTabWidget();
    frame = tabs;
  } else {
    auto* window = new detail::DialogWindow();
    window->onClose = [this, window] {
      if (Binding* b = FindWidget(window)) {
        static_cast<ui::Dialog*>(b->window)->UserClose();
      }
    };
    frame = window;
    frameLayout = new QVBoxLayout(window);
    topLevel = true;
    if (kind == Kind::kSheet) {
      tabs = new QTabWidget(window);
      frameLayout->addWidget(tabs, 1);  // the pages take the room, not the sheet's own controls
      bodyIndex = 1;
      auto* buttons = new QHBoxLayout();
      buttons->addStretch(1);
      auto* ok = new QPushButton(QStringLiteral("OK"), window);
      auto* cancel = new QPushButton(QStringLiteral("Cancel"), window);
      for (QPushButton* button : {ok, cancel}) {
        button->setAutoDefault(false);
        // As a tab control's tabs, the sheet's own buttons take no focus.
        button->setFocusPolicy(Qt::NoFocus);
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
  if (tabs != nullptr) {
    // Every page's tab stays in sight, as on a property sheet.
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideNone);
    // A tab click goes to the model first, which may refuse the change.
    tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    tabBars_[tabs->tabBar()] = &b;
    QTabWidget* tabWidget = tabs;
    connect(tabs, &QTabWidget::currentChanged, tabs, [this, tabWidget](int index) {
      // Keys (Ctrl+Tab) change the tab without a click.
      if (auto it = tabBars_.find(tabWidget->tabBar()); it != tabBars_.end()) {
        OnTabChosen(*it->second, index);
      }
    });
  }
  if (topLevel) {
    ApplyText(b);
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
      b = &Bind(window, kind, CreateControlWidget(window, kind, parent));
      ApplyAll(*b);
    }
  }
  b->owner = &owner;
  return b;
}

QWidget* QtView::Impl::CreateControlWidget(ui::Window& window, Kind kind, QWidget* parent) {
  switch (kind) {
    case Kind::kEdit: {
      auto& edit = static_cast<ui::Edit&>(window);
      if (edit.IsMultiline()) {
        auto* widget = new QPlainTextEdit(parent);
        connect(widget, &QPlainTextEdit::textChanged, widget, [this, widget] { OnEdited(widget); });
        connect(widget, &QPlainTextEdit::cursorPositionChanged, widget,
                [this, widget] { OnCaretMoved(widget); });
        return widget;
      }
      auto* widget = new detail::LineEditWidget(parent);
      connect(widget, &QLineEdit::textEdited, widget, [this, widget] { OnEdited(widget); });
      connect(widget, &QLineEdit::cursorPositionChanged, widget,
              [this, widget] { OnCaretMoved(widget); });
      connect(widget, &QLineEdit::selectionChanged, widget,
              [this, widget] { OnCaretMoved(widget); });
      return widget;
    }
    case Kind::kCheckBox:
    case Kind::kRadioButton:
    case Kind::kButton: {
      QAbstractButton* widget = nullptr;
      if (kind == Kind::kCheckBox) {
        widget = new detail::CheckBoxWidget(parent);
      } else if (kind == Kind::kRadioButton) {
        auto* radio = new detail::RadioButtonWidget(parent);
        radio->setAutoExclusive(false);  // the model keeps the groups
        widget = radio;
      } else {
        auto* button = new QPushButton(parent);
        button->setAutoDefault(false);
        widget = button;
      }
      widget->setCheckable(kind != Kind::kButton);
      connect(widget, &QAbstractButton::pressed, widget, [this, widget] { OnPressed(widget); });
      connect(widget, &QAbstractButton::clicked, widget, [this, widget] { OnClicked(widget); });
      connect(widget, &QAbstractButton::released, widget, [this, widget] { OnReleased(widget); });
      return widget;
    }
    case Kind::kComboBox: {
      auto& combo = static_cast<ui::ComboBox&>(window);
      auto* widget = new QComboBox(parent);
      widget->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      connect(widget, &QComboBox::activated, widget,
              [this, widget](int index) { OnChosen(widget, index); });
      if (ui::Edit* part = combo.EditPart()) {
        auto* line = new detail::LineEditWidget(widget);
        widget->setLineEdit(line);
        widget->setInsertPolicy(QComboBox::NoInsert);
        widget->setCompleter(nullptr);  // the model follows the typed prefix itself
        connect(line, &QLineEdit::textEdited, line, [this, line] { OnEdited(line); });
        connect(line, &QLineEdit::cursorPositionChanged, line,
                [this, line] { OnCaretMoved(line); });
        Binding& partBinding = Bind(*part, Kind::kEdit, line);
        partBinding.editPart = true;
        partBinding.placed = true;
      }
      return widget;
    }
    case Kind::kListBox: {
      auto* widget = new QListWidget(parent);
      widget->setSelectionMode(QAbstractItemView::SingleSelection);
      connect(widget, &QListWidget::currentRowChanged, widget,
              [this, widget](int row) { OnChosen(widget, row); });
      return widget;
    }
    case Kind::kStatic: {
      auto* widget = new detail::StaticWidget(parent);
      widget->setTextFormat(Qt::PlainText);
      widget->setMouseTracking(true);
      widget->onPress = [this, widget](int x, int y) {
        if (Binding* b = FindWidget(widget)) {
          static_cast<ui::Static*>(b->window)->Click(x, y);
          ScheduleFocusSync();
        }
      };
      widget->onDoubleClick = [this, widget](int x, int y) {
        // The first click of the pair came as a press already.
        Binding* b = FindWidget(widget);
        if (b == nullptr) {
          return;
        }
        ui::Window* capture = ui::GetDispatcher().GetCapture();
        ui::Window* target = capture != nullptr ? capture : b->window;
        if (capture == nullptr && !b->window->AcceptsInput()) {
          return;
        }
        ui::GetDispatcher().Input([&] { target->OnLButtonDblClk(x, y); });
      };
      widget->onMove = [this, widget](int x, int y) {
        if (Binding* b = FindWidget(widget)) {
          static_cast<ui::Static*>(b->window)->MouseMove(x, y);
        }
      };
      return widget;
    }
    case Kind::kGroupBox:
      return new QGroupBox(parent);
    default:
      break;
  }
  return new QWidget(parent);  // a plain window: room the page draws nothing into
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
    AddToBox(root, Build(*dialog.Layout(), b, placed, alive));
  }
  bool appended = false;
  bool sheetAppended = false;
  for (ui::Window* control : controls) {
    if (std::find(placed.begin(), placed.end(), control) != placed.end()) {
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
  // Made under a window that may show already: it shows itself, and with
  // it what it holds.
  body->show();
  ScheduleFocusSync();
}

QtView::Impl::Piece QtView::Impl::Build(const ui::LayoutItem& item, Binding& dialogBinding,
                                        std::vector<ui::Window*>& placed,
                                        const std::unordered_set<const ui::Window*>& alive) {
  auto known = [&](const ui::Window* window) {
    return window != nullptr && (alive.count(window) != 0 || Find(window) != nullptr);
  };
  using Type = ui::LayoutItem::Type;
  auto& dialog = static_cast<ui::Dialog&>(*dialogBinding.window);
  Piece piece;
  switch (item.GetType()) {
    case Type::kWindow: {
      ui::Window* window = item.GetWindow();
      if (!known(window)) {
        break;
      }
      if (Binding* c = EnsureControl(*window, dialog); c != nullptr && c->widget != nullptr) {
        placed.push_back(window);
        c->placed = true;
        piece.widget = c->widget;
      }
      break;
    }
    case Type::kText: {
      auto* label = new QLabel(ToDisplay(item.GetText(), true));
      label->setTextFormat(Qt::PlainText);
      piece.widget = label;
      break;
    }
    case Type::kColumn:
    case Type::kRow: {
      QBoxLayout* box = item.GetType() == Type::kColumn
                            ? static_cast<QBoxLayout*>(new QVBoxLayout())
                            : new QHBoxLayout();
      for (const ui::LayoutItem& child : item.Items()) {
        AddToBox(box, Build(child, dialogBinding, placed, alive));
      }
      piece.layout = box;
      break;
    }
    case Type::kForm:
    case Type::kGrid: {
      auto* grid = new QGridLayout();
      bool form = item.GetType() == Type::kForm;
      // Lines run to the next break; in a form the first item of a line is
      // its label and the rest its fields.
      std::vector<std::vector<const ui::LayoutItem*>> lines(1);
      for (const ui::LayoutItem& child : item.Items()) {
        if (child.GetType() == Type::kBreak) {
          lines.emplace_back();
        } else {
          lines.back().push_back(&child);
        }
      }
      int row = 0;
      for (const auto& line : lines) {
        if (line.empty()) {
          continue;
        }
        if (form) {
          if (line.size() == 1) {
            AddToGrid(grid, row, 0, 2, Build(*line[0], dialogBinding, placed, alive));
          } else {
            AddToGrid(grid, row, 0, 1, Build(*line[0], dialogBinding, placed, alive));
            if (line.size() == 2) {
              AddToGrid(grid, row, 1, 1, Build(*line[1], dialogBinding, placed, alive));
            } else {
              auto* fields = new QHBoxLayout();
              for (size_t i = 1; i < line.size(); ++i) {
                AddToBox(fields, Build(*line[i], dialogBinding, placed, alive));
              }
              grid->addLayout(fields, row, 1);
            }
          }
        } else {
          for (size_t column = 0; column < line.size(); ++column) {
            AddToGrid(grid, row, static_cast<int>(column), 1,
                      Build(*line[column], dialogBinding, placed, alive));
          }
        }
        ++row;
      }
      if (form) {
        grid->setColumnStretch(1, 1);
      }
      piece.layout = grid;
      break;
    }
    case Type::kGroup: {
      ui::Window* named = item.GetWindow();
      ui::Window* box = known(named) ? named : nullptr;
      QWidget* container = nullptr;
      auto* inner = new QVBoxLayout();
      Binding* boxBinding = box != nullptr ? EnsureControl(*box, dialog) : nullptr;
      if (boxBinding != nullptr) {
        placed.push_back(box);
        boxBinding->groupContainer = true;
      }
      if (boxBinding != nullptr && box->IsVisible()) {
        container = boxBinding->widget;
        boxBinding->placed = true;
      } else if (boxBinding != nullptr || named != nullptr) {
        // The box is hidden (or gone) but what lies in it is not: a group
        // box is only a frame, so the contents stay.
        container = new QWidget();
        inner->setContentsMargins(0, 0, 0, 0);
      } else {
        container = new QGroupBox(ToQt(item.GetText()));
      }
      container->setLayout(inner);
      for (const ui::LayoutItem& child : item.Items()) {
        AddToBox(inner, Build(child, dialogBinding, placed, alive));
      }
      piece.widget = container;
      break;
    }
    case Type::kStretch:
      piece.stretch = true;
      break;
    case Type::kBreak:
      break;
  }
  return piece;
}

void QtView::Impl::AddToBox(QBoxLayout* box, const Piece& piece) {
  if (piece.widget != nullptr) {
    box->addWidget(piece.widget);
  } else if (piece.layout != nullptr) {
    box->addLayout(piece.layout);
  } else if (piece.stretch) {
    box->addStretch(1);
  }
}

void QtView::Impl::AddToGrid(QGridLayout* grid, int row, int column, int span, const Piece& piece) {
  if (piece.widget != nullptr) {
    grid->addWidget(piece.widget, row, column, 1, span);
  } else if (piece.layout != nullptr) {
    grid->addLayout(piece.layout, row, column, 1, span);
  } else if (piece.stretch) {
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding), row,
                  column, 1, span);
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
  frame->adjustSize();
  QSize size = frame->size();
  if (dialog.Width() > 0) {
    size.setWidth(dialog.Width());
  }
  if (dialog.Height() > 0) {
    size.setHeight(dialog.Height());
  }
  frame->resize(size);
  // Dialogs come up in the middle of what they belong to (or the screen,
  // for a modal run of its own); other windows go where the window manager
  // puts them, beside the rest rather than under the next dialog.
  QRect area;
  if (owner != nullptr) {
    area = owner->frameGeometry();
  } else if (b.modal && frame->screen() != nullptr) {
    area = frame->screen()->availableGeometry();
  }
  if (area.isValid()) {
    frame->move(area.center() - QPoint(frame->width() / 2, frame->height() / 2));
  }
  frame->show();
  frame->raise();
  frame->activateWindow();
  ScheduleFocusSync();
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
  if (b.kind == Kind::kSheet) {
    flags |= Qt::WindowMinimizeButtonHint;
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
  if (focusSync_) {
    SyncFocus();
  }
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
  if (QApplication::focusWidget() != FocusEnd(widget)) {
    widget->setFocus(Qt::OtherFocusReason);
  }
}

// --- Model state onto widgets ------------------------------------------------------------

void QtView::Impl::ApplyAll(Binding& b) {
  ApplyStyle(b);
  ApplyText(b);
  ApplyEnabled(b);
  ApplyTabStop(b);
  ApplyItems(b);
  ApplyCheck(b);
  ApplySelection(b);
  ApplyCapture(b);
  if (b.kind == Kind::kComboBox) {
    if (ui::Edit* part = static_cast<ui::ComboBox*>(b.window)->EditPart()) {
      if (Binding* partBinding = Find(part)) {
        ApplyStyle(*partBinding);
        ApplyText(*partBinding);
        ApplySelection(*partBinding);
      }
    }
  }
}

void QtView::Impl::ApplyText(Binding& b) {
  QWidget* widget = b.widget;
  if (widget == nullptr) {
    return;
  }
  const std::string& text = b.window->Text();
  switch (b.kind) {
    case Kind::kDialog:
    case Kind::kSheet:
      if (b.topLevel) {
        widget->setWindowTitle(ToQt(text));
      }
      break;
    case Kind::kEdit: {
      if (b.window == feeding_) {
        return;
      }
      bool multiline = static_cast<ui::Edit*>(b.window)->IsMultiline();
      QString shown = ToDisplay(text, multiline);
      if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        if (plain->toPlainText() != shown) {
          QSignalBlocker blocker(plain);
          plain->setPlainText(shown);
        }
      } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (line->text() != shown) {
          QSignalBlocker blocker(line);
          FitLimit(*line, static_cast<ui::Edit&>(*b.window), shown.size());
          line->setText(shown);
        }
      }
      break;
    }
    case Kind::kCheckBox:
    case Kind::kRadioButton:
    case Kind::kButton:
      static_cast<QAbstractButton*>(widget)->setText(ToDisplay(text, true));
      break;
    case Kind::kStatic:
      static_cast<QLabel*>(widget)->setText(ToDisplay(text, true));
      break;
    case Kind::kGroupBox:
      static_cast<QGroupBox*>(widget)->setTitle(ToDisplay(text, true));
      break;
    default:
      break;  // pages show their tab's title; lists show their items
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
  b.widget->setEnabled(b.window->IsEnabled());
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
  QWidget* widget = b.widget;
  if (widget == nullptr || IsDialogKind(b.kind)) {
    return;
  }
  bool tabStop = b.window->HasTabStop();
  Qt::FocusPolicy policy = Qt::NoFocus;
  switch (b.kind) {
    case Kind::kEdit:
    case Kind::kComboBox:
    case Kind::kListBox:
      policy = tabStop ? Qt::StrongFocus : Qt::ClickFocus;
      break;
    case Kind::kCheckBox:
    case Kind::kRadioButton:
    case Kind::kButton:
      // A click gives the focus through the model, after the capture, so the
      // control left behind can see which button is being pressed.
      policy = tabStop ? Qt::TabFocus : Qt::NoFocus;
      break;
    default:
      break;
  }
  if (b.editPart) {
    return;  // its combo box takes the focus for it
  }
  widget->setFocusPolicy(policy);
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
  if (width != size.width() || height != size.height()) {
    widget->resize(width, height);
  }
}

void QtView::Impl::ApplyStyle(Binding& b) {
  QWidget* widget = b.widget;
  if (widget == nullptr) {
    return;
  }
  switch (b.kind) {
    case Kind::kEdit: {
      auto& edit = static_cast<ui::Edit&>(*b.window);
      bool plain = qobject_cast<QPlainTextEdit*>(widget) != nullptr;
      if (!b.editPart && plain != edit.IsMultiline()) {
        // Another kind of widget: it is made again at the next layout.
        ui::Dialog* owner = b.owner;
        QPointer<QWidget> old = widget;
        Unbind(b.window);
        TearDown(old);
        if (owner != nullptr) {
          ScheduleRelayout(owner);
        }
        return;
      }
      if (auto* plainEdit = qobject_cast<QPlainTextEdit*>(widget)) {
        plainEdit->setReadOnly(edit.IsReadOnly());
      } else if (auto* line = dynamic_cast<detail::LineEditWidget*>(widget)) {
        line->setReadOnly(edit.IsReadOnly());
        line->digitsOnly = edit.IsDigitsOnly();
        FitLimit(*line, edit, line->text().size());
      }
      break;
    }
    case Kind::kCheckBox:
      static_cast<QCheckBox*>(widget)->setTristate(
          static_cast<ui::CheckBox*>(b.window)->IsThreeState());
      break;
    case Kind::kButton:
      static_cast<QPushButton*>(widget)->setDefault(
          static_cast<ui::Button*>(b.window)->IsDefault());
      break;
    case Kind::kDialog:
    case Kind::kSheet:
      ApplyWindowFlags(b);
      break;
    default:
      break;
  }
}

void QtView::Impl::ApplyCheck(Binding& b) {
  QWidget* widget = b.widget;
  if (widget == nullptr) {
    return;
  }
  if (b.kind == Kind::kCheckBox) {
    int check = static_cast<ui::CheckBox*>(b.window)->GetCheck();
    auto* box = static_cast<QCheckBox*>(widget);
    QSignalBlocker blocker(box);
    box->setCheckState(check == ui::kChecked         ? Qt::Checked
                       : check == ui::kIndeterminate ? Qt::PartiallyChecked
                                                     : Qt::Unchecked);
  } else if (b.kind == Kind::kRadioButton) {
    auto* radio = static_cast<QRadioButton*>(widget);
    QSignalBlocker blocker(radio);
    radio->setChecked(static_cast<ui::CheckBox*>(b.window)->GetCheck() != ui::kUnchecked);
  }
}

void QtView::Impl::ApplyItems(Binding& b) {
  QWidget* widget = b.widget;
  if (widget == nullptr) {
    return;
  }
  if (b.kind == Kind::kComboBox) {
    auto* combo = static_cast<QComboBox*>(widget);
    const auto& items = static_cast<ui::ComboBox*>(b.window)->Items();
    QStringList texts;
    for (const std::string& item : items) {
      texts.push_back(ToQt(item));
    }
    QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(texts);
    ApplySelection(b);
  } else if (b.kind == Kind::kListBox) {
    auto* list = static_cast<QListWidget*>(widget);
    const auto& items = static_cast<ui::ListBox*>(b.window)->Items();
    QSignalBlocker blocker(list);
    list->clear();
    for (const std::string& item : items) {
      list->addItem(ToQt(item));
    }
    ApplySelection(b);
  }
}

void QtView::Impl::ApplySelection(Binding& b) {
  QWidget* widget = b.widget;
  if (widget == nullptr) {
    return;
  }
  switch (b.kind) {
    case Kind::kEdit: {
      if (b.window == feeding_) {
        return;
      }
      auto& edit = static_cast<ui::Edit&>(*b.window);
      bool multiline = edit.IsMultiline();
      const std::string& text = edit.Text();
      auto [low, high] = edit.GetSel();
      int caret = edit.Caret();
      int anchor = caret == high ? low : high;
      int shownAnchor = DisplayPos(text, anchor, multiline);
      int shownCaret = DisplayPos(text, caret, multiline);
      if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        QTextCursor cursor = plain->textCursor();
        if (cursor.anchor() != shownAnchor || cursor.position() != shownCaret) {
          QSignalBlocker blocker(plain);
          cursor.setPosition(shownAnchor);
          cursor.setPosition(shownCaret, QTextCursor::KeepAnchor);
          plain->setTextCursor(cursor);
        }
      } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        int lineAnchor = line->hasSelectedText() ? (line->cursorPosition() == line->selectionStart()
                                                        ? line->selectionEnd()
                                                        : line->selectionStart())
                                                 : line->cursorPosition();
        if (lineAnchor != shownAnchor || line->cursorPosition() != shownCaret) {
          QSignalBlocker blocker(line);
          if (shownAnchor == shownCaret) {
            line->setCursorPosition(shownCaret);
          } else {
            line->setSelection(shownAnchor, shownCaret - shownAnchor);
          }
        }
      }
      break;
    }
    case Kind::kComboBox: {
      auto& model = static_cast<ui::ComboBox&>(*b.window);
      auto* combo = static_cast<QComboBox*>(widget);
      ui::Edit* part = model.EditPart();
      if (part != nullptr && part == feeding_) {
        return;  // typing: the edit shows what was typed, the list follows later
      }
      if (combo->currentIndex() != model.GetCurSel()) {
        QSignalBlocker blocker(combo);
        combo->setCurrentIndex(model.GetCurSel());
      }
      if (part != nullptr) {
        if (Binding* partBinding = Find(part)) {
          ApplyText(*partBinding);
          ApplySelection(*partBinding);
        }
      }
      break;
    }
    case Kind::kListBox: {
      auto* list = static_cast<QListWidget*>(widget);
      int selection = static_cast<ui::ListBox*>(b.window)->GetCurSel();
      if (list->currentRow() != selection || (selection < 0 && !list->selectedItems().isEmpty())) {
        QSignalBlocker blocker(list);
        list->setCurrentRow(selection);
        if (selection < 0) {
          list->clearSelection();
        }
      }
      if (selection >= 0) {
        list->scrollToItem(list->item(selection));
      }
      break;
    }
    default:
      break;
  }
}

void QtView::Impl::ApplyCapture(Binding& b) {
  if (b.widget == nullptr || !IsButtonKind(b.kind)) {
    return;
  }
  // The model's capture is the pressed look: a message box that took it
  // away also ends the press, so the release clicks nothing.
  auto* button = static_cast<QAbstractButton*>(b.widget.data());
  bool down = b.window->HasCapture();
  if (button->isDown() != down) {
    button->setDown(down);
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

void QtView::Impl::OnEdited(QWidget* widget) {
  Binding* b = FindWidget(widget);
  if (b == nullptr || b->window == feeding_) {
    return;
  }
  auto* edit = static_cast<ui::Edit*>(b->window);
  bool multiline = edit->IsMultiline();
  QString shown;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    shown = plain->toPlainText();
  } else {
    shown = static_cast<QLineEdit*>(widget)->text();
  }
  // The widget changed one stretch of the text; the model gets that stretch
  // as one replacement, so untouched bytes stay exactly as they were.
  const std::string old = edit->Text();
  const QString before = ToDisplay(old, multiline);
  qsizetype prefix = 0;
  qsizetype limit = std::min(before.size(), shown.size());
  while (prefix < limit && before[prefix] == shown[prefix]) {
    ++prefix;
  }
  qsizetype suffix = 0;
  while (suffix < limit - prefix &&
         before[before.size() - 1 - suffix] == shown[shown.size() - 1 - suffix]) {
    ++suffix;
  }
  int from = ModelPos(old, static_cast<int>(prefix), multiline);
  int to = ModelPos(old, static_cast<int>(before.size() - suffix), multiline);
  std::string piece = FromDisplay(shown.mid(prefix, shown.size() - suffix - prefix), multiline);

  QPointer<QWidget> guard(widget);
  const ui::Window* saved = feeding_;
  feeding_ = edit;
  if (EnsureModelFocus(*edit) && before != shown) {
    edit->SetSel(from, to);
    edit->Paste(piece);
  }
  feeding_ = saved;
  // Whatever the model made of it (a limit, a refusal) is what shows.
  if (Binding* after = FindWidget(guard)) {
    ApplyText(*after);
    ApplySelection(*after);
    if (after->editPart && after->window->Parent() != nullptr) {
      if (Binding* combo = Find(after->window->Parent())) {
        ApplySelection(*combo);
      }
    }
  }
  ScheduleFocusSync();
}

void QtView::Impl::OnCaretMoved(QWidget* widget) {
  Binding* b = FindWidget(widget);
  if (b == nullptr || b->window == feeding_ || !widget->hasFocus()) {
    return;
  }
  auto* edit = static_cast<ui::Edit*>(b->window);
  bool multiline = edit->IsMultiline();
  int anchor = 0;
  int caret = 0;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    QTextCursor cursor = plain->textCursor();
    anchor = cursor.anchor();
    caret = cursor.position();
  } else {
    auto* line = static_cast<QLineEdit*>(widget);
    caret = line->cursorPosition();
    anchor = !line->hasSelectedText()          ? caret
             : caret == line->selectionStart() ? line->selectionEnd()
                                               : line->selectionStart();
  }
  const std::string& text = edit->Text();
  int modelAnchor = ModelPos(text, anchor, multiline);
  int modelCaret = ModelPos(text, caret, multiline);
  auto [low, high] = edit->GetSel();
  int currentAnchor = edit->Caret() == high ? low : high;
  if (modelAnchor == currentAnchor && modelCaret == edit->Caret()) {
    return;
  }
  const ui::Window* saved = feeding_;
  feeding_ = edit;
  edit->SetSel(modelAnchor, modelCaret);
  feeding_ = saved;
}

void QtView::Impl::OnPressed(QWidget* widget) {
  Binding* b = FindWidget(widget);
  if (b == nullptr) {
    return;
  }
  QPointer<QWidget> guard(widget);
  if (b->kind == Kind::kButton) {
    static_cast<ui::Button*>(b->window)->Press();
  } else {
    static_cast<ui::CheckBox*>(b->window)->Press();
  }
  if (Binding* after = FindWidget(guard)) {
    ApplyCapture(*after);
  }
  ScheduleFocusSync();
}

void QtView::Impl::OnClicked(QWidget* widget) {
  Binding* b = FindWidget(widget);
  if (b == nullptr) {
    return;
  }
  QPointer<QWidget> guard(widget);
  if (b->kind == Kind::kButton) {
    static_cast<ui::Button*>(b->window)->Release();
  } else {
    static_cast<ui::CheckBox*>(b->window)->Release();
  }
  if (Binding* after = FindWidget(guard)) {
    ApplyCheck(*after);
    ApplyCapture(*after);
  }
  ScheduleFocusSync();
}

void QtView::Impl::OnReleased(QWidget* widget) {
  // Released off the button: no click follows, and the press ends. A click
  // comes right after this signal, so look once it had its turn.
  QPointer<QWidget> guard(widget);
  QMetaObject::invokeMethod(
      this,
      [this, guard] {
        Binding* b = FindWidget(guard);
        if (b != nullptr && b->window->HasCapture()) {
          b->window->ReleaseCapture();
        }
      },
      Qt::QueuedConnection);
}

void QtView::Impl::OnChosen(QWidget* widget, int index) {
  Binding* b = FindWidget(widget);
  if (b == nullptr || index < 0) {
    return;
  }
  QPointer<QWidget> guard(widget);
  if (b->kind == Kind::kComboBox) {
    static_cast<ui::ComboBox*>(b->window)->Choose(index);
  } else if (b->kind == Kind::kListBox) {
    auto* list = static_cast<ui::ListBox*>(b->window);
    if (list->GetCurSel() == index) {
      return;
    }
    list->Choose(index);
  }
  if (Binding* after = FindWidget(guard)) {
    ApplySelection(*after);
  }
  ScheduleFocusSync();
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
  if (!event->isAutoRepeat()) {
    if (auto* dispatcher = dynamic_cast<QtDispatcher*>(&ui::GetDispatcher())) {
      dispatcher->NoteKey(*key, true);
    }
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
        auto* dispatcher = dynamic_cast<QtDispatcher*>(&ui::GetDispatcher());
        if (key.has_value() && dispatcher != nullptr) {
          dispatcher->NoteKey(*key, false);
        }
      }
      return false;
    }
    case QEvent::FocusIn:
      OnFocusIn(watched, static_cast<QFocusEvent*>(event));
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

QtView::QtView() : impl_(std::make_unique<Impl>()) {}

QtView::~QtView() = default;

void QtView::Changed(ui::Window& window, ui::Change what) {
  impl_->Changed(window, what);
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

}  // namespace orn::qt
