// The burn cycle at the edges of the configuration file, headless with the
// simulated controller: the file changed by someone else while a burn runs,
// the file unreadable with a burn journal left over, a count-up arriving
// while a field's message box is open, and the contents editor's unsaved
// edits across a burn.
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ethernet/production_fixture.h"
#include "ledger/ledger.h"

namespace orn::testsupport {
namespace {

using platform::Answer;

class ProductionEdgesTest : public ProductionTest {
 protected:
  ProductionEdgesTest() { SetLedgerOption(""); }
  ~ProductionEdgesTest() override {
    SetBurnObserver(nullptr);
    SetLedgerOption("");
  }

  std::unique_ptr<ledger::Ledger> StationLedger() {
    std::string error;
    auto opened = ledger::OpenLedger("sqlite", folder.Path(), error);
    EXPECT_TRUE(opened) << error;
    return opened;
  }
  std::vector<ledger::BurnRecord> Records() {
    std::string error;
    auto records = StationLedger()->Records("", error);
    EXPECT_TRUE(records) << error;
    return records ? *records : std::vector<ledger::BurnRecord>{};
  }
  void SeedRange(uint64_t next, uint64_t max, uint64_t serial) {
    ledger::Range range;
    range.nextMac = next;
    range.maxMac = max;
    range.nextSerial = serial;
    range.maxSerial = 0xFFFF;
    range.serialWidth = 4;
    ASSERT_TRUE(StationLedger()->SeedRange(range, true).ok);
  }
  std::string DeviceSerial() {
    EepromImage read;
    return read.ReadE2p() ? read.ethernet.serialText() : "unreadable";
  }
  // One key's line of the station's file rewritten, as another program or
  // an editor would.
  void RewriteKey(const std::string& key, const std::string& value) {
    std::string ini = ReadWholeFile(iniPath);
    const size_t at = ini.find("\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    const size_t end = ini.find_first_of("\r\n", at + 1);
    ini.replace(at + 1, end - at - 1, key + "=" + value);
    WriteWholeFile(iniPath, ini);
  }
};

// Runs an action when a stage of the cycle begins.
class AtStage final : public BurnObserver {
 public:
  AtStage(BurnStage stage, std::function<void()> act) : stage_(stage), act_(std::move(act)) {}
  void OnStage(BurnStage stage) override {
    if (stage == stage_ && act_) {
      act_();
    }
  }

 private:
  BurnStage stage_;
  std::function<void()> act_;
};

// With a range the ledger hands out the address. The configuration file
// changed between the reservation and the image build (another program, an
// editor): the device still gets what its record names.
TEST_F(ProductionEdgesTest, ARangeBurnWritesTheReservedAddressWhateverTheFileSaysMeanwhile) {
  Open(0x6250, 256);
  SeedRange(0x021A2B000010ull, 0x021A2B0000FFull, 0x10);
  AtStage changeFile(BurnStage::kBuild, [this] {
    RewriteKey("CurrentMacAddress", "02:1A:2B:00:00:77");
    RewriteKey("CurrentSerialNumber", "0077");
  });
  SetBurnObserver(&changeFile);
  Burn();
  SetBurnObserver(nullptr);
  ASSERT_EQ(run->LastSummary().result, BurnResult::kBurned);
  EXPECT_EQ(DeviceMac(), "02:1a:2b:00:00:10");
  EXPECT_EQ(DeviceSerial(), "0010");
  EXPECT_EQ(run->LastSummary().macAddress, "02:1a:2b:00:00:10");
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].mac, 0x021A2B000010ull);
  EXPECT_EQ(records[0].serial, "0010");
  // The file shows the range's next values again.
  EXPECT_EQ(CurrentMac(), "02:1a:2b:00:00:11");
}

}  // namespace
}  // namespace orn::testsupport
