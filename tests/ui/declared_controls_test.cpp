// Controls declared with their properties and behaviour: identifiers given
// out by the parent, handlers kept on the control and run by its dialog,
// labels that travel with their control into the layout, and when a dialog
// becomes visible.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/controls.h"
#include "ui/dispatcher.h"
#include "ui/layout.h"
#include "ui/property_sheet.h"
#include "ui/ui_test_support.h"

namespace orn::ui {
namespace {

// Builds dialogs whose controls take their properties and handlers as constructor arguments, then
// checks what the parent, the layout and the view make of them. SettingsPage is the shared
// example: its handlers append to one vector, so a test drives a control or sends a command and
// compares what was heard, order included. The later dialogs act inside OnInitDialog or on a timer
// and are run through DoModal. Prompter answers and the body of a modal run have to be queued
// before DoModal, and a view that lives on a test's stack is detached before the test returns.
class DeclaredControlsTest : public ::testing::Test {
 protected:
  testing::Harness ui{test::AddFailure()};
};

// A small page written the declared way: every control named once here and
// once in the layout.
class SettingsPage : public Dialog {
 public:
  SettingsPage() : Dialog("Settings") {
    // Members are constructed before this body runs, so the layout refers to finished controls
    // although they are declared further down.
    SetLayout(Column{Form{name, br, speed}, wake, Row{Stretch{}, apply, ok}});
  }
  // Declared ahead of the controls, so it is constructed before them and destroyed after them;
  // their handlers push into it through the captured page.
  std::vector<std::string> heard;

