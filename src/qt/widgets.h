// The widgets the view builds: Qt's standard ones with the few overrides
// that keep them passive, since the model decides check states, closing and
// which typed keys an edit takes.
#pragma once

#include <functional>
#include <vector>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QWidget>

namespace orn::qt::detail {

// A top-level window of a dialog or sheet. Closing from the frame only asks
// the model; the window goes when the model destroys it. A window given no
// minimise box does not stay minimised (some window managers offer it
// anyway, and a minimised dialog without a task bar has no way back), none
// stays maximised, and on Wayland none stays minimised.
class DialogWindow final : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void()> onClose;
  bool canMinimise = false;
  // A sheet is a frame window, every other top level a dialog, for
  // assistive technology as for the window manager.
  bool isSheet = false;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
};

// Check boxes and radio buttons never change their own state: a click is
// reported, and the model's state comes back.
class CheckBoxWidget final : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {}
};

class RadioButtonWidget final : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  void nextCheckState() override {}
};

// A single-line edit that drops typed characters other than digits when told
// to; digits-only filters typing only, so pasted text passes.
class LineEditWidget final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  bool digitsOnly = false;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A multi-line edit that asks for the room its text takes: its widest line
// (within bounds) and a few lines at least, so a message area neither cuts
// its lines short nor stands half empty.
// A list box that asks for the height of a few lines rather than Qt's 192
// pixels: the pages' message lists take what room their layout leaves, and
// a page asking for less keeps the sheet within a small screen.
class ListWidget final : public QListWidget {
 public:
  using QListWidget::QListWidget;
  QSize sizeHint() const override;
};

// Draws a list's lines with fixed tab stops, so "Name:<tabs>value" lines
// (a burn record's, the hub block's dump) read as a table: the first stop
// past the longest of those names, then one every eight average
// characters; a run of tabs goes to the next stop, as one tab does.
class TabStopDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static int FirstStop(const QFontMetrics& metrics) { return 28 * metrics.averageCharWidth(); }
  static int TabStop(const QFontMetrics& metrics) { return 8 * metrics.averageCharWidth(); }
  // Where each tab-separated part of a line starts, from the line's start;
  // the last entry is where the line ends.
  static std::vector<int> PartStarts(const QString& text, const QFontMetrics& metrics);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class PlainEditWidget final : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  QSize sizeHint() const override;
};

// Static text that reports the mouse in its own coordinates. A double click
// is one press and one double click, as the classic toolkit reports it.
class StaticWidget final : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void(int x, int y)> onPress;
  std::function<void(int x, int y)> onDoubleClick;
  std::function<void(int x, int y)> onMove;
  std::function<void()> onLeave;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

// The scroll area around a sheet's pages: as large as the pages want to be,
// and no larger than it is given, so a screen too small for the pages lets
// them scroll while the sheet's own buttons stay in sight.
class PageScroll final : public QScrollArea {
 public:
  explicit PageScroll(QWidget* parent);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  // The pages' new layout is news to the window around them too.
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Gives a group box the compact look: what it holds starts just inside its
// frame, not a title's height further down (the title stands above the frame).
void MakeCompact(QGroupBox& box);

}  // namespace orn::qt::detail
