// The diagnostics page headless on virtual time: its stored boxes and the
// enabling rules, the test cycle with loop, Stop and stop on fail, the EEPROM
// test against the configuration of a sample station, the adapter's address
// and the connection line.
#include "diagnostics/diagnostics_page.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "diagnostics_fixture.h"
#include "eeprom/eeprom_image.h"
#include "fields/ethernet_config.h"
#include "fields/field.h"
#include "fields/group.h"
#include "fields/ini_file.h"
#include "hub/hub_contents_dlg.h"
#include "hub/hub_groups.h"
#include "hub/hub_prog_dlg.h"
#include "platform/icmp.h"
#include "shell/page_queries.h"
#include "sim/driver_record.h"
#include "ui/property_sheet.h"

namespace orn::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Drives the diagnostics page as a user would, mostly by clicks on its controls, and checks the
// controls, stored settings, listed lines and activity log that follow. Open puts the page in a
// sheet and hooks its line observer; Select and Start then choose and run the tests. The cycle
// calls onLine while it runs, so a test can inject a fault, press Stop or try to leave the page in
// the middle. Tests that need a configured device call LoadConfiguration first, which fills the
// configuration and by default burns it into the simulated device.
constexpr const char* kStart = "---- START: Device Test Cycle ----";
constexpr const char* kEnd = "---- END: Device Test Cycle ----";
constexpr const char* kStop = "---- END (STOP): Device Test Cycle ----";
constexpr const char* kFail = "---- END (FAIL): Device Test Cycle ----";

// Gives nullopt for a value that was never written, which lets a test tell an untouched setting
// from a stored "0".
std::optional<std::string> Stored(const char* name) {
  return platform::ReadRegistryString(platform::kUtilitySettingsKey, name);
}
void Store(const char* name, const char* value) {
  platform::WriteRegistryValue(platform::kUtilitySettingsKey, name, value);
}

class DiagnosticsPageTest : public DiagnosticsTest {
 protected:
  DiagnosticsPageTest() { ResetFields(); }
  ~DiagnosticsPageTest() override {
    // The window goes first, then the sheet, then the page the sheet refers to. All this happens
    // before the base destructor closes the device and removes the provider. The sheet is null in
    // tests that never call Open or that build a sheet of their own.
    if (sheet) {
      sheet->DestroyWindow();
    }
    sheet.reset();
    diag.reset();
    ResetFields();
  }

  // Field and INI state live outside the fixture, so they are cleared both before and after each
  // test; otherwise one test's loaded configuration would reach the next.
  static void ResetFields() {
    ResetFieldState();
    ResetIniFileState();
  }

  // The page in a sheet beside another page, created as the desktop does.
  void Open() {
    diag = std::make_unique<CDiagnostics>(ethernet);
    sheet = std::make_unique<ui::PropertySheet>("Sheet");
    sheet->AddPage(*diag);
    sheet->AddPage(other);
    sheet->SetStartPage(0);
    ASSERT_TRUE(sheet->Create());
    // Only lines meant for the list are kept in listed, but onLine hears every line, including
    // those that go to the log alone. It runs inside the page's own call, so whatever it does
    // happens in the middle of the cycle.
    diag->SetLineObserver([this](std::string_view text, bool toList, bool) {
      if (toList) {
        listed.emplace_back(text);
      }
      if (onLine) {
        onLine(std::string(text));
      }
    });
    // A loop that never stops is a failure, not a hung test.
    diag->SetStopRequest([this] {
      // The 51st start line trips this guard. A test that sets its own stop request replaces it
      // and must end its cycle by other means.
      const bool runaway = Count(kStart) > 50;
      EXPECT_FALSE(runaway) << "the loop did not stop";
      return runaway;
    });
  }

  // The sample configuration of the simulated model, loaded into the groups
  // as the contents editor leaves them, and optionally burned into the device.
  void LoadConfiguration(bool burn = true) {
    SetSessionDevice(0x6250);
    SetEepromSize(256);
    const std::string path = IniPathFor(folder.Path(), 0x6250);
    // Works on a copy in the temporary folder, so the sample itself stays as it is.
    std::filesystem::copy_file(IniPathFor(ORN_SAMPLES_DIR, 0x6250), path,
                               std::filesystem::copy_options::overwrite_existing);
    SetIniFilePath(path);
    ethernet.Create(0x6250);
    UpdateStringBudgetFromSession();
    ASSERT_TRUE(ethernet.Load()) << ErrorReport();
    ASSERT_TRUE(RecordIniTime());
    ClearErrorReport();
    // Without the burn, a test can still change fields and call Burn itself, so that the device
    // and the configuration differ in a chosen way.
    if (burn) {
      Burn();
    }
  }

  void Burn() {
    // The image is built from the groups as they stand now, so later changes to the fields reach
    // the device only through another Burn.
    EepromImage image;
    ASSERT_TRUE(ethernet.BuildImage(image)) << ErrorReport();
    ASSERT_TRUE(image.WriteE2p());
  }

  // Only the given boxes checked, by clicks.
  void Select(std::initializer_list<ui::CheckBox*> wanted) {
    for (ui::CheckBox* box : {&diag->pingBox, &diag->link10hdBox, &diag->link100hdBox,
                              &diag->link10fdBox, &diag->link100fdBox, &diag->eepromBox}) {
      const bool want = std::find(wanted.begin(), wanted.end(), box) != wanted.end();
      // A click toggles the box, so only boxes in the wrong state are clicked. Each click also
      // stores its value and runs the page's rules: clearing Ping, for example, clears Stop on
      // fail. Set the loop, restore and stop-on-fail boxes after this call if their state matters.
      if (box->IsChecked() != want) {
        ASSERT_TRUE(box->Click());
      }
    }
  }

