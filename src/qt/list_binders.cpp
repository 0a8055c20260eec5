// The binders of the two item lists: the combo box (with its edit part) and
// the list box. The model keeps the items and the selection; the widgets
// show them and report what the user picks.
#include <algorithm>

#include <QComboBox>
#include <QFontMetrics>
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

int WidestItem(const QWidget& widget, const std::vector<std::string>& items) {
  QFontMetrics metrics(widget.font());
  int widest = 0;
  for (const std::string& item : items) {
    widest = std::max(widest, metrics.horizontalAdvance(ToQt(item)));
  }
  return widest;
}

}  // namespace

// --- Both -----------------------------------------------------------------------------

Qt::FocusPolicy ListControlBinder::FocusPolicy(bool tabStop) const {
  return tabStop ? Qt::StrongFocus : Qt::ClickFocus;
}

void ListControlBinder::Apply(ui::Change what) {
  if (Widget() == nullptr) {
    return;
  }
  if (what == ui::Change::kItems) {
    ApplyItems();
  } else if (what == ui::Change::kSelection) {
    ApplySelection();
  }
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
    widget->setLineEdit(line);
    widget->setInsertPolicy(QComboBox::NoInsert);
    widget->setCompleter(nullptr);  // the model follows the typed prefix itself
    Host().BindPart(*part, std::move(binder));
  }
  return widget;
}

void ComboBinder::ApplyItems() {
  auto* combo = static_cast<QComboBox*>(Widget());
  QStringList texts;
  for (const std::string& item : static_cast<ui::ComboBox&>(Window()).Items()) {
    texts.push_back(ToQt(item));
  }
  {
    QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(texts);
  }
  // Every item fits whole, whatever the window manager's font and the
  // combo box's own reckoning make of the first layout.
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = combo->isEditable();
  const std::vector<std::string>& items = static_cast<ui::ComboBox&>(Window()).Items();
  QSize contents(WidestItem(*combo, items), combo->fontMetrics().height());
  combo->setMinimumWidth(std::max(
      combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, combo).width(),
      combo->sizeHint().width()));
  ApplySelection();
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
    partBinder->Apply(ui::Change::kText);
    partBinder->Apply(ui::Change::kSelection);
  }
}

void ComboBinder::OnChosen(int index) {
  if (index < 0) {
    return;
  }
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
  QObject::connect(widget, &QListWidget::currentRowChanged, Context(),
                   [this](int row) { OnChosen(row); });
  SetWidget(widget);
  return widget;
}

void ListBinder::ApplyItems() {
  auto* list = static_cast<QListWidget*>(Widget());
  {
    QSignalBlocker blocker(list);
    list->clear();
    for (const std::string& item : static_cast<ui::ListBox&>(Window()).Items()) {
      list->addItem(ToQt(item));
    }
  }
  // The widest line fits beside the scroll bar.
  const int frame = 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width() + 8;
  list->setMinimumWidth(WidestItem(*list, static_cast<ui::ListBox&>(Window()).Items()) + frame);
  ApplySelection();
}

void ListBinder::ApplySelection() {
  auto* list = static_cast<QListWidget*>(Widget());
  int selection = static_cast<ui::ListBox&>(Window()).GetCurSel();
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
  if (index < 0 || list.GetCurSel() == index) {
    return;
  }
  std::weak_ptr<int> life = Life();
  BinderHost& host = Host();
  list.Choose(index);
  if (!life.expired()) {
    ApplySelection();
  }
  host.InputDone();
}

}  // namespace orn::qt
