// The binding of controls to fields: a small page states once which control
// shows which field, and the user's leaving, clicking, picking and typing
// reach the field model's own handlers; a field in a layout is its label and
// its control.
#include "fields/field_binding.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fields/group.h"
#include "fields/numeric_fields.h"
#include "fields_test_support.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/layout.h"

namespace orn {
namespace {

using testsupport::FieldModelTest;

// A page of the coming kind, small: each control is declared once and named
// once more where its field is made; the layout places the fields.
class PowerPage : public ui::Dialog {
 public:
  // The body runs after all the members below are built, so the controls and fields already exist
  // when they are bound and laid out.
  PowerPage() : ui::Dialog("Power") {
    // Counts the messages by which fields report a change, so tests can tell an accepted value
    // from a refused one.
    OnMessage(FieldChangedMessage(), [this](ui::WParam, ui::LParam) {
      ++changed;
      return 0;
    });
    BindFields({&highSpeedField, &busPowerField, configField.get(), boostField.get()});
    SetLayout(ui::Column{ui::Form{highSpeedField, ui::br, *configField, ui::br, *boostField},
                         busPowerField, done});
  }
  int changed = 0;

  // The controls stand before the fields because members are built in order of declaration, and
  // each field takes its control's address or reads its items.
  ui::Edit highSpeed{this, ui::Label{"High Speed:"}, ui::DigitsOnly};
  ui::CheckBox busPower{this, ui::Caption{"Bus Power"}};
  ui::ComboBox config{this, ui::Label{"Config"}, ui::ListItems{"level", "pulse"}};
  // The apostrophe on the first item marks a list whose texts are the values. It is removed from
  // the list when the field is made.
  ui::ComboBox boost{this, ui::Label{"PHY Boost %"}, ui::ListItems{"'0", "4", "8", "12"}};
  ui::Button done{this, ui::Caption{"Done"}};

  // The last two numbers are the allowed range, so 16 is accepted and 20 is refused.
  NumericField highSpeedField{&highSpeed, 3, "HighSpeed", 1, 16};
  NumericField busPowerField{&busPower, 1, "BusPower", 0, 1};
  // The list decides how a pick is stored: this one has no marker and stores the index, while the
  // next stores the item's text.
  std::unique_ptr<Field> configField = FieldFromCombo(&config, {}, "Config");
  std::unique_ptr<Field> boostField = FieldFromCombo(&boost, {}, "PHYBoost");
};

class FieldBindingTest : public FieldModelTest {
 protected:
  // The page object was built and bound together with the fixture; only its windows are created
  // here, after the base setup.
  void SetUp() override {
    FieldModelTest::SetUp();
    page.Create();
  }