  void Start() {
    // The click runs the whole cycle on virtual time, waits included, so the tests read the
    // outcome as soon as this returns.
    ui.Act([this] { diag->startTest.Click(); });
  }

 public:
  // For a forked child, which must not use the test's assertions.
  void OpenForChild() { Open(); }
  CDiagnostics* Page() { return diag.get(); }
  ui::testing::Harness& Harness() { return ui; }

 protected:
  // Compares whole lines: "Link Check 10hd Test failed." does not count as "Link Check 10hd Test".
  int Count(const std::string& text) const {
    return static_cast<int>(std::count(listed.begin(), listed.end(), text));
  }

  // The configuration the contents page would hold.
  EthernetConfig ethernet;
  // Declared after the configuration it refers to and before the sheet that refers to it, so
  // destruction in reverse order suits both.
  std::unique_ptr<CDiagnostics> diag;
  ui::PropertyPage other{"Other"};
  std::unique_ptr<ui::PropertySheet> sheet;
  std::vector<std::string> listed;
  std::function<void(const std::string&)> onLine;
};

// --- Boxes, store and rules --------------------------------------------------------

TEST_F(DiagnosticsPageTest, AnEmptyStoreChecksTheTestsAndRestoreButNotLoop) {
  Open();
  for (ui::CheckBox* box :
       {&diag->pingBox, &diag->link10hdBox, &diag->link100hdBox, &diag->link10fdBox,
        &diag->link100fdBox, &diag->eepromBox, &diag->restoreLinkBox, &diag->cableBox}) {
    EXPECT_TRUE(box->IsChecked()) << box->Text();
  }
  EXPECT_FALSE(diag->loopBox.IsChecked());
  EXPECT_FALSE(diag->stopOnFailBox.IsChecked());
  EXPECT_EQ(diag->destination.Text(), "192.168.1.100");
  EXPECT_EQ(diag->testStatus.Text(), "Test status: IDLE");
  EXPECT_EQ(diag->connectionStatus.Text(), "Connection status: Connected");
  EXPECT_TRUE(diag->startTest.IsEnabled());
  EXPECT_FALSE(diag->stop.IsEnabled());
  EXPECT_FALSE(diag->cableGroup.IsVisible());
  EXPECT_FALSE(diag->cableStart.IsVisible());
  // Opening the page also makes its test object the one that PageDiagnostics hands out.
  EXPECT_EQ(PageDiagnostics(), &diag->Tests());
  // Default-constructed selections match the boxes of an empty store, so the two sets of defaults
  // must be changed together.
  EXPECT_EQ(diag->Tests().selections, (TestSelections{}));
  // Nothing is written by merely opening the page.
  EXPECT_EQ(Stored("PingCheck"), std::nullopt);
}

TEST_F(DiagnosticsPageTest, StoredValuesOtherThanOneUncheck) {
  Store("PingCheck", "0");
  // Only "1" counts as checked, so any other text, such as "yes", unchecks the box. A missing
  // value keeps the default: LinkCheck10hd is not stored here and stays checked.
  Store("LinkCheck10fd", "yes");
  Store("Loop", "1");
  Store("IPAddress", "10.1.2.3");
  Open();
  EXPECT_FALSE(diag->pingBox.IsChecked());
  EXPECT_FALSE(diag->link10fdBox.IsChecked());
  EXPECT_TRUE(diag->link10hdBox.IsChecked());
  EXPECT_TRUE(diag->loopBox.IsChecked());
  // The destination follows the Ping box and is disabled with it, yet it still shows the stored
  // address.
  EXPECT_FALSE(diag->destination.IsEnabled());
  EXPECT_EQ(diag->destination.Text(), "10.1.2.3");
  EXPECT_FALSE(diag->Tests().selections.ping);
  EXPECT_FALSE(diag->Tests().selections.linkCheck10fd);
}

TEST_F(DiagnosticsPageTest, ClicksStoreTheirBoxButBoxesSetByRuleKeepTheirStoredValue) {
  Open();
  ASSERT_TRUE(diag->loopBox.Click());
  EXPECT_EQ(Stored("Loop"), "1");
  // Checking Loop also checks Stop on fail. That is the rule's doing and not a click, so nothing
  // is stored for it.
  EXPECT_TRUE(diag->stopOnFailBox.IsChecked());
  EXPECT_EQ(Stored("StopOnFail"), std::nullopt);

  ASSERT_TRUE(diag->pingBox.Click());
  EXPECT_EQ(Stored("PingCheck"), "0");
  // Clearing Ping takes Stop on fail away again, which is why the click further down turns it on
  // and stores "1".
  EXPECT_FALSE(diag->stopOnFailBox.IsChecked());
  EXPECT_FALSE(diag->destination.IsEnabled());
  EXPECT_EQ(Stored("StopOnFail"), std::nullopt);
  EXPECT_FALSE(diag->Tests().selections.ping);

  ASSERT_TRUE(diag->link100hdBox.Click());
  EXPECT_EQ(Stored("LinkCheck100hd"), "0");
  EXPECT_FALSE(diag->Tests().selections.linkCheck100hd);
  ASSERT_TRUE(diag->stopOnFailBox.Click());
  EXPECT_EQ(Stored("StopOnFail"), "1");
  ASSERT_TRUE(diag->restoreLinkBox.Click());
  EXPECT_EQ(Stored("RestoreLinkAfterTest"), "0");
  EXPECT_FALSE(diag->Tests().selections.restoreLink);
}

