// Every file of the seed corpus and every crash kept from fuzzing, run through
// its fuzz target's body: a crash found once stays a test case for good.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "targets.h"

namespace orn::fuzz {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* label;  // the test case's name
  const char* name;   // folder name under corpus/ and crashes/
  int (*body)(const uint8_t*, size_t);
  // Seed folders outside fuzz/ that feed the same target.
  std::vector<std::string> moreSeeds;
};

std::vector<fs::path> InputsOf(const Target& target) {
  std::vector<fs::path> folders = {fs::path(ORN_FUZZ_DIR) / "corpus" / target.name,
                                   fs::path(ORN_FUZZ_DIR) / "crashes" / target.name};
  for (const std::string& more : target.moreSeeds) {
    folders.emplace_back(more);
  }
  std::vector<fs::path> files;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.is_regular_file()) {
        files.push_back(entry.path());
      }
    }
  }
  return files;
}

class ReplayTest : public ::testing::TestWithParam<Target> {};

TEST_P(ReplayTest, EveryKeptInputRunsCleanly) {
  const std::vector<fs::path> files = InputsOf(GetParam());
  ASSERT_FALSE(files.empty()) << "no seed inputs for " << GetParam().name;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(file.string());
    EXPECT_EQ(GetParam().body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ReplayTest,
    ::testing::Values(Target{"ImageDecoder", "image_decoder", FuzzImageDecoder, {}},
                      Target{
                          "ProfileReader", "profile_reader", FuzzProfileReader, {ORN_SAMPLES_DIR}},
                      Target{"FrameReader", "frame_reader", FuzzFrameReader, {}}),
    [](const ::testing::TestParamInfo<Target>& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace orn::fuzz
