// orn62xx check and image from the outside: the load's report and exit code,
// the image of every sample byte by byte, decode of it giving the sample back,
// and the refusals that write nothing.
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/context.h"
#include "run_program.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace orn::cli {
namespace {

namespace fs = std::filesystem;
using orn::testing::RunProgram;

using orn::testing::ReadFile;

// The keys of a configuration file, "Section/Key" to value (no key repeats
// within a section in the samples).
std::map<std::string, std::string> ReadKeys(const fs::path& path) {
  std::map<std::string, std::string> keys;
  std::ifstream in(path);
  std::string line;
  std::string section;
  while (std::getline(in, line)) {
    // On a file with CRLF line ends getline leaves the '\r' on the line; kept, it would become
    // part of each value and break the comparisons with the decoded strings.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty() || line[0] == ';') {
      continue;
    }
    if (line[0] == '[') {
      // For "[Power]" the ']' is at index 6, so substr(1, 5) gives "Power".
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    // The split is at the first '=', so a value may itself contain one. A line without '=' is
    // passed over.
    const size_t equals = line.find('=');
    if (equals != std::string::npos) {
      keys[section + "/" + line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return keys;
}

// Steps three characters at a time, two hex digits and a separator that is never looked at:
// "00:1A:2B" gives 0x00, 0x1A, 0x2B. A lone digit at the end is dropped, empty text gives no
// bytes, and stoul throws on a pair that does not start as a number.
std::vector<uint8_t> MacBytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 3) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Used where the two sides may write hex digits in different case. The cast to unsigned char is
// needed because tolower is undefined for negative char values.
std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// Each test works in its own temporary folder: UseSample puts a configuration there, SetKey spoils
// or changes it, and Run starts the program on that folder. A test that skips UseSample therefore
// runs without a configuration file.
class ContentsCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(station_.Path().empty()); }

  orn::testing::ProgramResult Run(std::vector<std::string> args) {
    return RunProgram("orn62xx", orn::testing::InStation(folder_.string(), std::move(args)));
  }

  // Turns "6250" into "6250eep.ini" and copies that sample, so SetKey edits the copy and the
  // shared sample stays as it is.
  fs::path UseSample(const std::string& stem) {
    const fs::path path = folder_ / (stem + "eep.ini");
    fs::copy_file(fs::path(ORN_SAMPLES_DIR) / path.filename(), path,
                  fs::copy_options::overwrite_existing);
    return path;
  }

  // Replaces the value of one key line.
  static void SetKey(const fs::path& path, const std::string& key, const std::string& value) {
    std::string text = ReadFile(path);
    // The leading newline ties the match to the start of a line, so "VendorID" does not hit
    // "HubVendorID". It also means that a key on the very first line is not found, and that the
    // first match counts whatever its section.
    const size_t at = text.find("\n" + key + "=");
    // A failed ASSERT returns from this helper only; the calling test is marked failed but runs
    // on.
    ASSERT_NE(at, std::string::npos) << key;
    // Stopping at '\r' as well as '\n' keeps the file's own line ends. On a last line without a
    // newline, end is npos and replace runs to the end of the text.
    const size_t end = text.find_first_of("\r\n", at + 1);
    text.replace(at + 1, end - at - 1, key + "=" + value);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // program is started on it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

  // Must stay above folder_, which is initialised from it; members are built in the order of
  // declaration.
  orn::testing::TempFolder station_{"orn62xx-contents"};
  fs::path folder_ = station_.Path();
};

// One model under test. The stem serves both as the start of the sample's file name and as the
// --device value.
struct SampleCase {
  const char* stem;
  size_t deviceDescriptor;  // byte where the USB device descriptor begins
  // Also turns on the checks that read the HUBID section, which are skipped for the other models.
  bool hub;
};

class SampleImageTest : public ContentsCommandsTest,
                        public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleImageTest, TheImageHoldsTheSampleAndDecodesBackToIt) {
  const SampleCase& c = GetParam();
  const fs::path ini = UseSample(c.stem);
  const auto keys = ReadKeys(ini);
  const fs::path out = folder_ / "image.bin";

  // check runs first, so that a sample that does not load fails here with its report and not later
  // as a missing image.
  auto check = Run({"--device", c.stem, "check"});
  ASSERT_EQ(check.exitCode, kExitOk) << check.out << check.err;
  auto made = Run({"--device", c.stem, "image", "--out", out.string()});
  ASSERT_EQ(made.exitCode, kExitOk) << made.err;
  const std::string image = ReadFile(out);
  // Fatal on purpose: the lambdas below index the image without a range check.
  ASSERT_EQ(image.size(), 256u);
  // Without the cast a byte such as 0xA5 would be negative where char is signed.
  auto byte = [&](size_t at) { return static_cast<uint8_t>(image[at]); };
  // Words are stored low byte first: 0x09 at byte 10 and 0x04 at byte 11 give 0x0409. The shift
  // binds tighter than the '|'.
  auto word = [&](size_t at) { return static_cast<unsigned>(byte(at) | byte(at + 1) << 8); };

  // The header.
  EXPECT_EQ(byte(0), 0xA5);
  const std::vector<uint8_t> mac = MacBytes(keys.at("MacAddress/CurrentMacAddress"));
  ASSERT_EQ(mac.size(), 6u);
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 1, image.begin() + 7), mac);
  EXPECT_EQ(byte(7), std::stoul(keys.at("PollingInterval/FullSpeed")));
  EXPECT_EQ(byte(8), std::stoul(keys.at("PollingInterval/HighSpeed")));
  const bool busPowered = keys.at("Power/BusPower") == "1";
  // Bit 0 has the opposite sense of the key: BusPower=1 must leave it clear.
  EXPECT_EQ((byte(9) & 0x01) != 0, !busPowered);
  EXPECT_EQ((byte(9) & 0x04) != 0, keys.at("Power/RemoteWakeupEnable") == "1");
  EXPECT_EQ(word(10), 0x0409u);
  EXPECT_EQ(byte(22), 18);
  // The header holds the descriptor's place in 16-bit words, so 17 stands for byte 34.
  EXPECT_EQ(byte(23) * 2u, c.deviceDescriptor);

  // The device and configuration descriptors.
  const size_t d = c.deviceDescriptor;
  // The offsets from d are those of the USB device descriptor: length 18, type 1, then vendor,
  // product and release number at 8, 10 and 12.
  EXPECT_EQ(byte(d), 18);
  EXPECT_EQ(byte(d + 1), 1);
  EXPECT_EQ(word(d + 8), std::stoul(keys.at("ID/VendorID"), nullptr, 16));
  EXPECT_EQ(word(d + 10), std::stoul(keys.at("ID/ProductID"), nullptr, 16));
  EXPECT_EQ(word(d + 12), std::stoul(keys.at("ID/BcdDevice"), nullptr, 16));
  // The configuration descriptor (length 9, type 2) follows directly on the 18 bytes of the device
  // descriptor.
  EXPECT_EQ(byte(d + 18), 9);
  EXPECT_EQ(byte(d + 18 + 1), 2);
  // USB counts the maximum power in units of 2 mA, so a stored 50 means 100.
  EXPECT_EQ(byte(d + 18 + 8) * 2u, std::stoul(keys.at("Power/MaxPower")));
  if (c.hub) {
    EXPECT_EQ(word(0x20), std::stoul(keys.at("HUBID/HubVendorID"), nullptr, 16));
  }

  // decode gives the values back.
  auto decoded = Run({"--device", c.stem, "--json", "decode", out.string()});
  ASSERT_EQ(decoded.exitCode, kExitOk) << decoded.err;
  const auto values = nlohmann::json::parse(decoded.out);
  EXPECT_EQ(Lower(values["macAddress"]), Lower(keys.at("MacAddress/CurrentMacAddress")));
  EXPECT_EQ(values["vendorId"], std::stoul(keys.at("ID/VendorID"), nullptr, 16));
  EXPECT_EQ(values["productId"], std::stoul(keys.at("ID/ProductID"), nullptr, 16));
  EXPECT_EQ(values["maxPower"], std::stoul(keys.at("Power/MaxPower")));
  EXPECT_EQ(values["busPowered"], busPowered);
  EXPECT_EQ(values["serialNumber"], keys.at("SerialNumber/CurrentSerialNumber"));
  // A string whose Enable key is not "1" must decode as empty, even when the configuration holds a
  // text for it.
  for (const char* name : {"Manufacturer", "Product", "Configuration", "Interface"}) {
    const std::string expected = keys.at(std::string("String/") + name + "Enable") == "1"
                                     ? keys.at(std::string("String/") + name + "String")
                                     : std::string();
    // Builds the JSON name by lowering the first letter only: "Product" becomes "productString".
    EXPECT_EQ(values[Lower(std::string(name, 1)) + std::string(name + 1) + "String"], expected)
        << name;
  }
  EXPECT_TRUE(values["stringLengthsVerified"]);
  if (c.hub) {
    EXPECT_EQ(Lower(values["hub"]["HubVendorID"]), Lower(keys.at("HUBID/HubVendorID")));
  }
}

