// The passive widgets' overrides.
#include "qt/widgets.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionComplex>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include "qt/window_geometry.h"

namespace orn::qt::detail {

void DialogWindow::closeEvent(QCloseEvent* event) {
  // Refused before the handler runs, so nothing here touches the event or the window after the
  // handler returns.
  event->ignore();
  if (onClose) {
    // A copy: the handler may end the dialog and with it this window's state.
    std::function<void()> handler = onClose;
    handler();
  }
}

void DialogWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) {
    return;
  }
  Qt::WindowStates refused = Qt::WindowMaximized | Qt::WindowFullScreen;
  // A Wayland client cannot bring a minimised window back, and a compositor
  // without a task bar (weston) has no way back either: there no window
  // stays minimised, the sheet included.
  const bool wayland = OnWayland();
  if (!canMinimise || wayland) {
    refused |= Qt::WindowMinimized;
  }
  if ((windowState() & refused) != 0) {
    // Not inside the window system's own change.
    QPointer<DialogWindow> self(this);
    QTimer::singleShot(0, this, [self, refused, wayland] {
      if (self == nullptr || (self->windowState() & refused) == 0) {
        return;
      }
      const bool minimised = self->windowState().testFlag(Qt::WindowMinimized);
      self->setWindowState(self->windowState() & ~refused);
      if (wayland && minimised) {
        // Hidden and shown again, the window is mapped afresh: the one way
        // a Wayland client has to undo a minimise.
        self->hide();
      }
      self->show();
      self->raise();
      self->activateWindow();
    });
  }
}

QSize ListWidget::sizeHint() const {
  constexpr int kLines = 6;
  const int height = kLines * QFontMetrics(font()).lineSpacing() + 2 * frameWidth() + 4;
  return {QListWidget::sizeHint().width(), height};
}

QSize PlainEditWidget::sizeHint() const {
  constexpr int kNarrowest = 200;
  constexpr int kWidest = 520;
  constexpr int kFewestLines = 3;
  constexpr int kMostLines = 10;
  QFontMetrics metrics(font());
  int widest = 0;
  int lines = 0;
  // A block is a line as the text has it, before wrapping, so the widest one tells the width at
  // which nothing wraps.
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    widest = std::max(widest, metrics.horizontalAdvance(block.text()));
    ++lines;
  }
  const int margins = 2 * frameWidth() + 2 * static_cast<int>(document()->documentMargin()) + 4;
  // Room for the scroll bar too, should a later text need it.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int width =
      std::clamp(widest + margins + bar + metrics.averageCharWidth(), kNarrowest, kWidest);
  // One line more than the clamped count: 1 line of text asks for 4, 5 ask for 6, and 50 ask for
  // 11. Beyond that the text scrolls.
  const int height =
      (std::clamp(lines, kFewestLines, kMostLines) + 1) * metrics.lineSpacing() + margins;
  return {width, height};
}

void LineEditWidget::keyPressEvent(QKeyEvent* event) {
  if (digitsOnly) {
    const QString text = event->text();
    // Keys such as the arrows or Backspace carry no text or a control character, so they pass on
    // and editing still works.
    bool printable = !text.isEmpty() && text.at(0).isPrint();
    // Chords with Control or Alt go to the line edit, which keeps shortcuts such as copy and paste
    // working.
    bool chord = event->modifiers().testFlag(Qt::ControlModifier) ||
                 event->modifiers().testFlag(Qt::AltModifier);
    if (printable && !chord) {
      for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
          event->accept();  // swallowed: a digits-only edit ignores the key
          return;
        }
      }
    }
  }
  QLineEdit::keyPressEvent(event);
}

// The callback hears of the press first and the label handles it afterwards, so a callback must
// not delete this widget on the spot; a deferred delete is fine. The same holds for moves and
// leaving.
void StaticWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onPress) {
    QPoint at = event->position().toPoint();
    onPress(at.x(), at.y());
  }
  QLabel::mousePressEvent(event);
}

void StaticWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onDoubleClick) {
    QPoint at = event->position().toPoint();
    onDoubleClick(at.x(), at.y());
  }
  // Not to the base class: it would hand the event on as one more press.
  event->accept();
}

// With no button down, moves arrive only while mouse tracking is on, which StaticBinder::Create
// sets.
void StaticWidget::mouseMoveEvent(QMouseEvent* event) {
  if (onMove) {
    QPoint at = event->position().toPoint();
    onMove(at.x(), at.y());
  }
  QLabel::mouseMoveEvent(event);
}

void StaticWidget::leaveEvent(QEvent* event) {
  if (onLeave) {
    onLeave();
  }
  QLabel::leaveEvent(event);
}

void TabStopDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  if (!item.text.contains(QLatin1Char('\t'))) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The row without its text, then the text with its tab stops.
  const QString text = item.text;
  item.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
  const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget)
                         .adjusted(style->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1, 0, 0, 0);
  painter->save();
  painter->setFont(item.font);
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  const QStringList parts = text.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
  const std::vector<int> starts = PartStarts(text, QFontMetrics(item.font));
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QRect at = room.adjusted(starts[static_cast<size_t>(i)], 0, 0, 0);
    painter->drawText(at, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts[i]);
  }
  painter->restore();
}

std::vector<int> TabStopDelegate::PartStarts(const QString& text, const QFontMetrics& metrics) {
  const int first = FirstStop(metrics);
  const int stop = TabStop(metrics);
  const int gap = metrics.averageCharWidth();
  std::vector<int> starts{0};
  int x = 0;
  const QStringList parts = text.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    x += metrics.horizontalAdvance(parts[i]);
    if (i + 1 < parts.size()) {
      // The next stop with a character's room before it.
      x = x + gap <= first ? first : first + ((x + gap - first) / stop + 1) * stop;
    }
    starts.push_back(x);
  }
  return starts;
}

QSize TabStopDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  const QString text = index.data(Qt::DisplayRole).toString();
  if (!text.contains(QLatin1Char('\t'))) {
    return size;
  }
  // As wide as the text with its tabs expanded.
  const QFontMetrics metrics(option.font);
  size.setWidth(
      std::max(size.width(), PartStarts(text, metrics).back() + 2 * metrics.averageCharWidth()));
  return size;
}

PageScroll::PageScroll(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
}

QSize PageScroll::sizeHint() const {
  const QWidget* pages = widget();
  if (pages == nullptr) {
    return QScrollArea::sizeHint();
  }
  // The pages at the least size that shows all of them, as a window of
  // fixed size shows its contents.
  return pages->minimumSizeHint() + QSize(2 * frameWidth(), 2 * frameWidth());
}

bool PageScroll::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && event->type() == QEvent::LayoutRequest) {
    updateGeometry();
  }
  return QScrollArea::eventFilter(watched, event);
}

QSize PageScroll::minimumSizeHint() const {
  // Room for a scroll bar each way and a little of the pages.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  return {8 * bar, 6 * bar};
}

namespace {

// The application's style, except that a group box's contents begin at its
// frame.
class CompactGroupStyle final : public QProxyStyle {
 public:
  CompactGroupStyle() : QProxyStyle(QApplication::style()->name()) {}
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override {
    if (control == CC_GroupBox && part == SC_GroupBoxContents) {
      const QRect title = QProxyStyle::subControlRect(control, option, SC_GroupBoxLabel, widget);
      const QRect contents = QProxyStyle::subControlRect(control, option, part, widget);
      const int top =
          std::min(contents.top(), title.isValid() ? title.bottom() + 1 : contents.top());
      return QRect(contents.left(), top, contents.width(), contents.bottom() - top + 1);
    }
    return QProxyStyle::subControlRect(control, option, part, widget);
  }
};

}  // namespace

void MakeCompact(QGroupBox& box) {
  static QPointer<QStyle> style;
  if (style == nullptr) {
    style = new CompactGroupStyle();
    style->setParent(qApp);
  }
  box.setStyle(style);
}

}  // namespace orn::qt::detail
