// A message box raised while the first dialog of the program is being made
// (the driver refused at start-up): it must be answerable, with the dialog
// kept off the screen until it is answered.
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/prompter.h"
#include "qt/qt_prompter.h"
#include "qt_harness.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/prompts.h"

namespace orn::qt {
namespace {

constexpr const char* kRefusal = "The driver refused the open.";

// The chooser's shape at start-up: its first sensing meets a refusing driver
// and says so before the dialog has ever been shown.
class RefusedAtStart : public ui::Dialog {
 public:
  explicit RefusedAtStart(bool endsAfterTheBox)
      : ui::Dialog("Choose Device"), endsAfterTheBox_(endsAfterTheBox) {
    SetLayout(ui::Column{message, ok});
  }
  ui::Edit message{this, ui::ReadOnly};
  ui::Button ok{this, ui::FixedId{ui::kIdOk}, ui::Caption{"OK"}};

 protected:
  bool OnInitDialog() override {
    ui::MessageBox(kRefusal);
    if (endsAfterTheBox_) {
      EndDialog(ui::kIdCancel);  // the close request of the driver channel
    }
    return true;
  }

 private:
  bool endsAfterTheBox_;
};

class StartupBoxTest : public ::testing::TestWithParam<bool> {
 protected:
  StartupBoxTest() { platform::SetPrompter(&prompter); }
  ~StartupBoxTest() override { platform::SetPrompter(nullptr); }

  // Once the box is up: notes whether the dialog shows with it, then clicks
  // OK as a user would, through the window system, where a window blocked
  // by another modal one takes no click. A box still open after a few
  // seconds is closed from here, so that a fault fails the test instead of
  // hanging it.
  void AnswerTheBoxAsAUser(const ui::Dialog& dialog) {
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [this, &dialog] {
      QMessageBox* box = OpenBox();
      if (box == nullptr || !box->isVisible() || clicked) {
        return;
      }
      clicked = true;
      QWidget* frame = ui.view.WidgetFor(dialog);
      dialogShownWithTheBox = frame != nullptr && frame->window()->isVisible();
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      ASSERT_NE(ok, nullptr);
      QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        ok->mapTo(box, ok->rect().center()));
    });
    poll.start();
    QTimer::singleShot(3000, [this] {
      if (QMessageBox* box = OpenBox()) {
        stuck = true;
        box->done(QMessageBox::Ok);
      }
    });
  }

  static QMessageBox* OpenBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
        return box;
      }
    }
    return nullptr;
  }

  testing::QtHarness ui;
  QtPrompter prompter;
  QTimer poll;
  bool clicked = false;
  bool dialogShownWithTheBox = false;
  bool stuck = false;
};

TEST_P(StartupBoxTest, TheBoxTakesTheUsersClickAndTheDialogStaysAwayUntilItIsAnswered) {
  const bool endsAfterTheBox = GetParam();
  RefusedAtStart dialog(endsAfterTheBox);
  AnswerTheBoxAsAUser(dialog);
  if (!endsAfterTheBox) {
    ui.dispatcher.ExpectModal([](ui::Dialog& running) { running.EndDialog(ui::kIdOk); });
  }
  const int result = dialog.DoModal();
  poll.stop();
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(stuck) << "the box took no click: something blocked it";
  EXPECT_FALSE(dialogShownWithTheBox);
  EXPECT_EQ(result, endsAfterTheBox ? ui::kIdCancel : ui::kIdOk);
}

INSTANTIATE_TEST_SUITE_P(FirstDialog, StartupBoxTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                           return row.param ? std::string("EndsAfterTheBox")
                                            : std::string("RunsAfterTheBox");
                         });

}  // namespace
}  // namespace orn::qt
