// The programmer page's start-up with a burn ledger: interrupted burns in
// its message list and the ledger's line with the remaining addresses and
// the warning when few remain.
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ethernet/programmer_fixture.h"
#include "ledger/ledger.h"

namespace orn::testsupport {
namespace {

// Each test puts its ledger and settings in place before Open(), because the tests look at what
// the page shows once it has started. The helpers open the same sqlite ledger in `folder` through
// handles of their own, so the page meets only what they stored there.
class ProgrammerLedgerTest : public ProgrammerTest {
 protected:
  ProgrammerLedgerTest() { SetLedgerOption(""); }

  // A range of `left` addresses from 02:1a:2b:00:01:00.
  void SeedRange(uint64_t left) {
    std::string error;
    auto opened = ledger::OpenLedger("sqlite", folder.Path(), error);
    ASSERT_TRUE(opened) << error;
    ledger::Range range;
    range.nextMac = 0x021A2B000100ull;
    // Both ends belong to the range, hence the minus one: 40 addresses from 02:1a:2b:00:01:00 end
    // at 02:1a:2b:00:01:27.
    range.maxMac = range.nextMac + left - 1;
    range.nextSerial = 1;
    range.maxSerial = 0xFFFF;
    ASSERT_TRUE(opened->SeedRange(range, true).ok);
  }

  // A station process that reserved the range's next address and died.
  void InterruptedBurnElsewhere() {
    // A real second process makes the reservation and ends without finishing it. It leaves through
    // _exit, so the test runner's exit handlers and buffered output do not run twice.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      auto opened = ledger::OpenLedger("sqlite", folder.Path(), error);
      ledger::ReserveRequest request;
      request.station = "line-2";
      request.deviceCode = 0x6250;
      ::_exit(opened && opened->Reserve(request).ok ? 0 : 1);
    }
    int status = 0;
    // Waiting makes sure the reservation is stored before the page opens. An assertion in the
    // child would not reach this process, so its exit status carries the result.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  bool Listed(const std::string& start) {
    for (int i = 0; i < Page().messageList.GetCount(); ++i) {
      // rfind with position 0 can match only at the start, so this is a prefix test.
      if (Page().messageList.GetText(i).rfind(start, 0) == 0) {
        return true;
      }
    }
    return false;
  }
};

// Of the 40 seeded addresses the dead station holds one, so 39 remain and the interrupted burn is
// counted as 1.
TEST_F(ProgrammerLedgerTest, TheStartShowsInterruptedBurnsAndWarnsWhenFewAddressesRemain) {
  Station(0x6250, 256);
  SeedRange(40);
  InterruptedBurnElsewhere();
  Open();
  EXPECT_TRUE(Listed("Interrupted burn: MAC address 02:1a:2b:00:01:00 (serial number 0001)"));
  EXPECT_NE(ActivityLog().find("Interrupted burn: MAC address 02:1a:2b:00:01:00"),
            std::string::npos);
  EXPECT_EQ(Page().ledgerLine.Text(),
            "Warning: only 39 MAC addresses remain in the ledger's range. Interrupted burns: 1.");
  EXPECT_TRUE(Page().ledgerLine.IsVisible());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ProgrammerLedgerTest, TheWarningLevelIsTheSettingsValue) {
  Station(0x6250, 256);
  SeedRange(40);
  // The level has to be stored before Open(). With 20 as the level, 40 remaining addresses give
  // the plain line, where the test above gets a warning at 39 without this setting.
  ASSERT_TRUE(platform::WriteRegistryValue(platform::kUtilitySettingsKey,
                                           ledger::kLowWarningSettingName, "20"));
  Open();
  EXPECT_EQ(Page().ledgerLine.Text(), "Burn ledger: 40 MAC addresses remain.");
  EXPECT_FALSE(Listed("Interrupted burn"));
}

}  // namespace
}  // namespace orn::testsupport
