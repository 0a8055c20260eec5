// The edit binder: text, caret and selection both ways, one model
// replacement per change the user makes.
#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextOption>

#include "qt/binders.h"
#include "qt/text_codec.h"
#include "qt/widgets.h"
#include "ui/controls.h"

namespace orn::qt {

namespace {

// The user's limit, but never below the text already there: programmatic
// text passes the limit in the model, and a shorter maximum would cut it.
// The least width of a one-line field, in average characters.
constexpr int kLeastFieldCharacters = 7;

// A limit of zero or less counts as 32767. With a limit of 8, 3 characters shown give a maximum of
// 8, and 12 shown give 12.
void FitLimit(QLineEdit& line, const ui::Edit& edit, qsizetype shownLength) {
  int limit = edit.LimitText() > 0 ? edit.LimitText() : 32767;
  line.setMaxLength(std::max(limit, static_cast<int>(shownLength)));
}

// QLineEdit does not tell its anchor, so it is taken as the end of the selection where the cursor
// is not: for 2 to 5 with the cursor at 2 it is 5. Without a selection both are the cursor.
int LineAnchor(const QLineEdit& line) {
  if (!line.hasSelectedText()) {
    return line.cursorPosition();
  }
  return line.cursorPosition() == line.selectionStart() ? line.selectionEnd()
                                                        : line.selectionStart();
}

}  // namespace

// With partOf set, the binder makes a one-line field inside that widget, whatever parent Create
// gets and whatever the multiline style says.
EditBinder::EditBinder(ui::Window& window, BinderHost& host, QWidget* partOf)
    : ControlBinder(window, host), partOf_(partOf) {}

QWidget* EditBinder::Create(QWidget* parent) {
  auto& edit = static_cast<ui::Edit&>(Window());
  if (partOf_ != nullptr) {
    return MakeLine(partOf_);
  }
  if (edit.IsMultiline()) {
    auto* widget = new detail::PlainEditWidget(parent);
    QObject::connect(widget, &QPlainTextEdit::textChanged, Context(), [this] { OnEdited(); });
    QObject::connect(widget, &QPlainTextEdit::cursorPositionChanged, Context(),
                     [this] { OnCaretMoved(); });
    SetWidget(widget);
    return widget;
  }
  auto* widget = MakeLine(parent);
  // A selection can change while the cursor stays where it is, which cursorPositionChanged does
  // not report.
  QObject::connect(widget, &QLineEdit::selectionChanged, Context(), [this] { OnCaretMoved(); });
  return widget;
}

detail::LineEditWidget* EditBinder::MakeLine(QWidget* parent) {
  auto* line = new detail::LineEditWidget(parent);
  if (parent != partOf_) {
    // Fields of one kind have one width: a short number's field is as wide
    // as its neighbours, never a sliver beside its unit.
    line->setMinimumWidth(kLeastFieldCharacters * line->fontMetrics().averageCharWidth());
  }
  // textEdited comes from the user's edits only, not from setText, whereas the multi-line widget's
  // textChanged reports both.
  QObject::connect(line, &QLineEdit::textEdited, Context(), [this] { OnEdited(); });
  QObject::connect(line, &QLineEdit::cursorPositionChanged, Context(), [this] { OnCaretMoved(); });
  SetWidget(line);
  return line;
}

Qt::FocusPolicy EditBinder::FocusPolicy(bool tabStop) const {
  // A read-only field is no tab stop; a click still takes the focus (to
  // select and copy its text).
  const bool readOnly = static_cast<const ui::Edit&>(Window()).IsReadOnly();
  return tabStop && !readOnly ? Qt::StrongFocus : Qt::ClickFocus;
}

namespace {

// A read-only field looks so: the dialog's own colour behind its text, as
// the platform's styles draw read-only fields.
void ApplyReadOnlyLook(QWidget& widget, bool readOnly) {
  QPalette palette = widget.palette();
  // The colours come from the application's palette because the widget's own Base may already be
  // overwritten; this is how a field that becomes editable again gets its usual background back.
  const QPalette usual = QApplication::palette(&widget);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Base,
                     usual.color(group, readOnly ? QPalette::Window : QPalette::Base));
  }
  widget.setPalette(palette);
}

}  // namespace

