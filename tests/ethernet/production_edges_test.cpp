// The burn cycle at the edges of the configuration file, headless with the
// simulated controller: the file changed by someone else while a burn runs,
// the file unreadable with a burn journal left over, a count-up arriving
// while a field's message box is open, and the contents editor's unsaved
// edits across a burn.
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "device/sensing.h"
#include "ethernet/production_fixture.h"
#include "hub/hub_contents_dlg.h"
#include "ledger/ledger.h"
#include "shell/presence_dialogs.h"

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
    std::string ini = ReadFile(iniPath);
    const size_t at = ini.find("\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    const size_t end = ini.find_first_of("\r\n", at + 1);
    ini.replace(at + 1, end - at - 1, key + "=" + value);
    WriteFile(iniPath, ini);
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

// A field's fourth refused entry shows a box; the auto-burn tick that comes
// while it is open waits, and the burn after it is counted up in the file.
TEST_F(ProductionEdgesTest, ACountUpIsNeverDroppedWhileAFieldsBoxIsOpen) {
  Open(0x6250, 256);
  station.autoBurn = true;
  std::vector<std::string> burned;
  ui.dispatcher.SetModalHook([&](ui::Dialog& dialog) {
    auto* prompt = dynamic_cast<CConnectDialog*>(&dialog);
    ASSERT_NE(prompt, nullptr);
    burned.push_back(DeviceMac());
    prompt->cancel.Click();
  });
  Field& highSpeed = *ethernet.Polling()->FieldAt(0);
  bool burnedUnderTheBox = true;
  ui.prompter.Answer(Answer::kOk).WhileShown([&] {
    ASSERT_TRUE(FieldUpdateInProgress());
    run->Presence().OnTick();
    burnedUnderTheBox = !DeviceErased();
  });
  for (int entry = 0; entry < 4; ++entry) {
    ui.Act([&] { highSpeed.Update("99", kScreenRow, true, false); });
  }
  ASSERT_EQ(ui.prompter.Unanswered(), 0u) << "the fourth refusal shows its box";
  EXPECT_FALSE(burnedUnderTheBox);
  EXPECT_EQ(CurrentMac(), "02:4F:52:50:00:01");

  Tick();
  EXPECT_EQ(burned, std::vector<std::string>{"02:4f:52:50:00:01"});
  EXPECT_EQ(CurrentMac(), "02:4f:52:50:00:02");
  EXPECT_EQ(CurrentSerial(), "0002");
  EXPECT_FALSE(JournalLeft());
}

// A burn journal is left over and the configuration file cannot tell
// whether its count-up was saved: the journal stays, nothing is burned.
TEST_F(ProductionEdgesTest, ALeftoverJournalStaysWhileTheFileCannotBeRead) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> spoil;
  };
  const Case cases[] = {
      {"missing", [](const std::string& ini) { std::filesystem::remove(ini); }},
      {"a folder",
       [](const std::string& ini) {
         std::filesystem::remove(ini);
         std::filesystem::create_directory(ini);
       }},
      {"emptied", [](const std::string& ini) { WriteFile(ini, ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(0x6250, 256);
    const std::string kept = ReadFile(iniPath);
    ASSERT_TRUE(WriteBurnJournal({"02:4f:52:50:00:01", "0001"}));
    c.spoil(iniPath);
    Burn();
    EXPECT_TRUE(JournalLeft());
    EXPECT_TRUE(DeviceErased());
    EXPECT_EQ(Log().find("its count-up had been saved"), std::string::npos);
    EXPECT_NE(Log().find("The burn journal " + BurnJournalPath() + " is kept"), std::string::npos)
        << Log();

    // The file back, the operator decides as for any leftover journal.
    std::filesystem::remove_all(iniPath);
    WriteFile(iniPath, kept);
    ui.prompter.Answer(Answer::kYes);
    Burn();
    EXPECT_EQ(DeviceMac(), "02:4f:52:50:00:02");
    EXPECT_FALSE(JournalLeft());
    CloseSheet();
    Reset();
    ForgetLedger();
    std::filesystem::remove(ActivityLogPath());
  }
}

// The user's unsaved edits on the contents editor outlive a burn: only the
// counted-up keys change on the screen, and the page still has changes to
// save.
TEST_F(ProductionEdgesTest, ABurnRefreshesOnlyTheCountedUpKeysOnTheEditor) {
  Open(0x6250, 256);
  ui.Act([&] {
    ASSERT_TRUE(Editor().productId.Type("BEEF"));
    ASSERT_TRUE(Editor().macMaximum.Type("02:4F:52:50:0F:FF"));
    Editor().MoveFocusTo(Editor().bcdDevice);
  });
  ASSERT_TRUE(Editor().Modified());
  Burn();
  ASSERT_EQ(run->LastSummary().result, BurnResult::kBurned);
  EXPECT_EQ(Editor().macCurrent.Text(), "02:4f:52:50:00:02");
  EXPECT_EQ(Editor().serialCurrent.Text(), "0002");
  EXPECT_EQ(Editor().productId.Text(), "BEEF");
  EXPECT_EQ(ethernet.UsbId()->FieldAt(0)->GetText(kScreenRow), "BEEF");
  EXPECT_EQ(Editor().macMaximum.Text(), "02:4F:52:50:0F:FF");
  EXPECT_TRUE(Editor().Modified());

  // Saved from the screen, the edits and the counted-up values both hold.
  ui.prompter.AnswerOkBoxes(true);
  ASSERT_TRUE(contents->SaveToIni());
  EXPECT_EQ(Key("ID", "ProductID"), "BEEF");
  EXPECT_EQ(Key("MacAddress", "MaximumMacAddress"), "02:4F:52:50:0F:FF");
  EXPECT_EQ(CurrentMac(), "02:4f:52:50:00:02");
  EXPECT_EQ(CurrentSerial(), "0002");
}

// The same on a hub model: the hub editor's unsaved edit outlives the burn.
TEST_F(ProductionEdgesTest, ABurnKeepsTheHubEditorsUnsavedEdit) {
  Open(0x6221, 256);
  CHubContentsDlg& hub = *contents->HubEditor();
  ASSERT_TRUE(contents->ContentsSheet().ClickTab(1));
  ui.Act([&] {
    ASSERT_TRUE(hub.controls.vendorId.Type("1A2C"));
    hub.MoveFocusTo(hub.controls.powerOnTime);
  });
  ui.Act([] {});
  Burn();
  ASSERT_EQ(run->LastSummary().result, BurnResult::kBurned);
  EXPECT_EQ(hub.controls.vendorId.Text(), "1A2C");
  EXPECT_TRUE(hub.Changed());
  EXPECT_EQ(Editor().macCurrent.Text(), "02:4f:52:21:00:02");
  ui.prompter.AnswerOkBoxes(true);
  ASSERT_TRUE(contents->SaveToIni());
  EXPECT_EQ(Key("HUBID", "HubVendorID"), "1A2C");
  EXPECT_EQ(CurrentMac(), "02:4f:52:21:00:02");
}

// The device the process just sensed whole (as the chooser or the command
// line's start does) is not probed again by the first presence check: a
// probe now would fail, and the device is burned all the same.
TEST_F(ProductionEdgesTest, TheDeviceSensedAtItsPlugInIsNotProbedAgainByTheBurn) {
  Open(0x6250, 256);
  SenseResult sensed;
  ui.Act([&] { sensed = SenseDevice(0x6250, 256, Session(), false); });
  ASSERT_TRUE(sensed.usable) << sensed.message;
  // The size probe reads single bytes; the burn moves blocks.
  faulty->Faults().FailNext(static_cast<uint32_t>(Command::kE2pReadByte), 1000,
                            sim::Failure::Status(1));
  station.autoBurn = true;
  bool mismatch = false;
  std::vector<std::string> burned;
  ui.dispatcher.SetModalHook([&](ui::Dialog& dialog) {
    if (dynamic_cast<CDeviceMismatchDlg*>(&dialog) != nullptr) {
      mismatch = true;
      dialog.EndDialog(ui::kIdCancel);
      return;
    }
    auto* prompt = dynamic_cast<CConnectDialog*>(&dialog);
    ASSERT_NE(prompt, nullptr);
    burned.push_back(DeviceMac());
    prompt->cancel.Click();
  });
  Tick();
  EXPECT_FALSE(mismatch);
  EXPECT_EQ(burned, std::vector<std::string>{"02:4f:52:50:00:01"});
  EXPECT_EQ(station.connection, kConnectedLine);
}

// The journal is made like the other files of the station, never writable
// by others whatever the umask, and readable no wider than the
// configuration file.
TEST_F(ProductionEdgesTest, TheBurnJournalIsNeverWritableByOthers) {
  Open(0x6250, 256);
  const mode_t kept = ::umask(0);
  struct Case {
    mode_t ini;
    mode_t journal;
  };
  for (const Case& c : {Case{0666, 0644}, Case{0644, 0644}, Case{0600, 0600}}) {
    SCOPED_TRACE(c.ini);
    ASSERT_EQ(::chmod(iniPath.c_str(), c.ini), 0);
    ASSERT_TRUE(ClearBurnJournal());
    ASSERT_TRUE(WriteBurnJournal({"02:4f:52:50:00:01", "0001"}));
    struct stat journal {};
    ASSERT_EQ(::stat(BurnJournalPath().c_str(), &journal), 0);
    EXPECT_EQ(journal.st_mode & 07777, c.journal);
  }
  ::umask(kept);
  ::chmod(iniPath.c_str(), 0644);
  ASSERT_TRUE(ClearBurnJournal());
}

}  // namespace
}  // namespace orn::testsupport