// The name function gives test names such as M6200A in place of a bare index.
INSTANTIATE_TEST_SUITE_P(
    Samples, SampleImageTest,
    ::testing::Values(SampleCase{"6200", 32, false}, SampleCase{"6200A", 34, false},
                      SampleCase{"6221", 58, true}, SampleCase{"6224", 58, true},
                      SampleCase{"6250", 34, false}, SampleCase{"6450", 34, false}),
    [](const auto& param) { return std::string("M") + param.param.stem; });

TEST_F(ContentsCommandsTest, CheckReportsEachBadKeyUnderTheHeadingAndExitsOne) {
  const fs::path ini = UseSample("6250");
  SetKey(ini, "VendorID", "");
  SetKey(ini, "HighSpeed", "99");
  auto text = Run({"--device", "6250", "check"});
  EXPECT_EQ(text.exitCode, kExitFailed);
  // rfind with position 0 can match only at the start, so a result of 0 means that the output
  // begins with the heading.
  EXPECT_EQ(text.out.rfind("The following errors must be corrected before writing EEPROM:\n\n", 0),
            0u)
      << text.out;
  EXPECT_NE(text.out.find("VendorID:"), std::string::npos);
  EXPECT_NE(text.out.find("HighSpeed:"), std::string::npos);

  auto json = Run({"--device", "6250", "--json", "check"});
  EXPECT_EQ(json.exitCode, kExitFailed);
  const auto report = nlohmann::json::parse(json.out);
  EXPECT_FALSE(report["valid"]);
  std::vector<std::pair<std::string, std::string>> named;
  for (const auto& entry : report["errors"]) {
    named.emplace_back(entry["section"], entry["key"]);
    EXPECT_FALSE(entry["text"].get<std::string>().empty());
  }
  // HighSpeed comes first although VendorID was spoiled first: the order of the report is part of
  // what is tested, not the order of the edits.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"PollingInterval", "HighSpeed"}, {"ID", "VendorID"}};
  EXPECT_EQ(named, expected) << json.out;
}