void EditBinder::Apply(ui::Change what) {
  if (Widget() == nullptr) {
    return;
  }
  switch (what) {
    case ui::Change::kText:
      ApplyText();
      break;
    case ui::Change::kStyle:
      // This may end the binder, so nothing after it may touch a member.
      ApplyStyle();
      break;
    case ui::Change::kSelection:
      ApplySelection();
      break;
    default:
      break;
  }
}

void EditBinder::ApplyText() {
  // While OnEdited or OnCaretMoved feeds the model, changes coming back are ignored; OnEdited
  // applies the outcome itself once the model is done.
  if (feeding_) {
    return;
  }
  auto& edit = static_cast<ui::Edit&>(Window());
  QString shown = ToDisplay(edit.Text(), edit.IsMultiline());
  if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget())) {
    // Setting equal text again would still lose the caret and the undo history, so only a real
    // difference is written.
    if (plain->toPlainText() != shown) {
      QSignalBlocker blocker(plain);
      plain->setPlainText(shown);
      plain->updateGeometry();  // the room it asks for follows the text
    }
  } else if (auto* line = qobject_cast<QLineEdit*>(Widget())) {
    if (line->text() != shown) {
      QSignalBlocker blocker(line);
      // The maximum must be raised before the text is set, or the old one would cut it.
      FitLimit(*line, edit, shown.size());
      line->setText(shown);
    }
  }
}

void EditBinder::ApplyStyle() {
  auto& edit = static_cast<ui::Edit&>(Window());
  QWidget* widget = Widget();
  auto* plain = qobject_cast<QPlainTextEdit*>(widget);
  // The multiline style picks the widget's class, which cannot change in place, so the host makes
  // the control anew. A field inside another widget stays one line and is exempt.
  if (partOf_ == nullptr && (plain != nullptr) != edit.IsMultiline()) {
    Host().Remake(Window());  // ends this binder
    return;
  }
  Qt::Alignment alignment = edit.IsCentred() ? Qt::AlignHCenter : Qt::AlignLeft;
  ApplyReadOnlyLook(*widget, edit.IsReadOnly());
  if (partOf_ == nullptr) {
    widget->setFocusPolicy(FocusPolicy(edit.HasTabStop()));
  }
  if (plain != nullptr) {
    plain->setReadOnly(edit.IsReadOnly());
    QTextOption option = plain->document()->defaultTextOption();
    if (option.alignment() != alignment) {
      option.setAlignment(alignment);
      plain->document()->setDefaultTextOption(option);
    }
  } else if (auto* line = dynamic_cast<detail::LineEditWidget*>(widget)) {
    line->setReadOnly(edit.IsReadOnly());
    line->digitsOnly = edit.IsDigitsOnly();
    line->setAlignment(alignment | Qt::AlignVCenter);
    FitLimit(*line, edit, line->text().size());
  }
}

void EditBinder::ApplySelection() {
  if (feeding_) {
    return;
  }
  auto& edit = static_cast<ui::Edit&>(Window());
  bool multiline = edit.IsMultiline();
  const std::string& text = edit.Text();
  auto [low, high] = edit.GetSel();
  int caret = edit.Caret();
  // The model gives the range in order, and the caret tells its direction: for 2 to 5 with the
  // caret at 2 the anchor is 5.
  int anchor = caret == high ? low : high;
  int shownAnchor = DisplayPos(text, anchor, multiline);
  int shownCaret = DisplayPos(text, caret, multiline);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget())) {
    QTextCursor cursor = plain->textCursor();
    if (cursor.anchor() != shownAnchor || cursor.position() != shownCaret) {
      QSignalBlocker blocker(plain);
      // The first call moves anchor and caret together, the second only the caret; the order gives
      // the selection its direction.
      cursor.setPosition(shownAnchor);
      cursor.setPosition(shownCaret, QTextCursor::KeepAnchor);
      plain->setTextCursor(cursor);
    }
  } else if (auto* line = qobject_cast<QLineEdit*>(Widget())) {
    if (LineAnchor(*line) != shownAnchor || line->cursorPosition() != shownCaret) {
      QSignalBlocker blocker(line);
      if (shownAnchor == shownCaret) {
        line->setCursorPosition(shownCaret);
      } else {
        // The length is negative when the caret lies before the anchor: anchor 5 and caret 2
        // select 5, -3, which leaves the cursor at 2.
        line->setSelection(shownAnchor, shownCaret - shownAnchor);
      }
    }
  }
}

