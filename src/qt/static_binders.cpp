// The binders of what only shows: static text (help labels included), the
// picture, the group box and a plain window.
#include <algorithm>

#include <QCursor>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>

#include "qt/binders.h"
#include "qt/text_codec.h"
#include "qt/widgets.h"
#include "ui/controls.h"
#include "ui/dispatcher.h"
#include "ui/picture.h"

namespace orn::qt {

namespace {

QColor ToColour(ui::Rgb rgb) {
  return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QPixmap ToPixmap(const ui::Picture& picture) {
  const ui::Image& image = picture.GetImage();
  if (image.IsEmpty()) {
    return {};
  }
  QImage shown(image.width, image.height, QImage::Format_ARGB32);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      std::optional<ui::Rgb> pixel = picture.DrawnAt(x, y);
      shown.setPixel(x, y, pixel.has_value() ? (0xFF000000u | *pixel) : 0u);
    }
  }
  return QPixmap::fromImage(shown);
}

}  // namespace

// --- Static text -----------------------------------------------------------------------

bool WrapsText(const ui::Window& label) {
  const std::string& text = label.Text();
  const size_t end = text.find_last_not_of(' ');
  if (end != std::string::npos && text[end] == ':') {
    return false;
  }
  if (const ui::Window* parent = label.Parent(); parent != nullptr) {
    for (const ui::Window* sibling : parent->Children()) {
      if (sibling->LabelWindow() == &label) {
        return false;
      }
    }
  }
  return true;
}

QWidget* StaticBinder::Create(QWidget* parent) {
  auto* widget = new detail::StaticWidget(parent);
  widget->setTextFormat(Qt::PlainText);
  // As a classic static control, a text longer than its room goes on to
  // the next line; it never widens its window. A window not shown yet takes
  // its width from the texts on one line first (the view wraps them then).
  // Labels read on one line always.
  widget->setWordWrap(parent != nullptr && parent->window()->isVisible() && WrapsText(Window()));
  widget->setMouseTracking(true);
  // The widget may outlive its binder a little (it is deleted later): each
  // callback looks whether the binder, and with it the label, still lives.
  auto* label = static_cast<ui::Static*>(&Window());
  BinderHost* host = &Host();
  std::weak_ptr<int> life = Life();
  widget->onPress = [life, label, host](int x, int y) {
    if (!life.expired()) {
      label->Click(x, y);
      host->InputDone();
    }
  };
  // The first click of the pair came as a press already.
  widget->onDoubleClick = [life, label, host](int x, int y) {
    if (!life.expired()) {
      label->SecondClick(x, y);
      host->InputDone();
    }
  };
  widget->onMove = [life, label](int x, int y) {
    if (!life.expired()) {
      label->MouseMove(x, y);
    }
  };
  // Qt reports no moves outside a widget while no button is down; a label
  // that holds the capture (a lit help label) hears of the leaving as a move
  // outside itself.
  widget->onLeave = [life, label] {
    if (!life.expired() && label->HasCapture()) {
      label->MouseMove(-1, -1);
    }
  };
  SetWidget(widget);
  return widget;
}

void StaticBinder::Apply(ui::Change what) {
  auto* widget = static_cast<QLabel*>(Widget());
  if (widget == nullptr) {
    return;
  }
  if (what == ui::Change::kText) {
    widget->setText(ToDisplay(Window().Text(), true));
  } else if (what == ui::Change::kStyle || what == ui::Change::kRepaint) {
    ApplyLook();
    widget->update();
  }
}

void StaticBinder::ApplyLook() {
  auto& label = static_cast<ui::Static&>(Window());
  QWidget* widget = Widget();
  const ui::LabelLook& look = label.Look();
  QPalette palette =
      widget->parentWidget() != nullptr ? widget->parentWidget()->palette() : QPalette();
  if (look.text.has_value()) {
    palette.setColor(QPalette::WindowText, ToColour(*look.text));
  }
  if (look.background.has_value()) {
    palette.setColor(QPalette::Window, ToColour(*look.background));
  }
  widget->setAutoFillBackground(look.background.has_value());
  widget->setPalette(palette);
  int reserved = 0;
  QFontMetrics metrics = widget->fontMetrics();
  for (const std::string& text : label.ReservedTexts()) {
    QString shown = ToDisplay(text, true);
    // Wrapping measures by bounding boxes, a little wider than the advance;
    // a character's width more keeps the line whole.
    reserved =
        std::max({reserved, metrics.horizontalAdvance(shown), metrics.boundingRect(shown).width()});
  }
  if (reserved > 0) {
    reserved += metrics.averageCharWidth();
  }
  if (auto* text = qobject_cast<QLabel*>(widget); text != nullptr && reserved > 0) {
    text->setMinimumWidth(reserved + 2 * text->margin() + 2 * text->frameWidth() + 2);
  }
  if (label.Pointer() == ui::PointerShape::kHelp) {
    widget->setCursor(Qt::WhatsThisCursor);
  } else {
    widget->unsetCursor();
  }
}

// --- Picture -------------------------------------------------------------------------------

QWidget* PictureBinder::Create(QWidget* parent) {
  auto* widget = new QLabel(parent);
  // What is transparent shows the dialog behind.
  widget->setAttribute(Qt::WA_TranslucentBackground);
  widget->setAutoFillBackground(false);
  SetWidget(widget);
  return widget;
}

void PictureBinder::Apply(ui::Change what) {
  auto* widget = static_cast<QLabel*>(Widget());
  if (widget == nullptr || what != ui::Change::kStyle) {
    return;
  }
  auto& picture = static_cast<ui::Picture&>(Window());
  widget->setPixmap(ToPixmap(picture));
  // The image keeps its own size: it is a bitmap, not a scalable drawing.
  widget->setFixedSize(picture.GetImage().width, picture.GetImage().height);
}

// --- Group box and plain windows ---------------------------------------------------------

QWidget* GroupBoxBinder::Create(QWidget* parent) {
  auto* widget = new QGroupBox(parent);
  detail::MakeCompact(*widget);
  SetWidget(widget);
  return widget;
}

void GroupBoxBinder::Apply(ui::Change what) {
  if (Widget() != nullptr && what == ui::Change::kText) {
    static_cast<QGroupBox*>(Widget())->setTitle(ToDisplay(Window().Text(), true));
  }
}

QWidget* PlainBinder::Create(QWidget* parent) {
  auto* widget = new QWidget(parent);
  SetWidget(widget);
  return widget;
}

}  // namespace orn::qt
