// Image build and decode from the Ethernet groups, and a whole configuration
// file load, the byte map and comparison of an image, on a copy of the ORN6250 sample in a
// temporary folder.
#include <cstdio>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "eeprom/byte_map.h"
#include "eeprom/eeprom_image.h"
#include "fields/ethernet_config.h"
#include "fields/field.h"
#include "fields/ini_file.h"
#include "session/session.h"

namespace {

// The session, a private copy of the sample, and the groups loaded from it.
class Station {
 public:
  Station() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orn-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    folder_ = pattern;
    orn::SetSessionDevice(orn::kDevice6250);
    orn::SetEepromSize(256);
    std::string path = orn::IniPathFor(folder_, orn::kDevice6250);
    std::filesystem::copy_file(orn::IniPathFor(ORN_SAMPLES_DIR, orn::kDevice6250), path);
    orn::SetIniFilePath(path);
    ethernet.Create(orn::kDevice6250);
    orn::UpdateStringBudgetFromSession();
    if (!ethernet.Load() || !orn::RecordIniTime()) {
      std::fprintf(stderr, "%s\n", orn::ErrorReport().c_str());
      std::abort();
    }
    orn::ClearErrorReport();
  }
  ~Station() { std::filesystem::remove_all(folder_); }

  // The configuration the contents page would hold, loaded from the file.
  orn::EthernetConfig ethernet;

 private:
  std::string folder_;
};

void BuildAndDecode(benchmark::State& state) {
  Station station;
  orn::EepromImage image;
  for (auto _ : state) {
    bool built = station.ethernet.BuildImage(image);
    image.DecodeEthernet();
    benchmark::DoNotOptimize(built);
    benchmark::DoNotOptimize(image.ethernet.mac);
  }
}
BENCHMARK(BuildAndDecode);

void LoadWholeFile(benchmark::State& state) {
  Station station;
  for (auto _ : state) {
    orn::ClearErrorReport();
    benchmark::DoNotOptimize(station.ethernet.Load());
  }
}
BENCHMARK(LoadWholeFile)->Unit(benchmark::kMicrosecond);

// The byte map of a 512-byte image built from the sample, and the comparison
// of that image with one whose MAC address and serial number counted on.
void MapAndCompare512(benchmark::State& state) {
  Station station;
  orn::SetEepromSize(512);
  orn::EepromImage image;
  if (!station.ethernet.BuildImage(image)) {
    std::abort();
  }
  std::vector<uint8_t> a(image.Bytes().begin(), image.Bytes().begin() + 512);
  std::vector<uint8_t> b = a;
  b[6] ^= 1;
  b[0x70] ^= 1;
  for (auto _ : state) {
    const orn::ByteMap map = orn::MapImage(orn::kDevice6250, 512, a);
    const orn::ImageDifferences differences = orn::CompareImages(orn::kDevice6250, 512, a, b);
    benchmark::DoNotOptimize(map.regions.size());
    benchmark::DoNotOptimize(differences.settings.size());
  }
}
BENCHMARK(MapAndCompare512)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