// Finds the changed stretch by cutting the common start and end off the old and new text. From
// "12.5" to "12.75" the prefix is 3 and the suffix 1, so from and to are both 3 and the piece is
// "7". A deletion gives an empty piece.
void EditBinder::OnEdited() {
  if (feeding_ || Widget() == nullptr) {
    return;
  }
  auto& edit = static_cast<ui::Edit&>(Window());
  bool multiline = edit.IsMultiline();
  QString shown;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget())) {
    shown = plain->toPlainText();
  } else {
    shown = static_cast<QLineEdit*>(Widget())->text();
  }
  // The widget changed one stretch of the text; the model gets that stretch
  // as one replacement, so untouched bytes stay exactly as they were.
  const std::string old = edit.Text();
  const QString before = ToDisplay(old, multiline);
  qsizetype prefix = 0;
  qsizetype limit = std::min(before.size(), shown.size());
  while (prefix < limit && before[prefix] == shown[prefix]) {
    ++prefix;
  }
  qsizetype suffix = 0;
  // The suffix may not run into the prefix. From "aa" to "aaa" the prefix takes 2 and leaves the
  // suffix nothing, so one "a" is inserted at 2; unbounded, the suffix would also be 2 and the
  // range would run backwards.
  while (suffix < limit - prefix &&
         before[before.size() - 1 - suffix] == shown[shown.size() - 1 - suffix]) {
    ++suffix;
  }
  int from = ModelPos(old, static_cast<int>(prefix), multiline);
  int to = ModelPos(old, static_cast<int>(before.size() - suffix), multiline);
  std::string piece = FromDisplay(shown.mid(prefix, shown.size() - suffix - prefix), multiline);

  // Taken before the model is called, since those calls may end this binder and its members with
  // it.
  std::weak_ptr<int> life = Life();
  BinderHost& host = Host();
  feeding_ = true;
  // If the host refuses the focus, the model keeps its text and ApplyText below puts that back
  // into the widget. Selecting the old stretch first makes Paste replace it.
  if (host.GiveModelFocus(edit) && before != shown && !life.expired()) {
    edit.SetSel(from, to);
    edit.Paste(piece);
  }
  if (life.expired()) {
    host.InputDone();
    return;
  }
  // Must be cleared first, as both calls below return at once while it is set.
  feeding_ = false;
  // Whatever the model made of it (a limit, a refusal) is what shows.
  ApplyText();
  ApplySelection();
  if (partOf_ != nullptr && edit.Parent() != nullptr) {
    if (ControlBinder* combo = host.BinderOf(*edit.Parent())) {
      combo->Apply(ui::Change::kSelection);
    }
  }
  host.InputDone();
}

void EditBinder::OnCaretMoved() {
  QWidget* widget = Widget();
  // Without the focus, a moved caret is not taken as the user's doing and the model's selection
  // stays.
  if (feeding_ || widget == nullptr || !widget->hasFocus()) {
    return;
  }
  auto& edit = static_cast<ui::Edit&>(Window());
  bool multiline = edit.IsMultiline();
  int anchor = 0;
  int caret = 0;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    QTextCursor cursor = plain->textCursor();
    anchor = cursor.anchor();
    caret = cursor.position();
  } else {
    auto* line = static_cast<QLineEdit*>(widget);
    caret = line->cursorPosition();
    anchor = LineAnchor(*line);
  }
  const std::string& text = edit.Text();
  int modelAnchor = ModelPos(text, anchor, multiline);
  int modelCaret = ModelPos(text, caret, multiline);
  auto [low, high] = edit.GetSel();
  int currentAnchor = edit.Caret() == high ? low : high;
  // Nothing to tell the model when it already has this anchor and caret, as when two signals
  // report one move.
  if (modelAnchor == currentAnchor && modelCaret == edit.Caret()) {
    return;
  }
  std::weak_ptr<int> life = Life();
  feeding_ = true;
  edit.SetSel(modelAnchor, modelCaret);
  // SetSel may have ended the binder, and then the flag is gone too.
  if (!life.expired()) {
    feeding_ = false;
  }
}

}  // namespace orn::qt
