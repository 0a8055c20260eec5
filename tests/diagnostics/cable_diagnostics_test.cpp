// The cable measurement against the simulated PHY: the length texts, short,
// open, no result, a measurement that never ends and failed register access.
#include "diagnostics/cable_diagnostics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "diagnostics_fixture.h"
#include "sim/driver_record.h"
#include "ui/window.h"

namespace orn::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the cable measurement against a simulated controller and checks what reaches the user. The
// fixture is itself the CableControls that the measurement reports to, so result texts and running
// states land in its two lists. A test sets the simulated result, timing or fault first and then
// calls RunCableDiagnostics, which returns when the measurement has ended, failed or been refused.
class CableTest : public DiagnosticsTest, public CableControls {
 protected:
  bool CableBoxChecked() override { return boxChecked; }
  void ShowCableResult(const std::string& text) override { shown.push_back(text); }
  void MeasurementRunning(bool running) override { runningStates.push_back(running); }

  bool boxChecked = true;
  std::vector<std::string> shown;
  std::vector<bool> runningStates;
  // Declared after the lists it reports into, so they are constructed before it and destroyed
  // after it.
  CableDiagnostics cable{*this};
};

struct ResultCase {
  // Becomes part of the test's name, so it must be unique and made of characters GoogleTest
  // accepts there.
  const char* name;
  uint8_t result;
  // Counts steps of ten metres: 3 gives 30-40m and 15 gives 150-160m. It has no effect on the
  // short and open texts.
  uint8_t lengthCode;
  const char* text;  // null: the edit keeps what it showed
};

class CableResultTest : public CableTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(CableResultTest, ShowsWhatThePhyMeasured) {
  const ResultCase& c = GetParam();
  Controller().SetCableMeasurement(sim::CableMeasurement{c.result, c.lengthCode});
  cable.RunCableDiagnostics();
  if (c.text == nullptr) {
    EXPECT_THAT(shown, IsEmpty());
  } else {
    EXPECT_THAT(shown, ElementsAre(c.text));
  }
  // The running state is switched on and off again even when there is no result to show.
  EXPECT_THAT(runningStates, ElementsAre(true, false));
}

INSTANTIATE_TEST_SUITE_P(
    EachResult, CableResultTest,
    ::testing::Values(ResultCase{"Length0To10", 3, 0, "Cable Length: 0-10m"},
                      ResultCase{"Length30To40", 3, 3, "Cable Length: 30-40m"},
                      ResultCase{"Length90To100", 3, 9, "Cable Length: 90-100m"},
                      ResultCase{"Length150To160", 3, 15, "Cable Length: 150-160m"},
                      ResultCase{"Short", 1, 5, "Short cable condition"},
                      ResultCase{"OpenWithItsTrailingBlank", 2, 5, "Open cable condition "},
                      ResultCase{"NoResult", 0, 5, nullptr}),
    [](const ::testing::TestParamInfo<ResultCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(CableTest, AClearedBoxMeasuresNothing) {
  boxChecked = false;
  // With each command failing, an access to the PHY would leave a failure text, so the empty list
  // shows that none was tried.
  Faults().FailRandomly(sim::kAnyCommand, 1.0, sim::Failure::Status(1));
  cable.RunCableDiagnostics();
  EXPECT_THAT(shown, IsEmpty());
  EXPECT_THAT(runningStates, IsEmpty());
}

TEST_F(CableTest, AMeasurementThatNeverEndsStopsAfterTwoMinutes) {
  sim::Timing timing;
  // Ten minutes is 600,000 ms, well past the limit of 120,000, so the timeout has to end the wait.
  timing.cableMeasurementMs = 10 * 60 * 1000;
  Controller().SetTiming(timing);
  cable.RunCableDiagnostics();
  EXPECT_THAT(shown, ElementsAre("Failed to do DTR"));
  // The exact value relies on the simulated clock starting at 0 for this test.
  EXPECT_EQ(NowMs(), 120'000u);
}

TEST_F(CableTest, TheWindowKeepsPaintingWhileItMeasuresAndNoSecondMeasurementStarts) {
  sim::Timing timing;
  timing.cableMeasurementMs = 1000;
  Controller().SetTiming(timing);
  struct StartPresser : ui::Window {
    explicit StartPresser(CableDiagnostics& c) : ui::Window(nullptr, 0), cable(c) {}
    void OnTimer(int) override {
      ++ticks;
      // Once false, busy stays false, so a single tick outside a running measurement fails the
      // test.
      busy = busy && CableDiagnostics::AnyRunning();
      cable.RunCableDiagnostics();  // pressed again meanwhile: refused
    }
    CableDiagnostics& cable;
    int ticks = 0;
    bool busy = true;
  } window(cable);
  // 1000 ms of measuring at 200 ms a tick gives about five ticks; the check below asks for four,
  // leaving room at the edges.
  window.SetTimer(3, 200);
  cable.RunCableDiagnostics();
  EXPECT_GE(window.ticks, 4);
  EXPECT_TRUE(window.busy);
  EXPECT_FALSE(CableDiagnostics::AnyRunning());
  EXPECT_THAT(shown, ElementsAre("Cable Length: 0-10m"));
  // One pair of states shows that the refused presses reported nothing.
  EXPECT_THAT(runningStates, ElementsAre(true, false));
}

struct FailureCase {
  const char* name;
  uint32_t command;
  uint32_t after;  // requests of that command let through first
  const char* text;
};

class CableFailureTest : public CableTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CableFailureTest, AFailedRegisterAccessShowsItsTextAndKeepsTheDevice) {
  const FailureCase& c = GetParam();
  // Left undisturbed this would show "Cable Length: 20-30m", which no failure text can be mistaken
  // for.
  Controller().SetCableMeasurement(sim::CableMeasurement{3, 2});
  Faults().FailNext(c.command, 1, sim::Failure::Status(1), c.after);
  cable.RunCableDiagnostics();
  EXPECT_THAT(shown, ElementsAre(c.text));
  EXPECT_NE(hDevice(), nullptr);
  // A failed PHY access is reported in the result text alone: the handle stays open and the
  // activity log empty.
  EXPECT_EQ(ActivityLog(), "");
}

// The counts follow the order of the reads: 0 is the first, 1 the one after the start, 2 the first
// poll. LengthRead lets six through, so it depends on how many polls the default timing takes; a
// changed timing or poll interval moves it.
INSTANTIATE_TEST_SUITE_P(
    EachAccess, CableFailureTest,
    ::testing::Values(
        FailureCase{"FirstRead", sim::kCommandReadPhy, 0, "PhyReadRegW(25) Failed"},
        FailureCase{"StartWrite", sim::kCommandWritePhy, 0, "PhyWriteRegW(25) Failed"},
        FailureCase{"ReadAfterStart", sim::kCommandReadPhy, 1, "PhyReadRegW(25) Failed"},
        FailureCase{"PollRead", sim::kCommandReadPhy, 2, "PhyReadRegW(25) Failed"},
        FailureCase{"LengthRead", sim::kCommandReadPhy, 6, "PhyReadRegW Failed"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) {
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace orn::testing