  Edit name{this, Label{"Name:"}, MaxChars{8}, OnFocusLost{[this] { heard.push_back("left"); }},
            OnChange{[this] { heard.push_back("typed"); }}};
  // The handler reads the text when it runs, not when it is declared. Sorting turns the items into
  // "10", "100", so index 1 is "100".
  ComboBox speed{this, Label{"Speed:"}, ListItems{"100", "10"}, Sorted,
                 OnSelect{[this] { heard.push_back("picked " + speed.GetWindowText()); }}};
  CheckBox wake{this, Caption{"Wake"}, OnClick{[this] { heard.push_back("wake"); }}};
  Button apply{this, Caption{"Apply"}, OnClick{[this] { heard.push_back("apply"); }}};
  Button ok{this, FixedId{kIdOk}, Caption{"OK"}, DefaultPush};
};

TEST_F(DeclaredControlsTest, ControlsWithoutAFixedIdentifierGetDistinctOnesAndFixedOnesStay) {
  SettingsPage page;
  std::vector<int> ids;
  for (Window* child : page.Children()) {
    // If two children shared an identifier, the lookup could return just one of them and the
    // comparison would fail for the other.
    EXPECT_EQ(page.Child(child->Id()), child) << "identifier " << child->Id() << " is shared";
    ids.push_back(child->Id());
  }
  EXPECT_EQ(ids.size(), 7u) << "two labels and five controls";
  EXPECT_EQ(page.ok.Id(), kIdOk);
  EXPECT_GE(page.name.Id(), kFirstAutoId);
  // A control made later with a fixed identifier below the range meets no
  // automatic one; a later automatic one skips what is taken.
  Edit& late = page.Add<Edit>(kAutoId);
  EXPECT_EQ(page.Child(late.Id()), &late);
  // Without a parent there is nobody to give out an identifier, so it stays 0.
  Edit orphan{nullptr};
  EXPECT_EQ(orphan.Id(), 0);
}

TEST_F(DeclaredControlsTest, PropertiesTakeEffectAsTheClassicArgumentsDid) {
  SettingsPage page;
  EXPECT_EQ(page.name.LimitText(), 8);
  // The order is that of strings, not numbers: "10" is a prefix of "100" and so sorts first.
  EXPECT_EQ(page.speed.Items(), (std::vector<std::string>{"10", "100"})) << "sorted";
  EXPECT_FALSE(page.speed.HasEditPart());
  EXPECT_TRUE(page.ok.IsDefault());
  EXPECT_EQ(page.wake.Text(), "Wake");
  EXPECT_TRUE(page.wake.IsAutomatic());

  // Declared before its controls, so it is still alive when they are destroyed in reverse order.
  Dialog other;
  Edit area{&other, Caption{"first"}, ReadOnly, Multiline, Hidden};
  ComboBox increment{&other, WithEditPart, Disabled};
  RadioButton indicator{&other, Caption{"Connected"}, Manual, StartsGroup};
  CheckBox triple{&other, ThreeState};
  Edit digits{&other, DigitsOnly};
  EXPECT_EQ(area.Text(), "first");
  EXPECT_TRUE(area.IsReadOnly());
  EXPECT_TRUE(area.IsMultiline());
  EXPECT_FALSE(area.IsVisible());
  EXPECT_TRUE(increment.HasEditPart());
  EXPECT_FALSE(increment.IsEnabled());
  EXPECT_FALSE(indicator.IsAutomatic());
  EXPECT_TRUE(indicator.IsGroupStart());
  EXPECT_TRUE(triple.IsThreeState());
  EXPECT_TRUE(digits.IsDigitsOnly());
}

TEST_F(DeclaredControlsTest, AnEditsFirstTextRaisesNoChange) {
  std::vector<std::string> heard;
  Dialog dialog;
  dialog.OnCommandFrom(kAutoId, Notify::kEditChange, [&] { heard.push_back("by id"); });
  Edit edit{&dialog, Caption{"start"}, OnChange{[&] { heard.push_back("own"); }}};
  EXPECT_TRUE(heard.empty());
  // Text set from code after construction does count as a change, even though the dialog was never
  // created.
  edit.SetText("later");
  EXPECT_EQ(heard, (std::vector<std::string>{"own"}));
}

TEST_F(DeclaredControlsTest, TheDialogRunsTheControlsOwnHandlersForWhatTheUserDoes) {
  SettingsPage page;
  page.Create();
  // Each typed character is a change of its own, hence two "typed" entries for "ab".
  page.name.Type("ab");
  // Moving the focus away is what raises "left"; no later step adds a second one.
  page.MoveFocusTo(page.apply);
  page.speed.Choose(1);
  page.wake.Click();
  page.apply.Click();
  EXPECT_EQ(page.heard,
            (std::vector<std::string>{"typed", "typed", "left", "picked 100", "wake", "apply"}));
  EXPECT_TRUE(page.wake.IsChecked()) << "an automatic box still toggles itself";
}

TEST_F(DeclaredControlsTest, ACommandSentToTheDialogByIdentifierReachesTheControlsHandler) {
  // What a page does to check the focused control as if the user had left it.
  SettingsPage page;
  // The page was never created and the edit never left by a user: identifier and notification code
  // alone select the handler.
  page.SendCommand(page.name.Id(), Notify::kEditKillFocus);
  page.SendCommand(page.name.Id(), Notify::kComboKillFocus);  // the wrong code reaches nothing
  EXPECT_EQ(page.heard, (std::vector<std::string>{"left"}));
}

TEST_F(DeclaredControlsTest, AControlHandlerRunsBeforeOneByIdAndEitherTakesTheOkDefaultsPlace) {
  std::vector<std::string> heard;
  Dialog dialog;
  Button ok{&dialog, FixedId{kIdOk}, OnClick{[&] { heard.push_back("own"); }}};
  // Has no handler of its own, so its click shows that one registered by identifier also runs
  // alone.
  Button other{&dialog, FixedId{40}};
  dialog.OnCommandFrom(kIdOk, Notify::kButtonClicked, [&] { heard.push_back("by id"); });
  dialog.OnCommandFrom(40, Notify::kButtonClicked, [&] { heard.push_back("other by id"); });
  dialog.Create();
  ok.Click();
  other.Click();
  EXPECT_EQ(heard, (std::vector<std::string>{"own", "by id", "other by id"}));
  EXPECT_FALSE(dialog.HasEnded()) << "the OK default did not run";
}

TEST_F(DeclaredControlsTest, HandlersRunInOrderAndAKeyedOneIsReplacedNotDoubled) {
  std::vector<std::string> heard;
  Dialog dialog;
  Button button{&dialog, OnClick{[&] { heard.push_back("declared"); }}};
  // Only the address serves as the key; the value is not used. Binding again under the same
  // address replaces the earlier handler, while the declared one, bound without this key, is
  // untouched.
  int key = 0;
  button.OnNotify(
      Notify::kButtonClicked, [&] { heard.push_back("bound 1"); }, &key);
  button.OnNotify(
      Notify::kButtonClicked, [&] { heard.push_back("bound 2"); }, &key);
  dialog.Create();
  button.Click();
  EXPECT_EQ(heard, (std::vector<std::string>{"declared", "bound 2"}));
  // The result tells whether anything was removed: true the first time, false once the key has no
  // handlers left.
  EXPECT_TRUE(button.RemoveNotifyHandlers(&key));
  EXPECT_FALSE(button.RemoveNotifyHandlers(&key));
  heard.clear();
  button.Click();
  EXPECT_EQ(heard, (std::vector<std::string>{"declared"}));
}

TEST_F(DeclaredControlsTest, AHandlerThatEndsItsControlLetsTheOthersRun) {
  std::vector<std::string> heard;
  Dialog dialog;
  // Held by pointer so that a handler can destroy the button while its own notification is still
  // being delivered.
  auto button = std::make_unique<Button>(&dialog, Caption{"Go"});
  const int id = button->Id();
  button->OnNotify(Notify::kButtonClicked, [&] {
    heard.push_back("first");
    // From here on the control is gone, so delivery may not depend on the button or on a handler
    // list stored in it; otherwise "second" would be lost.
    button.reset();
  });
  button->OnNotify(Notify::kButtonClicked, [&] { heard.push_back("second"); });
  // Sent through the dialog, so the test itself is not inside a call on the button when that is
  // destroyed.
  dialog.SendCommand(id, Notify::kButtonClicked);
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
}

TEST_F(DeclaredControlsTest, ALabelComesBeforeItsControlAndShowsAndHidesWithIt) {
  SettingsPage page;
  Window* label = page.name.LabelWindow();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetKind(), Kind::kStatic);
  EXPECT_EQ(label->Text(), "Name:");
  EXPECT_EQ(label->Parent(), &page);
  EXPECT_EQ(page.Children()[0], label);
  EXPECT_EQ(page.Children()[1], &page.name);
  EXPECT_EQ(page.wake.LabelWindow(), nullptr);
  page.name.Show(false);
  EXPECT_FALSE(label->IsVisible());
  page.name.Show(true);
  EXPECT_TRUE(label->IsVisible());
  // The text changes in place: the label window stays the same, so pointers to it and its place
  // among the children remain valid.
  page.name.SetLabelText("Renamed:");
  EXPECT_EQ(page.name.LabelWindow(), label);
  EXPECT_EQ(label->Text(), "Renamed:");