TEST_F(DiagnosticsPageTest, OnlyEepromDisablesAndUnchecksRestoreLink) {
  Open();
  // Clearing the ping and link boxes leaves no test that changes the link, so there is nothing to
  // restore.
  Select({&diag->eepromBox});
  EXPECT_FALSE(diag->restoreLinkBox.IsEnabled());
  EXPECT_FALSE(diag->restoreLinkBox.IsChecked());
  EXPECT_FALSE(diag->Tests().selections.restoreLink);
  EXPECT_TRUE(diag->startTest.IsEnabled());
  EXPECT_TRUE(diag->loopBox.IsEnabled());
  // The rule changed the box, not the store.
  EXPECT_EQ(Stored("RestoreLinkAfterTest"), std::nullopt);
}

TEST_F(DiagnosticsPageTest, NoTestSelectedDisablesStartLoopAndStopOnFail) {
  Open();
  // Loop is checked first so that its clearing by the rule shows as a real change; it is unchecked
  // by default.
  ASSERT_TRUE(diag->loopBox.Click());
  Select({});
  EXPECT_FALSE(diag->startTest.IsEnabled());
  EXPECT_FALSE(diag->loopBox.IsEnabled());
  EXPECT_FALSE(diag->loopBox.IsChecked());
  EXPECT_FALSE(diag->stopOnFailBox.IsEnabled());
  EXPECT_FALSE(diag->stopOnFailBox.IsChecked());
  EXPECT_FALSE(diag->restoreLinkBox.IsEnabled());
}

TEST_F(DiagnosticsPageTest, ClearingTheCableBoxDisablesStartAndEmptiesTheResult) {
  Open();
  // Puts a result there beforehand; an empty text at the end then proves that the click cleared
  // it.
  diag->cableResult.SetText("Cable Length: 30-40m");
  // The group is hidden and disabled in the layout; the box is reached by
  // its click handler all the same.
  diag->cableBox.Show(true);
  diag->cableBox.Enable(true);
  ASSERT_TRUE(diag->cableBox.Click());
  EXPECT_EQ(Stored("CableDiag"), "0");
  EXPECT_FALSE(diag->cableStart.IsEnabled());
  EXPECT_EQ(diag->cableResult.Text(), "");
}

TEST_F(DiagnosticsPageTest, NothingElseStartsWhileTheCableIsMeasured) {
  Open();
  // A message dispatched by the measurement's poll plays the user's clicks.
  constexpr ui::MessageId kProbe = ui::kWmUser + 1;
  // Both flags start as true, the wrong outcome, so the test also fails if the probe message is
  // never dispatched.
  bool startEnabled = true;
  bool tabLeft = true;
  diag->OnMessage(kProbe, [&](ui::WParam, ui::LParam) -> ui::LResult {
    startEnabled = diag->startTest.IsEnabled();
    // Calls the handler directly, past the disabled button, to check that the handler itself
    // refuses to start a cycle during a measurement.
    diag->OnBnClickedStarttest();
    tabLeft = sheet->ClickTab(1);
    return 0;
  });
  ui.Act([&] {
    // Posted before the measurement starts, so the message is already waiting when the measurement
    // polls for the first time.
    diag->Post(kProbe);
    diag->RunCableDiagnostics();
  });
  EXPECT_FALSE(startEnabled);
  EXPECT_FALSE(tabLeft);
  EXPECT_THAT(listed, IsEmpty()) << "no test cycle ran";
  EXPECT_EQ(diag->cableResult.Text(), "Cable Length: 0-10m");
  EXPECT_TRUE(diag->startTest.IsEnabled());
}

TEST_F(DiagnosticsPageTest, QueryEightSetsTheConnectionLine) {
  Open();
  // The page opens as connected, so 0 comes first and has to change the text; 1 then has to change
  // it back.
  sheet->QuerySiblings(kQueryDriverVersion, 0);
  EXPECT_EQ(diag->connectionStatus.Text(), "Connection status: Not connected");
  sheet->QuerySiblings(kQueryDriverVersion, 1);
  EXPECT_EQ(diag->connectionStatus.Text(), "Connection status: Connected");
}

// --- The test cycle ------------------------------------------------------------------