TEST_F(ContentsCommandsTest, CheckTellsTheHubCorrectionsAndWritesThem) {
  const fs::path ini = UseSample("6224");
  // A hub sample with this key at 0 still passes check, which sets it back to 1 in the file itself
  // and gives one message about it.
  SetKey(ini, "CompoundDevice", "0");
  auto told = Run({"--device", "6224", "--json", "check"});
  EXPECT_EQ(told.exitCode, kExitOk) << told.out << told.err;
  const auto report = nlohmann::json::parse(told.out);
  ASSERT_EQ(report["messages"].size(), 1u) << told.out;
  // Leaving out the first letter accepts both "Compound" and "compound".
  EXPECT_NE(report["messages"][0].get<std::string>().find("ompound"), std::string::npos);
  EXPECT_NE(ReadFile(ini).find("\nCompoundDevice=1"), std::string::npos);
  // Once corrected, nothing more to tell.
  auto again = Run({"--device", "6224", "--json", "check"});
  EXPECT_TRUE(nlohmann::json::parse(again.out)["messages"].empty()) << again.out;
}

TEST_F(ContentsCommandsTest, CheckNeedsTheDeviceAndTheFile) {
  auto noDevice = Run({"check"});
  EXPECT_EQ(noDevice.exitCode, kExitUsage);
  EXPECT_NE(noDevice.err.find("--device"), std::string::npos);
  // No sample was copied in this test, so the configuration file is really absent.
  auto missing = Run({"--device", "6450", "check"});
  EXPECT_EQ(missing.exitCode, kExitFailed);
  EXPECT_NE(missing.err.find("Ini file missing."), std::string::npos) << missing.err;
  // The file is still absent here, so a usage exit rather than a failed one shows that the wrong
  // size is refused before the file matters.
  auto wrongSize = Run({"--device", "6250", "--eeprom-size", "128", "check"});
  EXPECT_EQ(wrongSize.exitCode, kExitUsage);
}

