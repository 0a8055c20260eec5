// The binders of the two item lists: the combo box (with its edit part) and
// the list box. The model keeps the items and the selection; the widgets
// show them and report what the user picks.
#include <algorithm>

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "qt/binders.h"
#include "qt/text_codec.h"
#include "qt/widgets.h"
#include "ui/controls.h"

namespace orn::qt {

namespace {

QStringList Texts(const std::vector<std::string>& items, size_t first, size_t count) {
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(count));
  for (size_t i = first; i < first + count; ++i) {
    texts.push_back(ToQt(items[i]));
  }
  return texts;
}

int Widest(const QWidget& widget, const QStringList& texts) {
  QFontMetrics metrics(widget.font());
  int widest = 0;
  for (const QString& text : texts) {
    widest = std::max(widest, metrics.horizontalAdvance(text));
  }
  return widest;
}

// What a line edit keeps beside its text on its own: two pixels at either
// side and one for the cursor after the last character.
constexpr int kLineEditOwnRoom = 2 * 2 + 1;
// The gap an edit part adds between its text and its frame.
constexpr int kEditTextGap = 2;

}  // namespace

// --- Both -----------------------------------------------------------------------------

Qt::FocusPolicy ListControlBinder::FocusPolicy(bool tabStop) const {
  // Without a tab stop the control leaves the Tab order but still takes the focus on a click.
  return tabStop ? Qt::StrongFocus : Qt::ClickFocus;
}

const std::vector<std::string>& ListControlBinder::Items() const {
  return static_cast<ui::ListControl&>(Window()).Items();
}

void ListControlBinder::Apply(ui::Change what) {
  // The methods below use the widget unchecked, so this test has to come first.
  if (Widget() == nullptr) {
    return;
  }
  if (what == ui::Change::kItems) {
    ApplyItems();
  } else if (what == ui::Change::kSelection) {
    ApplySelection();
  }
}

void ListControlBinder::ApplyItems() {
  const std::vector<std::string>& items = Items();
  QStringList texts = Texts(items, 0, items.size());
  {
    QSignalBlocker blocker(Widget());
    ShowItems(texts);
  }
  widest_ = Widest(*Widget(), texts);
  Fit(widest_);
  ApplySelection();
}

void ListControlBinder::ApplyItemsChange(const ui::ItemsChange& change) {
  if (Widget() == nullptr) {
    return;
  }
  // The widget must hold what the model held before the change; a widget
  // made later, or one that missed a change, shows everything again.
  using Kind = ui::ItemsChange::Kind;
  const int count = static_cast<int>(Items().size());
  const int rows = RowCount();
  const bool inserted = change.kind == Kind::kInserted && change.index >= 0 && change.count > 0 &&
                        rows + change.count == count && change.index + change.count <= count;
  const bool removed = change.kind == Kind::kRemoved && change.index >= 0 && change.count > 0 &&
                       rows - change.count == count && change.index + change.count <= rows;
  if (!inserted && !removed) {
    ApplyItems();
    return;
  }
  if (inserted) {
    QStringList texts =
        Texts(Items(), static_cast<size_t>(change.index), static_cast<size_t>(change.count));
    {
      QSignalBlocker blocker(Widget());
      InsertRows(change.index, texts);
    }
    // The widest line stays the widest seen: a removal never narrows the list.
    if (int widest = Widest(*Widget(), texts); widest > widest_) {
      widest_ = widest;
      Fit(widest_);
    }
  } else {
    QSignalBlocker blocker(Widget());
    RemoveRows(change.index, change.count);
  }
  ApplySelection();
}

// --- Combo box ---------------------------------------------------------------------

QWidget* ComboBinder::Create(QWidget* parent) {
  auto& combo = static_cast<ui::ComboBox&>(Window());
  auto* widget = new QComboBox(parent);
  widget->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  QObject::connect(widget, &QComboBox::activated, Context(),
                   [this](int index) { OnChosen(index); });
  SetWidget(widget);
  if (ui::Edit* part = combo.EditPart()) {
    auto binder = std::make_unique<EditBinder>(*part, Host(), widget);
    auto* line = static_cast<QLineEdit*>(binder->Create(widget));
    // The text keeps clear of the frame, as a plain combo box's label does.
    line->setTextMargins(kEditTextGap, 0, kEditTextGap, 0);
    widget->setLineEdit(line);
    widget->setInsertPolicy(QComboBox::NoInsert);
    widget->setCompleter(nullptr);  // the model follows the typed prefix itself
    Host().BindPart(*part, std::move(binder));
  }
  return widget;
}

void ComboBinder::ShowItems(const QStringList& texts) {
  auto* combo = static_cast<QComboBox*>(Widget());
  combo->clear();
  combo->addItems(texts);
}

int ComboBinder::RowCount() const {
  return static_cast<QComboBox*>(Widget())->count();
}