  // Declared before the page, so it is built first and outlives it. What it reports becomes a test
  // failure.
  ui::testing::Harness ui{[](const std::string& what) { ADD_FAILURE() << what; }};
  PowerPage page;
};

TEST_F(FieldBindingTest, LeavingTheEditChecksItsTextIntoTheScreenRow) {
  ASSERT_TRUE(page.highSpeed.Type("12"));
  EXPECT_EQ(page.highSpeedField.GetText(kScreenRow), "") << "nothing is stored while typing";
  // Moving the focus away is what triggers the check; typing alone leaves the row empty.
  ASSERT_TRUE(page.MoveFocusTo(page.done));
  EXPECT_EQ(page.highSpeedField.GetText(kScreenRow), "12");
  EXPECT_EQ(page.highSpeedField.Status(kScreenRow), kStatusNoError);
  EXPECT_EQ(page.changed, 1) << "the field told its page";

  // 20 is above the limit of 16: the row keeps 12, the status records the refusal, and the page
  // hears nothing, so the count stays at 1.
  ASSERT_TRUE(page.highSpeed.Type("20"));
  ASSERT_TRUE(page.MoveFocusTo(page.done));
  EXPECT_EQ(page.highSpeedField.GetText(kScreenRow), "12") << "a refused value is not taken";
  EXPECT_EQ(page.highSpeedField.Status(kScreenRow), kStatusOutOfRange);
  EXPECT_EQ(ErrorReport(), "HighSpeed:  value out of range\n   <only 1 to 16 allowed>\n");
  EXPECT_EQ(page.changed, 1);
}

TEST_F(FieldBindingTest, ClickingTheBoxPutsOneOrZeroIntoTheScreenRow) {
  ASSERT_TRUE(page.busPower.Click());
  EXPECT_EQ(page.busPowerField.GetText(kScreenRow), "1");
  ASSERT_TRUE(page.busPower.Click());
  EXPECT_EQ(page.busPowerField.GetText(kScreenRow), "0");
  // Both clicks are reported, the one that clears the box as well.
  EXPECT_EQ(page.changed, 2);
}

TEST_F(FieldBindingTest, PickingAnItemGivesItsIndexOrForAListOfValuesItsText) {
  ASSERT_TRUE(page.config.Choose(1));
  EXPECT_EQ(page.configField->GetText(kScreenRow), "1");
  EXPECT_TRUE(page.boostField->ComboTextMode());
  EXPECT_EQ(page.boost.GetLBText(0), "0") << "the marker is gone from the list";
  // Index 2 of 0, 4, 8, 12 is the text 8; a field storing indexes would have given 2.
  ASSERT_TRUE(page.boost.Choose(2));
  EXPECT_EQ(page.boostField->GetText(kScreenRow), "8");
}

TEST_F(FieldBindingTest, AFieldInALayoutIsItsLabelAndItsControl) {
  // The first item of the column is the form. Its windows come in reading order, label before
  // control, and the line breaks add none.
  const ui::LayoutItem& form = page.Layout()->Items().front();
  ASSERT_EQ(form.GetType(), ui::LayoutItem::Type::kForm);
  std::vector<ui::Window*> expected = {page.highSpeed.LabelWindow(), &page.highSpeed,
                                       page.config.LabelWindow(),    &page.config,
                                       page.boost.LabelWindow(),     &page.boost};
  EXPECT_EQ(form.Windows(), expected);
  const ui::LayoutItem& box = page.Layout()->Items()[1];
  EXPECT_EQ(box.GetWindow(), &page.busPower) << "a control without a label is itself";
  // A field without a control is allowed in a layout and simply contributes no window.
  NumericField unshown{nullptr, 3, "Unshown", 0, 1};
  EXPECT_TRUE(ui::LayoutItem(unshown).Windows().empty());
}

TEST_F(FieldBindingTest, ACheckOnEveryKeyIsChosenAtBinding) {
  ui::Dialog dialog;
  ui::Edit vendor{&dialog, ui::Label{"Vendor ID (hex):"}};
  ui::Edit product{&dialog, ui::Label{"Product ID (hex):"}};
  HexNumberField vendorField{&vendor, 4, "VendorID", 0};
  HexNumberField productField{&product, 4, "ProductID", 0};
  // Only this field is checked at each key; the next one uses the default, which waits until the
  // edit is left.
  BindField(vendorField, Typing::kCheckedPerKey);
  BindField(productField);
  dialog.Create();

  ASSERT_TRUE(vendor.Type("1A"));
  ASSERT_TRUE(dialog.MoveFocusTo(product));
  // The g is no hex digit, so it is refused at once, although the focus has already been away and
  // 1A was accepted.
  ASSERT_TRUE(vendor.Insert("g"));
  EXPECT_EQ(vendor.Text(), "1A") << "the refused key takes the edit back to the accepted text";
  // Counted before the second edit is touched, so the one beep belongs to the refused key.
  EXPECT_EQ(ui.dispatcher.BeepCount(), 1);

  ASSERT_TRUE(product.Type("1g"));
  EXPECT_EQ(product.Text(), "1g") << "checked only when the edit is left";
  ASSERT_TRUE(dialog.MoveFocusTo(vendor));
  EXPECT_EQ(productField.Status(kScreenRow), kStatusInvalidCharacters);
}

// A group whose own handling of its fields the binding must go through.
class WatchedGroup : public PollingIntervalGroup {
 public:
  using PollingIntervalGroup::PollingIntervalGroup;
  // Records the index and whether a text was handed over or the control is to be read, then passes
  // the call on so that the value is still stored.
  void SetFromControl(int index, std::optional<std::string_view> text) override {
    calls.push_back(std::to_string(index) + (text ? " " + std::string(*text) : " read"));
    PollingIntervalGroup::SetFromControl(index, text);
  }
  std::vector<std::string> calls;
};

TEST_F(FieldBindingTest, AGroupsFieldsReachTheGroupsHandlersOnceHoweverOftenTheyAreBound) {
  ui::Dialog dialog;
  ui::Edit high{&dialog, ui::DigitsOnly};
  ui::Edit full{&dialog, ui::DigitsOnly};
  ui::CheckBox bus{&dialog, ui::Caption{"Bus Power"}};
  ui::CheckBox wakeup{&dialog, ui::Caption{"Rem Wkup"}};
  ui::Edit maxPower{&dialog, ui::DigitsOnly};
  WatchedGroup polling(&high, &full);
  PowerGroup power(&bus, &wakeup, &maxPower);
  BindFields(polling);
  // Bound a second time on purpose: if handlers piled up, each call would appear twice in the list
  // below.
  BindFields(polling);
  BindFields(power);
  dialog.Create();

  ASSERT_TRUE(high.Type("8"));
  // Typing here takes the focus from the first edit, and the click on the box takes it from this
  // one, so both are read without an explicit move.
  ASSERT_TRUE(full.Type("200"));
  ASSERT_TRUE(wakeup.Click());
  EXPECT_EQ(polling.calls, (std::vector<std::string>{"0 read", "1 read"}));
  EXPECT_EQ(polling.FieldAt(0)->GetText(kScreenRow), "8");
  EXPECT_EQ(polling.FieldAt(1)->GetText(kScreenRow), "200");
  EXPECT_EQ(power.RemoteWakeup().GetText(kScreenRow), "1");
  // The neighbouring box was not clicked, so its row must stay empty.
  EXPECT_EQ(power.BusPower().GetText(kScreenRow), "");

  // Only this field is unbound. The edit then shows 9, but the row keeps the 8 stored earlier.
  UnbindField(*polling.FieldAt(0));
  ASSERT_TRUE(high.Type("9"));
  ASSERT_TRUE(dialog.MoveFocusTo(full));
  EXPECT_EQ(polling.FieldAt(0)->GetText(kScreenRow), "8") << "unbound: the edit reports to no one";
}

TEST_F(FieldBindingTest, AControlWhoseFieldOrGroupIsGoneReportsToNoOne) {
  ui::Dialog dialog;
  ui::Edit high{&dialog};
  ui::Edit full{&dialog};
  ui::ComboBox pick{&dialog, ui::ListItems{"a", "b"}};
  // Group and field are held by pointer so that they can be destroyed while their controls live
  // on.
  auto group = std::make_unique<PollingIntervalGroup>(&high, &full);
  auto field = FieldFromCombo(&pick, {}, "Pick");
  BindFields(*group);
  BindField(*field);
  dialog.Create();
  // Destroyed after binding and creation, when the controls are already connected, so destruction
  // itself has to end the binding.
  group.reset();
  field.reset();
  // Under the sanitizers a handler that reached the dead objects would fail.
  EXPECT_TRUE(high.Type("3"));
  // Leaving the edit and picking an item are the events that would have called the group and the
  // field.
  EXPECT_TRUE(dialog.MoveFocusTo(full));
  EXPECT_TRUE(pick.Choose(1));
}

}  // namespace
}  // namespace orn