  Dialog other;
  // Already a child of the new parent, which shows that the moved pair is appended behind existing
  // children, label first.
  Button first{&other};
  page.name.SetParent(&other);
  EXPECT_EQ(label->Parent(), &other) << "the label moves with its control";
  EXPECT_EQ(other.Children(), (std::vector<Window*>{&first, label, &page.name}));
  EXPECT_EQ(page.Child(label->Id()), nullptr);
}

TEST_F(DeclaredControlsTest, AOneLineLabelKeepsTheRoomForItsTextAndAPlainOneDoesNot) {
  Dialog page("Page");
  Edit plain{&page, Label{"Plain:"}};
  Edit kept{&page, OneLineLabel{"Kept on one line:"}};
  ComboBox list{&page, OneLineLabel{"Listed:"}};
  // The cast needs a label to exist and to be a Static; all three controls below are declared with
  // one.
  const auto reserved = [](Window& control) {
    return static_cast<Static*>(control.LabelWindow())->ReservedTexts();
  };
  EXPECT_TRUE(reserved(plain).empty());
  EXPECT_EQ(kept.LabelWindow()->Text(), "Kept on one line:");
  EXPECT_EQ(reserved(kept), std::vector<std::string>{"Kept on one line:"});
  EXPECT_EQ(reserved(list), std::vector<std::string>{"Listed:"});
}

TEST_F(DeclaredControlsTest, ALabelledControlIsItsLabelAndItselfInALayoutAndARowAlone) {
  SettingsPage page;
  // Automatic identifiers are read from the controls rather than written out, so the expectation
  // does not depend on the numbers given. The edit is empty and therefore has no quoted text after
  // its number.
  const std::string name = "Static#" + std::to_string(page.name.LabelWindow()->Id()) +
                           "\"Name:\" Edit#" + std::to_string(page.name.Id());
  const std::string speed = "Static#" + std::to_string(page.speed.LabelWindow()->Id()) +
                            "\"Speed:\" ComboBox#" + std::to_string(page.speed.Id());
  ASSERT_TRUE(page.Layout().has_value());
  // The layout was given only the controls, yet each label appears in front of its own. The tilde
  // is the Stretch, and Button#1 is ok with its fixed identifier.
  EXPECT_EQ(page.Layout()->Describe(),
            "Column(Form(" + name + " br " + speed + ") CheckBox#" +
                std::to_string(page.wake.Id()) + "\"Wake\" Row(~ Button#" +
                std::to_string(page.apply.Id()) + "\"Apply\" Button#1\"OK\"))");
  // Inside the Form the pair stands bare, since the Form arranges it; taken alone it gets a Row of
  // its own to hold both windows.
  EXPECT_EQ(LayoutItem(page.name).Describe(), "Row(" + name + ")");
  EXPECT_NE(page.Layout()->Find(*page.name.LabelWindow()), nullptr);
}

// A view that records when windows become visible.
class VisibilityLog final : public View {
 public:
  void Changed(Window& window, Change what) override {
    // The change alone does not say which way visibility went, so the window is asked and hiding
    // is left out.
    if (what == Change::kVisible && window.IsVisible()) {
      shown.push_back(window.Text());
    }
  }
  std::vector<std::string> shown;
};

class AskingDialog : public Dialog {
 public:
  explicit AskingDialog(bool endAtOnce) : Dialog("Asking"), endAtOnce_(endAtOnce) {}
  // Starts as true so that the test also fails if OnInitDialog never runs.
  bool visibleWhileAsking = true;