TEST_F(ContentsCommandsTest, AStartUpRefusalIsStillOneJsonObject) {
  // The array behind the braced list lives as long as the loop, so the reference to each command
  // stays valid.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"--json", "--device", "6450", "check"},
        std::vector<std::string>{"--json", "--device", "6450", "image", "--out",
                                 (folder_ / "x.bin").string()}}) {
    auto refused = Run(command);
    EXPECT_EQ(refused.exitCode, kExitFailed);
    const auto json = nlohmann::json::parse(refused.out);
    EXPECT_EQ(json["valid"], false);
    EXPECT_EQ(json["device"], "ORN6450");
    EXPECT_EQ(json["refused"].get<std::string>().rfind("Ini file missing.", 0), 0u) << refused.out;
  }
}

TEST_F(ContentsCommandsTest, ImageAfterAFailedLoadIsRefusedAndWritesNothing) {
  const fs::path ini = UseSample("6200");
  // All ones is the broadcast address, which cannot belong to a single device.
  SetKey(ini, "CurrentMacAddress", "FF:FF:FF:FF:FF:FF");
  const fs::path out = folder_ / "refused.bin";
  auto made = Run({"--device", "6200", "image", "--out", out.string()});
  EXPECT_EQ(made.exitCode, kExitFailed);
  EXPECT_NE(made.err.find("Error: Ini file contains errors. Cannot save to binary file."),
            std::string::npos)
      << made.err;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ContentsCommandsTest, AnExistingFileIsReplacedOnlyWithForce) {
  UseSample("6250");
  const fs::path out = folder_ / "kept.bin";
  // Three bytes of known text, so that both an untouched file and a replaced one (256 bytes) can
  // be told apart.
  std::ofstream(out, std::ios::binary) << "old";
  auto refused = Run({"--device", "6250", "image", "--out", out.string()});
  EXPECT_EQ(refused.exitCode, kExitFailed);
  EXPECT_NE(refused.err.find("--force"), std::string::npos);
  EXPECT_EQ(ReadFile(out), "old");

  auto forced = Run({"--device", "6250", "--json", "image", "--out", out.string(), "--force"});
  EXPECT_EQ(forced.exitCode, kExitOk) << forced.err;
  EXPECT_EQ(fs::file_size(out), 256u);
  const auto result = nlohmann::json::parse(forced.out);
  EXPECT_EQ(result["result"], "written");
  EXPECT_EQ(result["bytes"], 256);

  // A folder in the way is never replaced.
  fs::create_directory(folder_ / "folder.bin");
  auto folder =
      Run({"--device", "6250", "image", "--out", (folder_ / "folder.bin").string(), "--force"});
  EXPECT_EQ(folder.exitCode, kExitFailed);
  EXPECT_TRUE(fs::is_directory(folder_ / "folder.bin"));
}

TEST_F(ContentsCommandsTest, YesAndNoTogetherAreAUsageError) {
  // With a good configuration in place, only the pair of options is left to cause the error.
  UseSample("6250");
  auto both = Run({"--device", "6250", "check", "--yes", "--no"});
  EXPECT_EQ(both.exitCode, kExitUsage);
}

}  // namespace
}  // namespace orn::cli
