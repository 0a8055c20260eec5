// One burn cycle without tests on an ORN6250 with a 512-byte EEPROM whose
// write cycle is modelled (5 ms a byte): the wall time of the whole cycle
// against the time the device itself needs. The difference is everything
// else (building the image, the driver round trips, the read-back, the burn
// record, the journal, the count-up saved to the configuration file); it
// should stay under 2 % of the device time.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdlib.h>
#include <string>

#include <benchmark/benchmark.h>

#include "device/activity_log.h"
#include "device/channel.h"
#include "eeprom/eeprom_image.h"
#include "ethernet/production_run.h"
#include "ethernet/programmer_station.h"
#include "fields/ethernet_config.h"
#include "fields/field.h"
#include "fields/ini_file.h"
#include "platform/control_device.h"
#include "session/session.h"
#include "sim/sim_provider.h"

namespace {

// A page that only logs: the cycle's lines reach the activity log as on
// the real page.
class LoggingStation final : public orn::ProgrammerStation {
 public:
  void Write(std::string_view text, bool, bool, bool toLog) override {
    if (toLog) {
      orn::AppendLog(text);
    }
  }
  bool AutoBurnChecked() const override { return false; }
  void SetAutoBurn(bool) override {}
  bool TestDeviceChecked() const override { return false; }
  bool ShowsEepromContents() const override { return false; }
  bool ShowsFileContents() const override { return false; }
  void ShowEepromContents(orn::EepromImage&) override {}
  void ShowFileViews() override {}
  void ShowCurrentMacAndSerial(const std::string&, const std::string&) override {}
  void SetConnectionLine(const std::string&) override {}
  orn::ui::LResult QueryProgrammerSheet(orn::ui::WParam, orn::ui::LParam) override { return 0; }
  void AnnounceConnection(bool) override {}
  // No contents page in the bench.
  void ShowContentsFileRows() override {}
  void InvalidateContents() override {}
  void StopPresenceTimer() override {}
  void StartPresenceTimer() override {}
  void WriteThroughProgrammingPage() override {}
};

class Station {
 public:
  Station() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orn-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    folder_ = pattern;
    orn::SetExeFolder(folder_);
    orn::SetSessionDevice(orn::kDevice6250);
    orn::SetEepromSize(512);
    const std::string path = orn::IniPathFor(folder_, orn::kDevice6250);
    std::filesystem::copy_file(orn::IniPathFor(ORN_SAMPLES_DIR, orn::kDevice6250), path);
    orn::SetIniFilePath(path);
    ethernet.Create(orn::kDevice6250);
    orn::UpdateStringBudgetFromSession();
    if (!ethernet.Load() || !orn::RecordIniTime()) {
      std::fprintf(stderr, "%s\n", orn::ErrorReport().c_str());
      std::abort();
    }
    orn::SetDiagnosticSink([](std::string_view) {});
    orn::sim::SimOptions options;
    options.model = orn::sim::kModel6250;
    options.eepromSize = 512;
    options.eepromWriteCycleMicros = orn::sim::kTypicalWriteCycleMicros;
    std::string error;
    simulator_ = orn::sim::SimProvider::Create(options, error);
    if (!simulator_) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    orn::platform::SetControlDeviceProvider(simulator_.get());
    if (!orn::Open62000Device()) {
      std::fprintf(stderr, "the simulated device did not open\n");
      std::abort();
    }
  }
  ~Station() {
    orn::CloseDevice();
    orn::platform::SetControlDeviceProvider(nullptr);
    orn::ResetIniFileState();
    std::filesystem::remove_all(folder_);
  }

  orn::sim::SimulatedController& Controller() { return simulator_->Controller(); }

  // The configuration the contents page would hold, loaded from the file.
  orn::EthernetConfig ethernet;

 private:
  std::string folder_;
  std::unique_ptr<orn::sim::SimProvider> simulator_;
};

void BurnWithoutTests(benchmark::State& state) {
  Station station;
  LoggingStation page;
  orn::ProductionRun run(page, station.ethernet);
  orn::EepromImage image;
  double wallSeconds = 0;
  double deviceSeconds = 0;
  for (auto _ : state) {
    const uint64_t deviceBefore = station.Controller().ModelledWriteMicros();
    const auto start = std::chrono::steady_clock::now();
    run.BurnCycle(image);
    const auto end = std::chrono::steady_clock::now();
    if (run.LastSummary().result != orn::BurnResult::kBurned) {
      state.SkipWithError("the burn failed");
      return;
    }
    wallSeconds += std::chrono::duration<double>(end - start).count();
    deviceSeconds +=
        static_cast<double>(station.Controller().ModelledWriteMicros() - deviceBefore) / 1e6;
  }
  state.counters["device_s"] =
      benchmark::Counter(deviceSeconds, benchmark::Counter::kAvgIterations);
  state.counters["wall_s"] = benchmark::Counter(wallSeconds, benchmark::Counter::kAvgIterations);
  state.counters["overhead_%"] =
      deviceSeconds > 0 ? 100.0 * (wallSeconds - deviceSeconds) / deviceSeconds : 0.0;
}
BENCHMARK(BurnWithoutTests)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