 protected:
  bool OnInitDialog() override {
    visibleWhileAsking = IsVisible();
    MessageBox("Driver refused");
    if (endAtOnce_) {
      EndDialog(kIdCancel);
    }
    return true;
  }

 private:
  bool endAtOnce_;
};

TEST_F(DeclaredControlsTest, ADialogShowsOnlyOnceItsInitialisationIsOver) {
  VisibilityLog log;
  ui.dispatcher.SetView(&log);
  ui.prompter.Expect("Driver refused", platform::Answer::kOk);
  AskingDialog dialog(false);
  // The body runs inside DoModal in place of a user, and its EndDialog supplies the result that
  // DoModal returns.
  ui.dispatcher.ExpectModal([&](Dialog& running) {
    EXPECT_TRUE(running.IsVisible());
    running.EndDialog(kIdOk);
  });
  EXPECT_EQ(dialog.DoModal(), kIdOk);
  EXPECT_FALSE(dialog.visibleWhileAsking) << "a box raised meanwhile finds no dialog over it";
  EXPECT_EQ(log.shown, (std::vector<std::string>{"Asking"}));
  ui.dispatcher.SetView(nullptr);
}

TEST_F(DeclaredControlsTest, AModalRunThatEndsInItsInitialisationNeverShows) {
  VisibilityLog log;
  ui.dispatcher.SetView(&log);
  ui.prompter.Expect("Driver refused", platform::Answer::kOk);
  AskingDialog dialog(true);
  // No modal body is queued: EndDialog during initialisation settles the result before one would
  // be needed.
  EXPECT_EQ(dialog.DoModal(), kIdCancel);
  EXPECT_TRUE(log.shown.empty());
  ui.dispatcher.SetView(nullptr);
}

class TickingDialog : public Dialog {
 public:
  int ticks = 0;

 protected:
  bool OnInitDialog() override {
    SetTimer(3, 1000);
    return true;
  }
  void OnTimer(int) override { ++ticks; }
};

TEST_F(DeclaredControlsTest, AModalRunThatHasEndedHearsNoMoreTicksWhileItUnwinds) {
  TickingDialog dialog;
  ui.dispatcher.ExpectModal([&](Dialog&) {
    ui.clock.Advance(1000);
    EXPECT_EQ(dialog.ticks, 1);
    dialog.EndDialog(kIdCancel);
    // Three more periods pass after the end but before the body returns. The timer was never
    // killed by hand, so it is the ended run that must keep the count at 1.
    ui.clock.Advance(3000);
  });
  dialog.DoModal();
  EXPECT_EQ(dialog.ticks, 1);
}

}  // namespace
}  // namespace orn::ui