void ComboBinder::InsertRows(int index, const QStringList& texts) {
  static_cast<QComboBox*>(Widget())->insertItems(index, texts);
}

void ComboBinder::RemoveRows(int index, int count) {
  auto* combo = static_cast<QComboBox*>(Widget());
  for (int k = 0; k < count; ++k) {
    combo->removeItem(index);
  }
}

void ComboBinder::Fit(int widest) {
  // Every item fits whole in the field beside the arrow, whatever the
  // combo box's own reckoning makes of it: the field's room is the box's
  // width less what the style draws around the field (frame and arrow),
  // and an edit part keeps margins of its own within it.
  auto* combo = static_cast<QComboBox*>(Widget());
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = combo->isEditable();
  option.rect = QRect(0, 0, 400, combo->sizeHint().height());
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, combo);
  int text = widest + 2;  // a plain box's label keeps a pixel at either side
  if (const QLineEdit* line = combo->lineEdit()) {
    const QMargins margins = line->textMargins();
    text = widest + kLineEditOwnRoom + margins.left() + margins.right();
  }
  combo->setMinimumWidth(
      std::max(text + option.rect.width() - field.width(), combo->sizeHint().width()));
}

void ComboBinder::ApplySelection() {
  auto& model = static_cast<ui::ComboBox&>(Window());
  auto* combo = static_cast<QComboBox*>(Widget());
  ui::Edit* part = model.EditPart();
  ControlBinder* partBinder = part != nullptr ? Host().BinderOf(*part) : nullptr;
  if (partBinder != nullptr && partBinder->IsFeeding()) {
    return;  // typing: the edit shows what was typed, the list follows later
  }
  if (combo->currentIndex() != model.GetCurSel()) {
    QSignalBlocker blocker(combo);
    combo->setCurrentIndex(model.GetCurSel());
  }
  if (partBinder != nullptr) {
    // A selection is a range within the text, so the text is set before it.
    partBinder->Apply(ui::Change::kText);
    partBinder->Apply(ui::Change::kSelection);
  }
}

void ComboBinder::OnChosen(int index) {
  if (index < 0) {
    return;
  }
  // Choose may run handlers that end this binder. The life token and the host are therefore
  // fetched beforehand, and afterwards members are touched only if the token has not expired.
  std::weak_ptr<int> life = Life();
  BinderHost& host = Host();
  static_cast<ui::ComboBox&>(Window()).Choose(index);
  if (!life.expired()) {
    ApplySelection();
  }
  host.InputDone();
}

// --- List box ------------------------------------------------------------------------

QWidget* ListBinder::Create(QWidget* parent) {
  auto* widget = new detail::ListWidget(parent);
  widget->setSelectionMode(QAbstractItemView::SingleSelection);
  widget->setItemDelegate(new detail::TabStopDelegate(widget));
  // Every line is one line of text in one font: the view lays out the rows
  // by the first one's height instead of measuring every line again each
  // time one comes. The width is the list's own, made to fit the widest.
  widget->setUniformItemSizes(true);
  QObject::connect(widget, &QListWidget::currentRowChanged, Context(),
                   [this](int row) { OnChosen(row); });
  SetWidget(widget);
  return widget;
}

void ListBinder::ShowItems(const QStringList& texts) {
  auto* list = static_cast<QListWidget*>(Widget());
  list->clear();
  list->addItems(texts);
}

int ListBinder::RowCount() const {
  return static_cast<QListWidget*>(Widget())->count();
}

void ListBinder::InsertRows(int index, const QStringList& texts) {
  static_cast<QListWidget*>(Widget())->insertItems(index, texts);
}

void ListBinder::RemoveRows(int index, int count) {
  // One removal of the whole range: the view lays its rows out once.
  static_cast<QListWidget*>(Widget())->model()->removeRows(index, count);
}

void ListBinder::Fit(int widest) {
  // The widest line fits beside the scroll bar.
  auto* list = static_cast<QListWidget*>(Widget());
  const int frame = 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width() + 8;
  list->setMinimumWidth(widest + frame);
}

void ListBinder::ApplySelection() {
  auto* list = static_cast<QListWidget*>(Widget());
  int selection = static_cast<ui::ListBox&>(Window()).GetCurSel();
  // Qt keeps the current row apart from the highlight: the row can be -1 while an item is still
  // selected, so the second test catches that case.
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
}

void ListBinder::OnChosen(int index) {
  auto& list = static_cast<ui::ListBox&>(Window());
  // Qt reports -1 when no row is current, and a row the model already holds needs no second
  // Choose.
  if (index < 0 || list.GetCurSel() == index) {
    return;
  }
  // As in the combo box, Choose may end this binder, so what is needed afterwards is fetched
  // first.
  std::weak_ptr<int> life = Life();
  BinderHost& host = Host();
  list.Choose(index);
  if (!life.expired()) {
    ApplySelection();
  }
  host.InputDone();
}

}  // namespace orn::qt
