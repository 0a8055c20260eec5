// The button binder: check boxes, radio buttons and push buttons, whose
// state only the model changes.
#include <QAbstractButton>
#include <QCheckBox>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "qt/binders.h"
#include "qt/mnemonics.h"
#include "qt/text_codec.h"
#include "qt/widgets.h"
#include "ui/controls.h"

namespace orn::qt {

QWidget* ButtonBinder::Create(QWidget* parent) {
  ui::Kind kind = Window().GetKind();
  QAbstractButton* widget = nullptr;
  if (kind == ui::Kind::kCheckBox) {
    widget = new detail::CheckBoxWidget(parent);
  } else if (kind == ui::Kind::kRadioButton) {
    auto* radio = new detail::RadioButtonWidget(parent);
    radio->setAutoExclusive(false);  // the model keeps the groups
    widget = radio;
  } else {
    auto* button = new QPushButton(parent);
    button->setAutoDefault(false);
    widget = button;
  }
  widget->setCheckable(kind != ui::Kind::kButton);
  QObject::connect(widget, &QAbstractButton::pressed, Context(), [this] { OnPressed(); });
  QObject::connect(widget, &QAbstractButton::clicked, Context(), [this] { OnClicked(); });
  QObject::connect(widget, &QAbstractButton::released, Context(), [this] { OnReleased(); });
  SetWidget(widget);
  return widget;
}

Qt::FocusPolicy ButtonBinder::FocusPolicy(bool tabStop) const {
  // A click gives the focus through the model, after the capture, so the
  // control left behind can see which button is being pressed.
  return tabStop ? Qt::TabFocus : Qt::NoFocus;
}

void ButtonBinder::SetMnemonic(int position) {
  mnemonic_ = position;
  ApplyText();
}

void ButtonBinder::ApplyText() {
  auto* button = static_cast<QAbstractButton*>(Widget());
  if (button == nullptr) {
    return;
  }
  button->setText(WithMnemonic(Window().Text(), mnemonic_));
}

void ButtonBinder::Apply(ui::Change what) {
  auto* button = static_cast<QAbstractButton*>(Widget());
  if (button == nullptr) {
    return;
  }
  ui::Kind kind = Window().GetKind();
  switch (what) {
    case ui::Change::kText:
      ApplyText();
      break;
    case ui::Change::kStyle:
      if (kind == ui::Kind::kCheckBox) {
        static_cast<QCheckBox*>(button)->setTristate(
            static_cast<ui::CheckBox&>(Window()).IsThreeState());
      } else if (kind == ui::Kind::kButton) {
        static_cast<QPushButton*>(button)->setDefault(
            static_cast<ui::Button&>(Window()).IsDefault());
      }
      break;
    case ui::Change::kCheck: {
      if (kind == ui::Kind::kButton) {
        break;
      }
      int check = static_cast<ui::CheckBox&>(Window()).GetCheck();
      QSignalBlocker blocker(button);
      if (kind == ui::Kind::kCheckBox) {
        static_cast<QCheckBox*>(button)->setCheckState(check == ui::kChecked ? Qt::Checked
                                                       : check == ui::kIndeterminate
                                                           ? Qt::PartiallyChecked
                                                           : Qt::Unchecked);
      } else {
        button->setChecked(check != ui::kUnchecked);
      }
      break;
    }
    case ui::Change::kCapture: {
      // The model's capture is the pressed look: a message box that took it
      // away also ends the press, so the release clicks nothing.
      bool down = Window().HasCapture();
      if (button->isDown() != down) {
        button->setDown(down);
      }
      break;
    }
    default:
      break;
  }
}

void ButtonBinder::Feed(bool down) {
  std::weak_ptr<int> life = Life();
  BinderHost& host = Host();
  if (Window().GetKind() == ui::Kind::kButton) {
    auto& button = static_cast<ui::Button&>(Window());
    if (down) {
      button.Press();
    } else {
      button.Release();
    }
  } else {
    auto& box = static_cast<ui::CheckBox&>(Window());
    if (down) {
      box.Press();
    } else {
      box.Release();
    }
  }
  if (!life.expired()) {
    if (!down) {
      Apply(ui::Change::kCheck);
    }
    Apply(ui::Change::kCapture);
  }
  host.InputDone();
}

void ButtonBinder::OnPressed() {
  Feed(true);
}

void ButtonBinder::OnClicked() {
  Feed(false);
}

void ButtonBinder::OnReleased() {
  // Released off the button: no click follows, and the press ends. A click
  // comes right after this signal, so look once it had its turn.
  QMetaObject::invokeMethod(
      Context(),
      [this] {
        if (Window().HasCapture()) {
          Window().ReleaseCapture();
        }
      },
      Qt::QueuedConnection);
}

}  // namespace orn::qt
