// Dialogs: the Enter and Escape filter, closing with and without the system
// menu's Close, the layout tree, command and message handlers, painting and
// the wait cursor.
#include <gtest/gtest.h>

#include "ui/controls.h"
#include "ui/dispatcher.h"
#include "ui/layout.h"
#include "ui/property_sheet.h"
#include "ui/ui_test_support.h"

namespace orn::ui {
namespace {

// Modal tests queue a step with ExpectModal and then call DoModal, which runs the step inside the
// dialog and returns the result the run was ended with. Key presses enter through the dispatcher,
// where an installed filter can drop them before a dialog reacts. The other tests create a dialog
// without a modal run and check what is delivered at once, what waits in the queue and what a pump
// or a finished user action sets free.
class DialogTest : public ::testing::Test {
 protected:
  testing::Harness ui{test::AddFailure()};
};

class Chooser : public Dialog {
 public:
  Chooser() : Dialog("Choose Device") {}
  // These initialisers call Add on the dialog itself, which works because the Dialog base is
  // constructed before the members. They run in declaration order, so the button is added before
  // the edit.
  Button& ok = Add<Button>(kIdOk, "OK", true);
  Edit& message = Add<Edit>(20);
  bool helped = false;

 protected:
  bool OnHelp() override {
    helped = true;
    return true;
  }
};

TEST_F(DialogTest, WithoutTheFilterEnterPressesTheDefaultButtonAndEscapeCancels) {
  Chooser enter;
  ui.dispatcher.ExpectModal([&](Dialog&) { ui.dispatcher.KeyPress(kKeyEnter); });
  EXPECT_EQ(enter.DoModal(), kIdOk);
  Chooser escape;
  ui.dispatcher.ExpectModal([&](Dialog&) {
    // Escape cancels even with the focus in an edit rather than on a button.
    escape.MoveFocusTo(escape.message);
    ui.dispatcher.KeyPress(kKeyEscape);
  });
  EXPECT_EQ(escape.DoModal(), kIdCancel);
}

TEST_F(DialogTest, TheApplicationFilterDropsEnterAndEscapeEverywhereAndPassesOtherKeys) {
  // The filter belongs to the dispatcher, not to one dialog, so it still applies to the property
  // sheet further down.
  ui.dispatcher.SetKeyFilter(DiscardEnterAndEscape);
  Chooser chooser;
  ui.dispatcher.ExpectModal([&](Dialog&) {
    chooser.MoveFocusTo(chooser.message);
    EXPECT_FALSE(ui.dispatcher.KeyPress(kKeyEnter));
    EXPECT_FALSE(ui.dispatcher.KeyPress(kKeyEscape));
    // Naming the default button as the target does not get the key past the filter.
    EXPECT_FALSE(ui.dispatcher.KeyPress(kKeyEnter, &chooser.ok));
    EXPECT_FALSE(chooser.HasEnded());
    EXPECT_TRUE(ui.dispatcher.KeyPress(kKeyF1));
    // A result that neither key would produce shows that this call ended the run.
    chooser.EndDialog(7);
  });
  EXPECT_EQ(chooser.DoModal(), 7);
  EXPECT_TRUE(chooser.helped);

  PropertyPage page("EEPROM Contents Editor");
  Edit edit(&page, 5);
  PropertySheet sheet("ORN62xx Utility (Version: 3.2.0.0)");
  // The sheet is given a page it does not create. The page is declared first and so outlives the
  // sheet.
  sheet.AddPage(page);
  ui.dispatcher.ExpectModal([&](Dialog&) {
    page.MoveFocusTo(edit);
    ui.dispatcher.KeyPress(kKeyEnter);
    ui.dispatcher.KeyPress(kKeyEscape);
    EXPECT_FALSE(sheet.HasEnded());
    sheet.EndDialog(1);
  });
  sheet.DoModal();
}

TEST_F(DialogTest, WithoutTheFilterEnterInAPageClosesTheTopSheetNotThePage) {
  PropertyPage page("Device Diagnostics");
  Edit edit(&page, 5);
  PropertySheet sheet;
  sheet.AddPage(page);
  ui.dispatcher.ExpectModal([&](Dialog&) {
    page.MoveFocusTo(edit);
    // The focus is in the page, but the key ends the run of the sheet around it with kIdOk. The
    // page itself is not marked as ended.
    ui.dispatcher.KeyPress(kKeyEnter);
  });
  EXPECT_EQ(sheet.DoModal(), kIdOk);
  EXPECT_FALSE(page.HasEnded());
}

TEST_F(DialogTest, ADisabledCloseCommandStopsTheUserButNotACloseRequest) {
  Chooser chooser;
  ui.dispatcher.ExpectModal([&](Dialog& d) {
    d.EnableClose(false);
    // UserClose reports whether the close was allowed. The posted message below takes another
    // path, is handled once this step has returned, and ends the run with kIdCancel.
    EXPECT_FALSE(d.UserClose());
    EXPECT_FALSE(d.HasEnded());
    d.Post(kWmClose);  // what a driver failure sends the main window
  });
  EXPECT_EQ(chooser.DoModal(), kIdCancel);

  Chooser closable;
  ui.dispatcher.ExpectModal([&](Dialog& d) { EXPECT_TRUE(d.UserClose()); });
  EXPECT_EQ(closable.DoModal(), kIdCancel);
}

TEST_F(DialogTest, TheLayoutTreeNamesGroupsAndTheirControls) {
  Dialog page("Ethernet Contents");
  GroupBox& mac = page.Add<GroupBox>(100, "MAC Address");
  Static& currentLabel = page.Add<Static>(101, " Current:");
  Edit& current = page.Add<Edit>(102);
  Edit& maximum = page.Add<Edit>(103);
  ComboBox& increment = page.Add<ComboBox>(104, ComboBox::Style::kDropDown);
  Button& save = page.Add<Button>(105, "Save To Ini");
  // Plain strings become text in the layout without a window behind them, while named controls
  // keep theirs. Form items fill a line until br starts the next.
  page.SetLayout(Column{Group{mac, Form{currentLabel, current, br, "Maximum:", maximum, br,
                                        "Increment by:", increment}},
                        Group{"Power", Row{"mA"}}, Row{Stretch{}, save}});
  ASSERT_TRUE(page.Layout().has_value());
  const LayoutItem& layout = *page.Layout();
  EXPECT_EQ(layout.Describe(),
            "Column(Group[MAC Address](Form(Static#101\" Current:\" Edit#102 br \"Maximum:\" "
            "Edit#103 br \"Increment by:\" ComboBox#104)) Group[Power](Row(\"mA\")) "
            "Row(~ Button#105\"Save To Ini\"))");
  // GroupOf finds the group around a control, however deep the control sits in it. The save button
  // is in a plain row, so it has none.
  const LayoutItem* group = layout.GroupOf(maximum);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetWindow(), &mac);
  EXPECT_EQ(layout.GroupOf(save), nullptr);
  // The group box counts too: mac, currentLabel, current, maximum, increment and save. "Power" and
  // the other strings add nothing.
  EXPECT_EQ(layout.Windows().size(), 6u);
  EXPECT_EQ(page.Children().size(), 6u);  // in the order they were added
  EXPECT_EQ(page.Children()[2], &current);
}

TEST_F(DialogTest, CommandHandlersByControlAndCodeAndMessageHandlersByRegisteredId) {
  Dialog page("page");
  page.Create();
  // Adding a control after the page was created works as well, and its clicks reach handlers
  // registered on the page.
  Button& start = page.Add<Button>(30, "Start Test");
  int starts = 0;
  page.OnCommandFrom(30, Notify::kButtonClicked, [&] { ++starts; });
  start.Click();
  EXPECT_EQ(starts, 1);

  MessageId changed = RegisterWindowMessage("WM_FIELDCHANGED");
  bool modified = false;
  page.OnMessage(changed, [&](WParam, LParam) {
    modified = true;
    return LResult{0};
  });
  // Posting only queues the message, so the flag is still false on the next line.
  page.Post(changed);
  EXPECT_FALSE(modified);
  // Leaving the page takes a notification that is still queued into account.
  if (ui.dispatcher.RemovePendingMessage(page, changed)) {
    modified = true;
  }
  EXPECT_TRUE(modified);
  EXPECT_EQ(ui.dispatcher.PendingCount(), 0u);
}

TEST_F(DialogTest, APostedNotificationArrivesOnceTheUsersActIsOver) {
  Dialog page("page");
  page.Create();
  Edit& edit = page.Add<Edit>(1);
  Edit& other = page.Add<Edit>(2);
  MessageId changed = RegisterWindowMessage("WM_FIELDCHANGED");
  int notes = 0;
  page.OnMessage(changed, [&](WParam, LParam) {
    ++notes;
    return LResult{0};
  });
  page.OnCommandFrom(1, Notify::kEditKillFocus, [&] {
    page.Post(changed);
    // The message is still queued while the focus handler runs. It is delivered before MoveFocusTo
    // returns, which is why the test needs no pump.
    EXPECT_EQ(ui.dispatcher.PendingCount(page, changed), 1u);
  });
  edit.Type("01:02");
  page.MoveFocusTo(other);
  EXPECT_EQ(notes, 1);
}

TEST_F(DialogTest, APageIsPaintedOnceWhenShownAndAgainOnlyWhenInvalidated) {
  class Painted : public Dialog {
   public:
    int paints = 0;

   protected:
    void OnPaint() override { ++paints; }
  };
  Painted page;
  page.Invalidate();
  ui.dispatcher.PumpMessages();
  EXPECT_EQ(page.paints, 0);  // not a window yet
  page.Create();
  // Creating the page leaves one paint due. The first pump does it and the second finds nothing to
  // do.
  ui.dispatcher.PumpMessages();
  ui.dispatcher.PumpMessages();
  EXPECT_EQ(page.paints, 1);
  page.Invalidate();
  // UpdateWindow paints at once, without waiting for a pump.
  page.UpdateWindow();
  EXPECT_EQ(page.paints, 2);
}

TEST_F(DialogTest, TheWaitCursorNestsAndEndsWithItsScope) {
  {
    WaitCursor outer;
    {
      WaitCursor inner;
      EXPECT_EQ(ui.dispatcher.WaitCursorDepth(), 2);
    }
    EXPECT_EQ(ui.dispatcher.WaitCursorDepth(), 1);
  }
  EXPECT_EQ(ui.dispatcher.WaitCursorDepth(), 0);
  // The cursor is shown when the depth leaves zero, so two nested scopes count as one showing.
  EXPECT_EQ(ui.dispatcher.WaitCursorShows(), 1);
  ui.dispatcher.EndWaitCursor();  // an extra end does not go below zero
  EXPECT_EQ(ui.dispatcher.WaitCursorDepth(), 0);
}

TEST_F(DialogTest, BeepsAreCountedHeadless) {
  Beep();
  Beep();
  // The count is exact because every test gets a new harness.
  EXPECT_EQ(ui.dispatcher.BeepCount(), 2);
}

}  // namespace
}  // namespace orn::ui
