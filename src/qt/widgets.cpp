// The passive widgets' overrides.
#include "qt/widgets.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include "qt/window_geometry.h"

namespace orn::qt::detail {

void DialogWindow::closeEvent(QCloseEvent* event) {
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
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    widest = std::max(widest, metrics.horizontalAdvance(block.text()));
    ++lines;
  }
  const int margins = 2 * frameWidth() + 2 * static_cast<int>(document()->documentMargin()) + 4;
  // Room for the scroll bar too, should a later text need it.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int width =
      std::clamp(widest + margins + bar + metrics.averageCharWidth(), kNarrowest, kWidest);
  const int height =
      (std::clamp(lines, kFewestLines, kMostLines) + 1) * metrics.lineSpacing() + margins;
  return {width, height};
}

void LineEditWidget::keyPressEvent(QKeyEvent* event) {
  if (digitsOnly) {
    const QString text = event->text();
    bool printable = !text.isEmpty() && text.at(0).isPrint();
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

}  // namespace orn::qt::detail
