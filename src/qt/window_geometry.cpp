// Title widths and the places of dialogs and companion windows.
#include "qt/window_geometry.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

namespace orn::qt {

namespace {

// The frame's icon, its buttons and the gaps around the title: what window
// managers commonly draw beside it, generously.
constexpr int kFrameAllowance = 128;

QPoint Clamp(const QRect& screen, const QSize& frame, QPoint at) {
  at.setX(std::clamp(at.x(), screen.left(),
                     std::max(screen.left(), screen.right() + 1 - frame.width())));
  at.setY(std::clamp(at.y(), screen.top(),
                     std::max(screen.top(), screen.bottom() + 1 - frame.height())));
  return at;
}

// The middle of a rectangle (QRect::center is half a pixel up and left).
QPoint Middle(const QRect& rect) {
  return {rect.x() + rect.width() / 2, rect.y() + rect.height() / 2};
}

}  // namespace

bool OnWayland() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void HoldSize(QWidget& frame, const QSize& size) {
  if (OnWayland()) {
    frame.setMinimumSize(size);
    frame.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    frame.resize(size);
  } else {
    frame.setFixedSize(size);
  }
}

void HoldHeight(QWidget& frame, int height) {
  if (OnWayland()) {
    frame.setMinimumHeight(height);
    frame.resize(frame.width(), height);
  } else {
    frame.setFixedHeight(height);
  }
}

QPoint KeptOnScreen(const QRect& screen, const QRect& frame) {
  return screen.isValid() ? Clamp(screen, frame.size(), frame.topLeft()) : frame.topLeft();
}

int TitleWidth(const QWidget& window) {
  QFont font = window.font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + kFrameAllowance;
}

QPoint OwnedPlace(const QRect& screen, const QSize& frame, const QRect& owner) {
  QPoint at = Middle(owner) - QPoint(frame.width() / 2, frame.height() / 2);
  return screen.isValid() ? Clamp(screen, frame, at) : at;
}

QPoint CompanionPlace(const QRect& screen, const QSize& frame) {
  return Clamp(screen, frame, QPoint(screen.right() + 1 - frame.width(), screen.top()));
}

QPoint DialogPlace(const QRect& screen, const QSize& frame, const std::vector<QRect>& companions) {
  int left = screen.right() + 1;
  for (const QRect& companion : companions) {
    if (companion.intersects(screen)) {
      left = std::min(left, companion.left());
    }
  }
  QRect free(screen.left(), screen.top(), std::max(0, left - screen.left()), screen.height());
  if (free.width() >= frame.width()) {
    return Clamp(screen, frame, Middle(free) - QPoint(frame.width() / 2, frame.height() / 2));
  }
  // No room beside them: as far left as the screen allows, so the least of
  // them is covered.
  return Clamp(screen, frame, QPoint(screen.left(), Middle(screen).y() - frame.height() / 2));
}

}  // namespace orn::qt
