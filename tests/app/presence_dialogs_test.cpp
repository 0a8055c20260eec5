// The connect prompt and the mismatch dialog: when they close by themselves,
// and what Cancel and Abort leave for the caller.
#include "shell/presence_dialogs.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace orn {
namespace {

// Runs the connect prompt and the mismatch dialog modally, with a step queued before DoModal as
// the user and a clock moved by hand. Both dialogs poll once every 1000 ms: SetPlugged changes the
// simulated device, and the next tick sees it and ends the dialog. waitForUnplug sets which change
// is awaited. The cancelled and aborted flags, read after DoModal has returned, tell a button from
// a change of the device.
class PresenceTest : public testing::ShellTest {};

enum class Kind { kConnect, kMismatch };

struct ClosingRow {
  const char* name;
  Kind kind;
  bool waitForUnplug;
  bool pluggedAtStart;
  // The change that should end the wait, after a few quiet seconds.
  bool pluggedAfterwards;
};

class PresenceClosingTest : public testing::ShellTest,
                            public ::testing::WithParamInterface<ClosingRow> {};

TEST_P(PresenceClosingTest, StaysWhileNothingChangesAndClosesWithinASecondOfTheChange) {
  const ClosingRow& row = GetParam();
  UseSim(sim::kModel6250, 256, row.pluggedAtStart);
  std::unique_ptr<ui::Dialog> dialog;
  // The flag is a member of either dialog class but is not reached through ui::Dialog, so its
  // address is taken before the pointer is moved into the base type. The move hands over ownership
  // and leaves the object where it is, so the address stays valid.
  bool* waitForUnplug = nullptr;
  if (row.kind == Kind::kConnect) {
    auto connect = std::make_unique<CConnectDialog>();
    waitForUnplug = &connect->waitForUnplug;
    dialog = std::move(connect);
  } else {
    auto mismatch = std::make_unique<CDeviceMismatchDlg>();
    waitForUnplug = &mismatch->waitForUnplug;
    dialog = std::move(mismatch);
  }
  *waitForUnplug = row.waitForUnplug;

  ui.dispatcher.ExpectModal([&](ui::Dialog& d) {
    EXPECT_EQ(ui.dispatcher.TimerPeriod(d, kPresenceTimerId), 1000u);
    ui.clock.Advance(3000);
    EXPECT_FALSE(d.HasEnded());
    SetPlugged(row.pluggedAfterwards);
    // The quiet 3000 ms ended exactly on a tick, so the next one is a full second away: 999 ms
    // must not close the dialog, and one more must.
    ui.clock.Advance(999);
    EXPECT_FALSE(d.HasEnded());
    ui.clock.Advance(1);
    EXPECT_TRUE(d.HasEnded());
  });
  EXPECT_EQ(dialog->DoModal(), ui::kIdOk);
  if (auto* connect = dynamic_cast<CConnectDialog*>(dialog.get())) {
    EXPECT_FALSE(connect->cancelled);
  } else {
    EXPECT_FALSE(static_cast<CDeviceMismatchDlg&>(*dialog).aborted);
  }
}

INSTANTIATE_TEST_SUITE_P(
    PlugAndUnplug, PresenceClosingTest,
    ::testing::Values(ClosingRow{"ConnectWaitingForAPlug", Kind::kConnect, false, false, true},
                      ClosingRow{"ConnectWaitingForAnUnplug", Kind::kConnect, true, true, false},
                      ClosingRow{"MismatchWaitingForAnUnplug", Kind::kMismatch, true, true, false}),
    [](const ::testing::TestParamInfo<ClosingRow>& row) { return row.param.name; });

TEST_F(PresenceTest, ConnectPromptShowsItsTextAndCancelLeavesTheCancelledFlag) {
  CConnectDialog connect;
  EXPECT_EQ(connect.promptText, "PLUG NEW Device to USB");
  connect.promptText = "UNPLUG Device from USB";
  connect.waitForUnplug = true;
  ui.dispatcher.ExpectModal([&](ui::Dialog&) {
    EXPECT_EQ(connect.textLine.Text(), "UNPLUG Device from USB");
    EXPECT_EQ(connect.Text(), "");
    ui.clock.Advance(2000);
    EXPECT_TRUE(connect.cancel.Click());
  });
  EXPECT_EQ(connect.DoModal(), ui::kIdCancel);
  EXPECT_TRUE(connect.cancelled);
  // The polling timer has to be gone once the run is over, whichever way it ended; here a button
  // ended it.
  EXPECT_FALSE(ui.dispatcher.HasTimer(connect, kPresenceTimerId));
}

// No simulator is set up here: the fixture starts with a device present, so the default wait for a
// plug is over before it begins. The prompt is still shown and closes through its timer.
TEST_F(PresenceTest, ConnectPromptAlreadySatisfiedClosesAtItsFirstTick) {
  CConnectDialog connect;
  ui.dispatcher.ExpectModal([&](ui::Dialog&) { ui.clock.Advance(1000); });
  EXPECT_EQ(connect.DoModal(), ui::kIdOk);
  EXPECT_FALSE(connect.cancelled);
}

TEST_F(PresenceTest, MismatchDialogEndsOnlyByAbortOrUnplugAndKeepsItsTextReadOnly) {
  CDeviceMismatchDlg mismatch;
  mismatch.messageText = "Attached ORN6450 does not match session device ORN6250.";
  ui.dispatcher.ExpectModal([&](ui::Dialog&) {
    EXPECT_EQ(mismatch.Text(), "INCOMPATIBLE DEVICE");
    EXPECT_EQ(mismatch.textBox.Text(), mismatch.messageText);
    EXPECT_TRUE(mismatch.textBox.IsReadOnly());
    EXPECT_FALSE(mismatch.textBox.Type("x"));
    EXPECT_FALSE(mismatch.IsCloseEnabled());
    EXPECT_FALSE(mismatch.UserClose());
    EXPECT_FALSE(mismatch.textBox.HasFocus()) << "the text must not start out selected";
    ui.clock.Advance(5000);
    EXPECT_FALSE(mismatch.HasEnded());
    EXPECT_TRUE(mismatch.abortButton.Click());
  });
  // Abort gives the same result as Cancel does in the connect prompt, so the flag below carries
  // the difference from an unplugged device.
  EXPECT_EQ(mismatch.DoModal(), ui::kIdCancel);
  EXPECT_TRUE(mismatch.aborted);
}

TEST_F(PresenceTest, AStaleHandleLogsEachFailingPollUntilTheDeviceIsBack) {
  CConnectDialog connect;
  connect.waitForUnplug = true;
  ui.dispatcher.ExpectModal([&](ui::Dialog&) {
    // The first poll opens the device and keeps its handle, which the second prompt needs to find
    // stale.
    ui.clock.Advance(1000);
    EXPECT_NE(hDevice(), nullptr);
    connect.cancel.Click();
  });
  connect.DoModal();
  ASSERT_NE(hDevice(), nullptr);

  // The handle of the unplugged device stays; the plug prompt polls it.
  SetPlugged(false);
  CConnectDialog plug;
  ui.dispatcher.ExpectModal([&](ui::Dialog& d) {
    // Two ticks with the device gone give two failing polls and so two log lines. The third tick
    // finds it back, closes the prompt and logs nothing, hence exactly line + line below.
    ui.clock.Advance(2000);
    EXPECT_FALSE(d.HasEnded());
    SetPlugged(true);
    ui.clock.Advance(1000);
    EXPECT_TRUE(d.HasEnded());
  });
  EXPECT_EQ(plug.DoModal(), ui::kIdOk);
  const std::string line =
      "ReadDriverVersion() - error in DeviceIoControl (IOCTL_ORN6200_MP_ACCESS) : 1167\r\n";
  EXPECT_EQ(ActivityLog(), line + line);
}

}  // namespace
}  // namespace orn