TEST_F(DiagnosticsPageTest, OnlyEepromRunsOneIterationWithoutALinkWait) {
  LoadConfiguration();
  Open();
  Select({&diag->eepromBox});
  Start();
  EXPECT_THAT(listed, ElementsAre(kStart, kEnd));
  EXPECT_EQ(diag->testStatus.Text(), "Test status: PASSED");
  // A wait for the link would move the virtual clock by seconds, so a total below 100 ms shows
  // that there was none.
  EXPECT_LT(NowMs(), 100u);
  // After the cycle every selection control takes input again.
  EXPECT_TRUE(diag->pingBox.IsEnabled());
  EXPECT_TRUE(diag->destination.IsEnabled());
  EXPECT_TRUE(diag->sourceLabel.IsEnabled());
  EXPECT_FALSE(diag->TestRunning());
  EXPECT_TRUE(diag->startTest.IsEnabled());
  EXPECT_THAT(ActivityLog(), HasSubstr("Test status: PASSED"));
  EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(DiagnosticsPageTest, ALoopWithAFailureInIterationThreeAndStopInFourCountsTwoAndOne) {
  Open();
  Select({&diag->pingBox, &diag->link10hdBox});
  ASSERT_TRUE(diag->loopBox.Click());
  // With Stop on fail left on, the failure in iteration 3 would end the loop and iteration 4 would
  // never begin.
  ASSERT_TRUE(diag->stopOnFailBox.Click());  // the loop checked it; clear it
  ASSERT_FALSE(diag->stopOnFailBox.IsChecked());
  int starts = 0;
  int pingsInFour = 0;
  onLine = [&](const std::string& text) {
    if (text == kStart) {
      ++starts;
      if (starts == 3) {
        // The 10hd test's advertisement write fails in iteration 3.
        Faults().FailNext(sim::kCommandWritePhy, 1, sim::Failure::Status(1));
      }
      return;
    }
    // Each link check pings too when Ping is checked, so several such lines can appear in one
    // iteration. The counter makes sure that only the first one in iteration 4 clicks Stop.
    if (starts == 4 && text.rfind("Pinged ", 0) == 0 && ++pingsInFour == 1) {
      EXPECT_TRUE(diag->stop.IsEnabled());
      diag->stop.Click();
    }
  };
  Start();
  EXPECT_EQ(starts, 4);
  // Iterations 1 and 2 pass and 3 fails. The stopped iteration 4 counts as neither, and it ends
  // with the STOP line, so the normal end line appears three times.
  EXPECT_EQ(diag->passIterations.Text(), "2");
  EXPECT_EQ(diag->failIterations.Text(), "1");
  EXPECT_EQ(Count("Link Check 10hd Test failed."), 1);
  EXPECT_EQ(listed.back(), kStop);
  EXPECT_EQ(Count(kEnd), 3);
  // One failed iteration is enough for the whole run to show as failed, even though others passed
  // and the user ended it.
  EXPECT_EQ(diag->testStatus.Text(), "Test status: FAILED");
  EXPECT_FALSE(diag->stop.IsEnabled());
  EXPECT_FALSE(diag->TestRunning());
  EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(DiagnosticsPageTest, StopOnFailEndsAtTheFirstFailure) {
  struct Case {
    const char* name;
    bool loop;
    const char* failCount;
  };
  // The failure counter belongs to looping: the same failure shows "1" in a loop, while a single
  // run leaves it at "0".
  for (const Case& c : {Case{"looping", true, "1"}, Case{"once", false, "0"}}) {
    SCOPED_TRACE(c.name);
    listed.clear();
    // Stored before Open, because the page takes the box's state from the store when it is
    // created.
    Store("Loop", c.loop ? "1" : "0");
    Open();
    // Clearing Ping clears Stop on fail; it is checked again afterwards.
    Select({&diag->link10hdBox, &diag->link100hdBox});
    if (!diag->stopOnFailBox.IsChecked()) {
      ASSERT_TRUE(diag->stopOnFailBox.Click());
    }
    // Armed only after the page is open and the boxes are set, so the failure hits a PHY write of
    // the cycle itself.
    Faults().FailNext(sim::kCommandWritePhy, 1, sim::Failure::Status(1));
    Start();
    EXPECT_EQ(Count("Link Check 10hd Test failed."), 1);
    EXPECT_EQ(Count("Link Check 100hd Test"), 0) << "nothing runs after the failure";
    EXPECT_EQ(listed.back(), kFail);
    EXPECT_EQ(diag->failIterations.Text(), c.failCount);
    EXPECT_EQ(diag->passIterations.Text(), "0");
    EXPECT_EQ(diag->testStatus.Text(), "Test status: FAILED");
    // The page and sheet are torn down in the same order as in the fixture's destructor. The
    // device is then opened again, so the second case does not depend on the state in which the
    // failed cycle left the handle.
    sheet->DestroyWindow();
    sheet.reset();
    diag.reset();
    ASSERT_TRUE(Open62000Device());
  }
}

TEST_F(DiagnosticsPageTest, AStopRequestEndsACycleWithoutLoopAsFailed) {
  Open();
  Select({&diag->link10hdBox, &diag->link100hdBox});
  bool requested = false;
  // Replaces the guard set in Open, which is not needed here because Loop is off.
  diag->SetStopRequest([&] { return requested; });
  onLine = [&](const std::string& text) {
    // The request comes up once the first link check has passed. The cycle notices it before the
    // second check, whose heading is therefore never listed.
    if (text == "LinkCheck10hdTest() passed.") {
      requested = true;
    }
  };
  Start();
  EXPECT_EQ(listed.back(), kStop);
  EXPECT_EQ(Count("Link Check 100hd Test"), 0);
  // Without Loop, a stopped run is incomplete and shows as failed, although the one check that ran
  // passed. A stopped loop whose iterations all passed shows PASSED instead.
  EXPECT_EQ(diag->testStatus.Text(), "Test status: FAILED");
}

TEST_F(DiagnosticsPageTest, AFailedAdvertisementReadStopsTheStartWithABox) {
  Open();
  // With link checks selected and Restore link checked, the first PHY read of the start saves the
  // advertisement from register 4, so this is the read that fails.
  Faults().FailNext(sim::kCommandReadPhy, 1, sim::Failure::Status(1));
  Start();
  EXPECT_THAT(Boxes(), ElementsAre("PhyReadRegW(hDevice, 4UL, &wVal) failed."));
  EXPECT_THAT(listed, ElementsAre("PhyReadRegW(hDevice, 4UL, &wVal) failed."));
  // The start is given up before the cycle begins: the status stays IDLE, no start line is listed,
  // and the handle is closed.
  EXPECT_EQ(diag->testStatus.Text(), "Test status: IDLE");
  EXPECT_FALSE(diag->TestRunning());
  EXPECT_EQ(hDevice(), nullptr);
}

TEST_F(DiagnosticsPageTest, WithOnlyPingTheAdvertisementIsNeitherSavedNorRestored) {
  Open();
  Select({&diag->pingBox});
  // Restore link stays checked here, so it is the lack of link checks alone that makes the page
  // skip saving and restoring.
  ASSERT_TRUE(diag->restoreLinkBox.IsChecked());
  // The first PHY read fails: it is the link status of the initialisation
  // check, not a saved advertisement.
  Faults().FailNext(sim::kCommandReadPhy, 1, sim::Failure::Status(1));
  Start();
  EXPECT_THAT(Boxes(), IsEmpty());
  EXPECT_THAT(ActivityLog(),
              HasSubstr("InitializationChecks() - PhyReadRegW(hDevice, 1UL, &wVal) failed."));
  EXPECT_THAT(ActivityLog(), Not(HasSubstr("PhyWriteRegW(hDevice, 4UL")));
  EXPECT_EQ(diag->testStatus.Text(), "Test status: FAILED");
}

TEST_F(DiagnosticsPageTest, TheLinkModeIsRestoredAfterTheLinkChecks) {
  Open();
  // Set before Start, so the page saves this value first; it has to be in the register again when
  // the cycle is over.
  ASSERT_TRUE(PhyWriteRegW(hDevice(), kPhyAdvertisement, 0x05E1));
  Select({&diag->link10fdBox});
  Start();
  EXPECT_EQ(diag->testStatus.Text(), "Test status: PASSED");
  uint16_t advertisement = 0;
  ASSERT_TRUE(PhyReadRegW(hDevice(), kPhyAdvertisement, advertisement));
  EXPECT_EQ(advertisement, 0x05E1);
}

TEST_F(DiagnosticsPageTest, TheProgressLineNamesIterationTestAndWaitAndStoppingUntilTheEnd) {
  Open();
  Select({&diag->pingBox, &diag->link10hdBox});
  ASSERT_TRUE(diag->loopBox.Click());
  EXPECT_EQ(diag->progressLine.Text(), "");
  // The line as each wait begins (the page is told first) and as each line
  // is written.
  std::vector<std::string> atWaits;
  WaitNotices waits([&](std::string_view what, uint32_t) {
    // A notice with an empty text does not begin a wait and is left out.
    if (!what.empty()) {
      atWaits.push_back(diag->progressLine.Text());
    }
  });
  int starts = 0;
  std::vector<std::string> afterStop;
  onLine = [&](const std::string& text) {
    if (text == kStart) {
      ++starts;
    }
    // Stop is clicked at the heading of the second iteration's link check, after that iteration's
    // ping has already waited. From then on the progress line is recorded at every line written.
    if (starts == 2 && text == "Link Check 10hd Test") {
      diag->stop.Click();
      afterStop.push_back(diag->progressLine.Text());
    } else if (!afterStop.empty()) {
      afterStop.push_back(diag->progressLine.Text());
    }
  };
  Start();
  ASSERT_EQ(starts, 2);
  // Nine waits are expected: two in the initialization, three in each of the two iterations (ping,
  // link, ping within the link check) and one for restoring the link. Stop does not cut the
  // running check short, so its two waits and the restore still take place, each marked as
  // stopping.
  const std::string pause = "waiting for the pause before pinging 192.168.1.100 (up to 4 s)";
  const std::string back = "waiting for the link to go down and come back (up to 8 s)";
  const std::string link = "Link Check 10hd Test: " + back;
  // The initialization and each link check ping too, when Ping is checked.
  EXPECT_THAT(atWaits,
              ElementsAre("Initialization Check: waiting for a link (up to 5 s)",
                          "Initialization Check: " + pause, "Iteration 1 - Ping: " + pause,
                          "Iteration 1 - " + link, "Iteration 1 - Link Check 10hd Test: " + pause,
                          "Iteration 2 - Ping: " + pause, "Stopping... Iteration 2 - " + link,
                          "Stopping... Iteration 2 - Link Check 10hd Test: " + pause,
                          "Stopping... Restoring the link mode: " + back));
  // From Stop to the cycle's last line the line says it is stopping.
  ASSERT_GE(afterStop.size(), 2u);
  // The progress line is already empty when the last line is written, so this entry is checked by
  // itself and taken off before the rest are compared.
  EXPECT_EQ(afterStop.back(), "");
  afterStop.pop_back();
  for (const std::string& text : afterStop) {
    EXPECT_THAT(text, ::testing::StartsWith("Stopping... "));
  }
  EXPECT_EQ(listed.back(), kStop);
  // The cycle over, the line is empty again.
  EXPECT_EQ(diag->progressLine.Text(), "");
  EXPECT_EQ(diag->testStatus.Text(), "Test status: PASSED");
}

TEST_F(DiagnosticsPageTest, ThePageCannotBeLeftWhileACycleRuns) {
  Open();
  Select({&diag->link10hdBox});
  // Starts as true so that the test also fails if the start line never comes and no tab is
  // clicked.
  bool left = true;
  onLine = [&](const std::string& text) {
    if (text == kStart) {
      left = sheet->ClickTab(1);
    }
  };
  Start();
  EXPECT_FALSE(left);
  EXPECT_EQ(sheet->GetActivePage(), diag.get());
  // The same click works once the cycle is over, so the refusal above came from the running cycle.
  EXPECT_TRUE(sheet->ClickTab(1));
}

TEST_F(DiagnosticsPageTest, AFailedInitializationEndsFailedWithoutIterations) {
  Open();
  // With this partner the initialization check fails, and the cycle ends before its first start
  // line.
  SetPartner(sim::LinkPartner{true, 0x0101, true});
  Select({&diag->link10hdBox});
  Start();
  EXPECT_THAT(listed, Not(Contains(kStart)));
  EXPECT_EQ(diag->testStatus.Text(), "Test status: FAILED");
  EXPECT_TRUE(diag->startTest.IsEnabled());
}

// --- EepromTest ------------------------------------------------------------------------

TEST_F(DiagnosticsPageTest, ADeviceHoldingTheConfigurationVerifies) {
  LoadConfiguration();
  Open();
  std::string findings;
  EXPECT_TRUE(diag->EepromTest(findings));
  EXPECT_EQ(findings, "");
}

TEST_F(DiagnosticsPageTest, EachComparedValueThatDiffersIsOneFinding) {
  struct Case {
    const char* name;
    std::function<Field&()> field;
    const char* configured;
    const char* finding;
  };
  const Case cases[] = {
      {"maximum MAC below the device's", [this]() -> Field& { return ethernet.Mac()->Maximum(); },
       "02:4F:52:50:00:00", "MAC Address exceeds maximum.\r\n"},
      {"maximum serial below the device's",
       [this]() -> Field& { return ethernet.Serial()->Maximum(); }, "0000",
       "Serial Number exceeds maximum.\r\n"},
      {"vendor ID", [this]() -> Field& { return *ethernet.UsbId()->FieldAt(kVendorIdField); },
       "1A2C", "Vendor ID did not verify.\r\n"},
      {"product ID", [this]() -> Field& { return *ethernet.UsbId()->FieldAt(kProductIdField); },
       "6251", "Product ID did not verify.\r\n"},
      {"bcd device", [this]() -> Field& { return *ethernet.UsbId()->FieldAt(kBcdDeviceField); },
       "0101", "Bcd Device ID did not verify.\r\n"},
      {"high speed", [this]() -> Field& { return *ethernet.Polling()->FieldAt(kHighSpeedField); },
       "5", "High Speed Polling Interval did not verify.\r\n"},
      {"full speed", [this]() -> Field& { return *ethernet.Polling()->FieldAt(kFullSpeedField); },
       "2", "Full Speed Polling Interval did not verify.\r\n"},
      {"max power", [this]() -> Field& { return ethernet.Power()->MaxPower(); }, "200",
       "Max Power did not verify.\r\n"},
      {"manufacturer", [this]() -> Field& { return ethernet.OptionalStringAt(0)->TextField(); },
       "Korvanf", "Manufacture String did not verify.\r\n"},
      {"product", [this]() -> Field& { return ethernet.OptionalStringAt(1)->TextField(); },
       "ORN6251", "Product String did not verify.\r\n"},
      {"configuration", [this]() -> Field& { return ethernet.OptionalStringAt(2)->TextField(); },
       "Sth", "Configuration String did not verify.\r\n"},
      {"interface", [this]() -> Field& { return ethernet.OptionalStringAt(3)->TextField(); }, "Eti",
       "Interface String did not verify.\r\n"},
  };
  // The groups get their fields only here, after the table is built. That is why each case holds a
  // function that looks its field up and not a reference to it.
  LoadConfiguration();
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field& field = c.field();
    // The old text is put back after each case, so exactly one value differs at a time and the
    // finding can be compared as a whole.
    const std::string kept = field.FileText();
    // Only the configuration changes; the device keeps what was burned. With a maximum serial
    // number of "0000", for instance, the serial on the device is above the limit.
    field.Update(c.configured, kFileRow, false, true);
    std::string findings;
    EXPECT_FALSE(diag->EepromTest(findings));
    EXPECT_EQ(findings, c.finding);
    field.Update(kept, kFileRow, false, true);
  }
  // Findings are appended to the caller's text: a passing test adds nothing and leaves what was
  // there.
  std::string findings = "before\r\n";
  EXPECT_TRUE(diag->EepromTest(findings));
  EXPECT_EQ(findings, "before\r\n");
}

TEST_F(DiagnosticsPageTest, AnEmptyDeviceStringIsAFindingOnlyWhenTheConfiguredOneIsEnabled) {
  LoadConfiguration(false);
  // The device was burned with the manufacturer string switched off.
  ethernet.OptionalStringAt(0)->EnableField().Update("0", kFileRow, false, true);
  // The row must be off before Burn, so that the device ends up with no manufacturer string.
  ethernet.OptionalStringAt(0)->TextField().SetRowEnabled(false, kFileRow);
  Burn();
  Open();
  std::string findings;
  EXPECT_TRUE(diag->EepromTest(findings)) << findings;
  // Only the row's enabled state changes here, without another burn. The same empty string on the
  // device now counts as a difference.
  ethernet.OptionalStringAt(0)->TextField().SetRowEnabled(true, kFileRow);
  EXPECT_FALSE(diag->EepromTest(findings));
  EXPECT_EQ(findings, "Manufacture String did not verify.\r\n");
}

TEST_F(DiagnosticsPageTest, AnUnreadableOrErasedDeviceIsFatal) {
  LoadConfiguration();
  Open();
  std::string findings;
  // Far more failures than one call needs, so a repeated read cannot succeed by outlasting them.
  // Clear then drops the unused ones before the next part.
  Faults().FailNext(sim::kCommandE2pReadBlock, 100, sim::Failure::Status(1));
  EXPECT_FALSE(diag->EepromTest(findings));
  EXPECT_EQ(findings, "FATAL ERROR: Unable to read device.\r\n");
  Faults().Clear();
  ASSERT_TRUE(Open62000Device());
  // An erased EEPROM can be read, so the test gets past the read and fails at the signature in
  // byte 0.
  ASSERT_TRUE(Controller().SetEeprom(std::vector<uint8_t>(256, 0xFF)));
  findings.clear();
  EXPECT_FALSE(diag->EepromTest(findings));
  EXPECT_EQ(findings, "FATAL ERROR: Byte 0 does not contain valid signature.\r\n");
}

TEST_F(DiagnosticsPageTest, WithoutALoadedConfigurationNothingVerifies) {
  SetSessionDevice(0x6250);
  SetEepromSize(256);
  Open();
  EepromImage image;
  // The device gets a valid default image, so the reads and the signature check pass and only the
  // missing configuration can cause the failure.
  image.SetDefaults();
  ASSERT_TRUE(image.WriteE2p());
  std::string findings;
  EXPECT_FALSE(diag->EepromTest(findings));
  EXPECT_EQ(findings, "FATAL ERROR: The configuration is not loaded.\r\n");
}

// The contents page as the fields see it while the user is on it.
class ActiveContentsPage : public ContentsPageLink {
 public:
  ui::Window* LoadFromIniButton() override { return nullptr; }
  void ConfirmLoadContents() override {}
  bool IsActivePage() override { return true; }
};

TEST_F(DiagnosticsPageTest, OnAHubModelTheHubBlockIsComparedWithTheHubProgrammersOwn) {
  ResetHubGroupState();
  SetSessionDevice(0x6224);
  SetEepromSize(256);
  const std::string path = IniPathFor(folder.Path(), 0x6224);
  std::filesystem::copy_file(IniPathFor(ORN_SAMPLES_DIR, 0x6224), path);
  SetIniFilePath(path);
  ethernet.Create(0x6224);
  UpdateStringBudgetFromSession();
  ASSERT_TRUE(ethernet.Load()) << ErrorReport();
  ActiveContentsPage link;
  SetContentsPageLink(&link);
  CHubContentsDlg editor;
  CHubProgDlg programmer;
  // Open is not used because this page needs the hub editor and the hub programmer beside it in
  // the same sheet: they supply the hub block to compare with.
  diag = std::make_unique<CDiagnostics>(ethernet);
  ui::PropertySheet hubSheet("Sheet");
  hubSheet.AddPage(editor);
  hubSheet.AddPage(programmer);
  hubSheet.AddPage(*diag);
  ASSERT_TRUE(hubSheet.Create());
  // The hub settings must be loaded before the image is built, since the query below takes the hub
  // block from them.
  ASSERT_TRUE(editor.LoadHubSettings()) << ErrorReport();
  {
    EepromImage image;
    ASSERT_TRUE(ethernet.BuildImage(image)) << ErrorReport();
    // The image's address travels as the message parameter, and the answering page fills in the
    // hub block during the call. The image only has to live until the call returns.
    ASSERT_EQ(hubSheet.QuerySiblings(kQueryBuildHubBlock, reinterpret_cast<ui::LParam>(&image)), 0);
    ASSERT_TRUE(image.WriteE2p());
  }
  std::string findings;
  EXPECT_TRUE(diag->EepromTest(findings)) << findings;

  std::vector<uint8_t> bytes = Controller().Eeprom();
  // Flips one bit inside the hub block, so every other comparison still passes and the hub finding
  // stands alone.
  bytes[0x22] ^= 0x01;
  ASSERT_TRUE(Controller().SetEeprom(bytes));
  findings.clear();
  EXPECT_FALSE(diag->EepromTest(findings));
  EXPECT_EQ(findings, "Hub contents did not verify.\r\n");
  // The sheet is a local variable and would outlive the page, so its window is destroyed before
  // the page is released. The link is withdrawn as well, because it points to another local.
  hubSheet.DestroyWindow();
  diag.reset();
  SetContentsPageLink(nullptr);
}

TEST_F(DiagnosticsPageTest, AFailingEepromTestLogsItsFindingsAndFailsTheCycle) {
  LoadConfiguration();
  // Changed after the burn, so the device still holds the sample's vendor ID and the comparison
  // fails.
  ethernet.UsbId()->FieldAt(kVendorIdField)->Update("1A2C", kFileRow, false, true);
  Open();
  Select({&diag->eepromBox});
  Start();
  // The list shows only that the test failed; the finding itself goes to the activity log. Stop on
  // fail is off, so the cycle closes with its normal end line.
  EXPECT_THAT(listed, ElementsAre(kStart, "EEPROMTest Test failed.", kEnd));
  EXPECT_EQ(diag->testStatus.Text(), "Test status: FAILED");
  EXPECT_THAT(ActivityLog(), HasSubstr("Vendor ID did not verify."));
}

// --- The adapter's address -----------------------------------------------------------

// A network that names an interface of this machine and knows no address of
// its own.
class NamedInterfaceNetwork : public platform::IcmpNetwork {
 public:
  explicit NamedInterfaceNetwork(std::string name) : name_(std::move(name)) {}
  std::string AdapterInterface() override { return name_; }
  // The address tests send no pings, so this only has to exist.
  bool Echo(const platform::EchoRequest&, platform::EchoResult&) override { return false; }

 private:
  std::string name_;
};

TEST_F(DiagnosticsPageTest, TheSimulatedAdapterShowsItsConfiguredAddress) {
  Open();
  diag->RefreshSourceAddress();
  EXPECT_EQ(diag->sourceAddress.Text(), "192.168.1.10");
  EXPECT_TRUE(diag->sourceAddress.IsEnabled());
}

TEST_F(DiagnosticsPageTest, ARealInterfaceIsAskedOfTheSystem) {
  Open();
  NamedInterfaceNetwork loopback("lo");
  platform::SetIcmpNetwork(&loopback);
  diag->RefreshSourceAddress();
  EXPECT_EQ(diag->sourceAddress.Text(), "127.0.0.1");
  NamedInterfaceNetwork missing("orn-no-such-if");
  platform::SetIcmpNetwork(&missing);
  diag->RefreshSourceAddress();
  // An unknown interface keeps the last address on show, unlike an existing interface without an
  // address, which shows the "not set" text.
  EXPECT_EQ(diag->sourceAddress.Text(), "127.0.0.1") << "no such adapter: nothing changes";
  // The networks are locals of this test, so the pointer is withdrawn before they go out of scope.
  platform::SetIcmpNetwork(nullptr);
}

TEST_F(DiagnosticsPageTest, ClickingTheSourceLabelBlinksItAndRefreshes) {
  Open();
  // Changed after Open, so the new address can only come from the refresh that the click starts.
  SetNetwork([](sim::NetworkSettings& n) { n.adapterAddress = "192.168.1.30"; });
  const uint64_t before = NowMs();
  ui.Act([&] { diag->sourceLabel.Click(); });
  EXPECT_EQ(diag->sourceAddress.Text(), "192.168.1.30");
  EXPECT_EQ(diag->sourceLabel.Text(), "Source IP Address:");
  // The blink takes exactly 100 ms of virtual time, and the label has its text back when it ends.
  EXPECT_EQ(NowMs() - before, 100u);
}

TEST_F(DiagnosticsPageTest, TimerFiveRefreshesOnlyAfterAnAddressChangeNotice) {
  Open();
  int pair[2];
  // A socket pair takes the place of the system's notice socket: the watch gets one end and the
  // test sends on the other. Nonblocking mode keeps a check without a notice from waiting.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0, pair), 0);
  diag->SetAddressWatch(std::make_unique<AddressChangeWatch>(pair[0]));
  SetNetwork([](sim::NetworkSettings& n) { n.adapterAddress = "192.168.1.20"; });
  EXPECT_EQ(diag->sourceAddress.Text(), "192.168.1.10");  // shown on activation
  // The address has already changed, but no notice has arrived, so the timer must leave the old
  // one on show.
  ui.dispatcher.Advance(2000);
  EXPECT_EQ(diag->sourceAddress.Text(), "192.168.1.10");
  // One datagram of any content serves as the notice; the next timer tick then picks up the
  // address set above.
  ASSERT_EQ(::send(pair[1], "x", 1, 0), 1);
  ui.dispatcher.Advance(2000);
  EXPECT_EQ(diag->sourceAddress.Text(), "192.168.1.20");
  ::close(pair[1]);
}

// In a network namespace of its own: a veth end without an address shows "IP
// Address not set"; once the system gives it one, the netlink notice makes
// timer 5 show it. Exit codes: 0 as expected, 1 wrong, 2 no such bench here.
int SourceAddressFollowsTheSystemInOwnNamespace(DiagnosticsPageTest& test) {
  // The order matters: the link is added only if unshare succeeded, so the machine's own network
  // is never touched. Where either step is not permitted, the result is 2 and the test is skipped.
  if (::unshare(CLONE_NEWNET) != 0 ||
      std::system("ip link add ornsrc0 type veth peer name ornsrcp0 2>/dev/null") != 0) {
    return 2;
  }
  // An empty string means that the interface exists without an address, while nullopt means that
  // there is no such interface.
  if (InterfaceIpv4Address("ornsrc0") != std::string() ||
      InterfaceIpv4Address("ornsrc-none") != std::nullopt) {
    return 1;
  }
  NamedInterfaceNetwork adapter("ornsrc0");
  platform::SetIcmpNetwork(&adapter);
  // The page is opened only after the namespace and the adapter are in place, because a netlink
  // socket reports on the namespace in which it was created.
  test.OpenForChild();
  CDiagnostics& page = *test.Page();
  if (page.sourceAddress.Text() != kAddressNotSet || page.sourceAddress.IsEnabled()) {
    return 1;
  }
  if (std::system("ip addr add 10.77.0.5/24 dev ornsrc0") != 0) {
    return 2;
  }
  test.Harness().dispatcher.Advance(2000);
  const bool shown = page.sourceAddress.Text() == "10.77.0.5" && page.sourceAddress.IsEnabled();
  platform::SetIcmpNetwork(nullptr);
  return shown ? 0 : 1;
}

TEST_F(DiagnosticsPageTest, TheSourceAddressFollowsTheSystemAfterANetlinkNotice) {
  // unshare moves the calling process for good, so it runs in a child and the remaining tests keep
  // their network. The child leaves through _exit, which skips destructors and exit handlers that
  // belong to the parent's test run.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::_exit(SourceAddressFollowsTheSystemInOwnNamespace(*this));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code means something only after a normal exit; a child killed by a signal fails here.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) {
    GTEST_SKIP() << "no network namespace with a veth pair here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace orn::testing
