// orn62xx from the outside: sensing, exit codes, image round trips, the daemon.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/context.h"
#include "platform/paths.h"
#include "run_program.h"
#include "session/session.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "test_images.h"

namespace orn::cli {
namespace {

namespace fs = std::filesystem;
using orn::testing::RunProgram;

// Runs the orn62xx program with given arguments and judges it by its exit code, its output and its
// error text; a few tests call the code behind it directly instead. Every CliTest has a temporary
// station folder of its own, which Run passes to the program. Image files written there are fed to
// decode or to the simulated device, and what one command leaves behind is checked with the next.
// The last test also starts the simulator daemon, whose device keeps its state between separate
// runs of the program.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(station_.Path().empty()); }

  // The station arguments are added by InStation, so a test lists just the options and command it
  // is about.
  orn::testing::ProgramResult Run(std::vector<std::string> args) {
    return RunProgram("orn62xx", orn::testing::InStation(folder_.string(), std::move(args)));
  }

  orn::testing::TempFolder station_{"orn62xx-cli"};
  // Initialised from station_, so it has to stay declared after it.
  fs::path folder_ = station_.Path();
};

TEST(ParseDeviceCode, AcceptsTheWaysUsersWriteAModel) {
  // The digits are read as hexadecimal, with an optional "ORN" or "0x" in either case, and 0 means
  // no known model. "6223" gives 0x6224 because the two hub models share a code. "62500" gives 0:
  // a known model at the start of a longer text is not enough.
  struct Row {
    const char* text;
    int32_t code;
  } rows[] = {
      {"6200", 0x6200},
      {"ORN6200A", 0x6200A},
      {"orn6200a", 0x6200A},
      {"0x6221", 0x6221},
      {"6223", 0x6224},
      {"ORN6224", 0x6224},
      {"6250", 0x6250},
      {"0X6450", 0x6450},
      {"6299", 0},
      {"", 0},
      {"ORN", 0},
      {"62500", 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ParseDeviceCode(row.text), row.code) << row.text;
  }
}

TEST(DeviceChoices, NameEveryModelTheWayDeviceAcceptsIt) {
  EXPECT_EQ(DeviceChoices(), "6200, 6200A, 6221, 6223, 6224, 6250, 6450");
  EXPECT_EQ(DeviceName(0x6200A), "ORN6200A");
  EXPECT_EQ(DeviceName(0x6224), "ORN6224");
  // Naming does not check the model: a code that is no known device is still written out as its
  // hexadecimal digits.
  EXPECT_EQ(DeviceName(0x1234), "ORN1234");
}

TEST_F(CliTest, SensingWithGivenValuesLeavesTheSessionAlone) {
  GlobalOptions options;
  options.folder = folder_.string();
  options.settings = (folder_ / "settings.ini").string();
  options.driver = "sim:model=6224,eeprom=512";
  // The type asked for differs from the simulated chip while the size agrees, so the type alone
  // makes the device unusable.
  options.device = "6221";
  options.eepromSize = 512;
  // The session is global state of this process. It is reset here so that the zeros checked below
  // do not depend on an earlier test, and again at the end for later ones.
  ResetSession();
  {
    // The inner block destroys the context before the session is reset for the last time.
    Context context(options);
    ASSERT_EQ(context.Setup(""), kExitOk);
    const SenseResult sensed = context.Sense();
    EXPECT_FALSE(sensed.usable);
    // The result names the chip that was really found, even though it cannot be used.
    EXPECT_EQ(sensed.deviceCode, kDevice6224);
    EXPECT_EQ(sensed.message, "Incompatible device sensed.");
    // The given type counted as the session's without becoming it: the hub
    // remap flag of a 0x6221 session stays untouched.
    EXPECT_EQ(DeviceCode(), 0);
    EXPECT_EQ(EepromSize(), 0);
    EXPECT_TRUE(FullHubRemap());
  }
  ResetSession();
}

// No program loads the PostgreSQL client library (and the TLS, Kerberos
// and LDAP libraries it pulls in) until a PostgreSQL ledger is opened, nor
// SQLite until a SQLite ledger is: the dynamic loader lists what each one
// loads at its start.
TEST(LoadedLibraries, NoProgramLoadsALedgerLibraryAtItsStart) {
  for (const char* program : {"orn62xx", "orn62xx-simd", "orn62xx-utility"}) {
    if (!fs::exists(fs::path(platform::ExecutableFolder()) / program)) {
      continue;  // the desktop program is not built without Qt
    }
    // With this variable set, the dynamic loader prints the libraries it would load and exits
    // without running the program, much as ldd does. That is why no arguments are needed.
    const auto listed = RunProgram(program, {}, {"LD_TRACE_LOADED_OBJECTS=1"});
    ASSERT_EQ(listed.exitCode, 0) << program << listed.err;
    // Proves that a list was printed at all; with empty output the checks for absent libraries
    // would pass for nothing.
    EXPECT_NE(listed.out.find("libc.so"), std::string::npos) << program << listed.out;
    for (const char* library : {"libpq", "libssl", "libkrb5", "libldap", "libsqlite3"}) {
      EXPECT_EQ(listed.out.find(library), std::string::npos) << program << listed.out;
    }
  }
}

// Each way of asking for the help lists every command with its
// description, and each command's own help its options, though a start-up
// defines only the commands it is given.
TEST_F(CliTest, EveryWayOfAskingForHelpListsEveryCommand) {
  // In the last form "sense" is the value of --ledger and not a command, so the general help is
  // still what is asked for.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"-fh"}, {"--json", "--help"}, {"--ledger", "sense", "--help"}}) {
    auto result = Run(args);
    ASSERT_EQ(result.exitCode, kExitOk) << args[0] << result.err;
    for (const Command& command : AllCommands()) {
      // The spaces around the name tie the match to the list of commands; a bare "read" could be
      // found inside some other word.
      EXPECT_NE(result.out.find("  " + command.name + " "), std::string::npos)
          << args[0] << " " << command.name << result.out;
      // Comparing just the first 30 characters leaves room for a long description to be wrapped
      // further on. A shorter one is compared whole.
      EXPECT_NE(result.out.find(command.description.substr(0, 30)), std::string::npos)
          << args[0] << " " << command.name << result.out;
    }
  }
  auto write = Run({"write", "--help"});
  ASSERT_EQ(write.exitCode, kExitOk) << write.err;
  EXPECT_NE(write.out.find("--verify"), std::string::npos) << write.out;
  // A command name may be two words, and its help must be that of the inner command.
  auto status = Run({"ledger", "export", "--help"});
  ASSERT_EQ(status.exitCode, kExitOk) << status.err;
  EXPECT_NE(status.out.find("--jsonl"), std::string::npos) << status.out;
}

TEST_F(CliTest, HelpListsTheDeviceTypes) {
  auto result = Run({"--help"});
  ASSERT_EQ(result.exitCode, kExitOk);
  // The same text that DeviceChoices() is tested for, so a new model changes both places.
  EXPECT_NE(result.out.find("6200, 6200A, 6221, 6223, 6224, 6250, 6450"), std::string::npos)
      << result.out;
}

TEST_F(CliTest, SenseReportsTheDefaultSimulatedDevice) {
  // With no --driver given, the program falls back on a simulated ORN6250 with 256 bytes. Several
  // tests below count on that default.
  auto result = Run({"sense"});
  ASSERT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_NE(result.out.find("Device: ORN6250\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("EEPROM size: 256\n"), std::string::npos);
  EXPECT_NE(result.out.find("Driver version: "), std::string::npos);
}

TEST_F(CliTest, SenseTakesTheModelAndSizeFromTheDriverOptions) {
  auto result = Run({"--driver", "sim:model=6224,eeprom=512", "--json", "sense"});
  ASSERT_EQ(result.exitCode, kExitOk) << result.err;
  auto json = nlohmann::json::parse(result.out);
  EXPECT_EQ(json["device"], "ORN6224");
  // Size and usability are a JSON number and a boolean, not strings.
  EXPECT_EQ(json["eepromSize"], 512);
  EXPECT_EQ(json["usable"], true);
}

TEST_F(CliTest, ADeviceOfAnotherTypeThanAskedForIsNoUsableDevice) {
  // The default simulated chip is an ORN6250, so asking for a 6450 finds a device, but not a
  // usable one. The reason goes to the error output.
  auto result = Run({"--device", "6450", "sense"});
  EXPECT_EQ(result.exitCode, kExitNoDevice);
  EXPECT_NE(result.err.find("Incompatible device sensed."), std::string::npos) << result.err;
}

TEST_F(CliTest, ADeviceCommandRefusesADeviceOfAnotherSizeThanGiven) {
  // The model matches the default device and only the size is wrong, 512 against 256.
  auto result = Run({"--device", "6250", "--eeprom-size", "512", "erase", "--yes"});
  EXPECT_EQ(result.exitCode, kExitNoDevice);
  EXPECT_NE(result.err.find("Incompatible EEPROM Size sensed."), std::string::npos) << result.err;
  // The same command with the true size goes through, which shows that the size was the sole
  // reason for the refusal.
  EXPECT_EQ(Run({"--device", "6250", "--eeprom-size", "256", "erase", "--yes"}).exitCode, kExitOk);
}

TEST_F(CliTest, UsageErrorsExitWithTwo) {
  // Giving nothing at all is an error, while asking for help, checked at the end, is a success.
  EXPECT_EQ(Run({}).exitCode, kExitUsage);
  EXPECT_EQ(Run({"frobnicate"}).exitCode, kExitUsage);
  EXPECT_EQ(Run({"--device", "6299", "sense"}).exitCode, kExitUsage);
  // A size that no device has is a usage error. A possible size that merely differs from the
  // chip's, as in the test above, exits with kExitNoDevice.
  EXPECT_EQ(Run({"--eeprom-size", "300", "sense"}).exitCode, kExitUsage);
  EXPECT_EQ(Run({"--driver", "floppy", "sense"}).exitCode, kExitUsage);
  EXPECT_EQ(Run({"--help"}).exitCode, kExitOk);
  EXPECT_EQ(Run({"sense", "--help"}).exitCode, kExitOk);
}

TEST_F(CliTest, ReadThenDecodeShowTheSameContents) {
  fs::path device = folder_ / "device.bin";
  std::ofstream(device, std::ios::binary)
      << orn::testing::ValidImageBytes("Maker", "Adapter", "Config");
  fs::path image = folder_ / "x.bin";
  // The simulated device takes its contents from the file. The read command writes them to --out
  // and also prints them decoded.
  auto read = Run({"--driver", "sim:image=" + device.string(), "read", "--out", image.string()});
  ASSERT_EQ(read.exitCode, kExitOk) << read.err;
  ASSERT_EQ(fs::file_size(image), 256u);
  auto decoded = Run({"--device", "6250", "decode", image.string()});
  ASSERT_EQ(decoded.exitCode, kExitOk) << decoded.err;
  // The two outputs must be equal to the letter, so neither command may print anything of its own,
  // such as a file name.
  EXPECT_EQ(decoded.out, read.out);
  EXPECT_NE(decoded.out.find("MAC Address:\t\t"), std::string::npos);
  EXPECT_NE(decoded.out.find("Signature: 0x"), std::string::npos);
}

TEST_F(CliTest, HubModelsShowTheHubFieldsAfterTheEthernetOnes) {
  fs::path device = folder_ / "hub.bin";
  std::ofstream(device, std::ios::binary) << orn::testing::ValidHubImageBytes();
  auto decoded = Run({"--device", "6224", "decode", device.string()});
  ASSERT_EQ(decoded.exitCode, kExitOk) << decoded.err;
  const size_t heading = decoded.out.find("*** HUB FIELDS FOLLOW ***\n");
  ASSERT_NE(heading, std::string::npos) << decoded.out;
  // Compares positions: the signature has to stand before the hub heading. If it were missing,
  // find would give npos, which is not less, and the check would fail too.
  EXPECT_LT(decoded.out.find("Signature: 0xA5"), heading);
  // The line break in front ties each field to the start of a line, so a name cannot match the
  // tail of a longer one. IDs are shown as four hexadecimal digits, the power and port values as
  // decimal numbers.
  for (const char* line :
       {"\nHubVendorID:\t1A2B\n", "\nHubDeviceID:\t0100\n", "\nHubSelfPower:\t1\n",
        "\nMaxPowerSelfPowered:\t100\n", "\nPowerOnTime:\t100\n", "\nBoostPort0:\t3\n",
        "\nPhysicalPort1Mapped:\t5\n", "\nPhysicalPort5Mapped:\t1\n", "\nReset:\t0\n"}) {
    EXPECT_NE(decoded.out.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(decoded.out.find('\r'), std::string::npos);

  // The device shows the same.
  auto read = Run({"--driver", "sim:model=6224,eeprom=256,image=" + device.string(), "read"});
  ASSERT_EQ(read.exitCode, kExitOk) << read.err;
  // Reading a device that holds this image must give the same text as decoding the file.
  EXPECT_EQ(read.out, decoded.out);

  auto json = Run({"--json", "--device", "6224", "decode", device.string()});
  ASSERT_EQ(json.exitCode, kExitOk) << json.err;
  const auto out = nlohmann::json::parse(json.out);
  ASSERT_TRUE(out.contains("hub"));
  // Adding or removing a hub field changes this count.
  EXPECT_EQ(out["hub"].size(), 49u);
  // The IDs are strings of hexadecimal digits in JSON, while the power and port values below are
  // numbers.
  EXPECT_EQ(out["hub"]["HubVendorID"], "1A2B");
  EXPECT_EQ(out["hub"]["HubProductID"], "2224");
  EXPECT_EQ(out["hub"]["MaxPowerSelfPowered"], 100);
  EXPECT_EQ(out["hub"]["PhysicalPort2Mapped"], 4);
  EXPECT_EQ(out["hub"]["PortRemappingEnable"], 1);
}

TEST_F(CliTest, OnlyHubModelsShowHubFields) {
  fs::path image = folder_ / "plain.bin";
  std::ofstream(image, std::ios::binary) << orn::testing::ValidImageBytes("Maker", "A", "C");
  auto decoded = Run({"--device", "6250", "decode", image.string()});
  ASSERT_EQ(decoded.exitCode, kExitOk) << decoded.err;
  EXPECT_EQ(decoded.out.find("HUB FIELDS"), std::string::npos);
  auto json = Run({"--json", "--device", "6250", "decode", image.string()});
  // For other models the key is left out altogether, not given as an empty object.
  EXPECT_FALSE(nlohmann::json::parse(json.out).contains("hub"));
}

TEST_F(CliTest, AnErasedHubImageShowsNoHubFieldsButJsonKeepsTheValues) {
  fs::path image = folder_ / "erased.bin";
  // An erased chip reads as 0xFF throughout, so the signature is not the 0xA5 of a valid image.
  // The text then drops the hub part, while JSON still gives the raw values: FFFF for a two-byte
  // ID and 255 for a single byte.
  std::ofstream(image, std::ios::binary) << std::string(256, '\xFF');
  auto decoded = Run({"--device", "6224", "decode", image.string()});
  ASSERT_EQ(decoded.exitCode, kExitOk) << decoded.err;
  EXPECT_EQ(decoded.out.find("HUB FIELDS"), std::string::npos);
  auto json = Run({"--json", "--device", "6224", "decode", image.string()});
  const auto out = nlohmann::json::parse(json.out);
  EXPECT_EQ(out["signatureValid"], false);
  EXPECT_EQ(out["hub"]["HubVendorID"], "FFFF");
  EXPECT_EQ(out["hub"]["BoostPort0"], 255);
}

TEST_F(CliTest, DecodeRefusesFilesThatAreNoImage) {
  fs::path shortFile = folder_ / "short.bin";
  // 100 bytes is not the size of an image, so the file is refused for its length.
  std::ofstream(shortFile, std::ios::binary) << std::string(100, '\xCC');
  EXPECT_EQ(Run({"--device", "6250", "decode", shortFile.string()}).exitCode, kExitFailed);
  EXPECT_EQ(Run({"--device", "6250", "decode", (folder_ / "missing.bin").string()}).exitCode,
            kExitFailed);
  EXPECT_EQ(Run({"--device", "6250", "decode", folder_.string()}).exitCode, kExitFailed);
  // Without --device the command line itself is incomplete. That is reported as a usage error even
  // though the file is unfit as well.
  EXPECT_EQ(Run({"decode", shortFile.string()}).exitCode, kExitUsage);
  fs::path image = folder_ / "ok.bin";
  // A file of a proper length, so the refusal below comes from the 512 given against its 256
  // bytes.
  std::ofstream(image, std::ios::binary) << std::string(256, '\xCC');
  EXPECT_EQ(Run({"--device", "6250", "--eeprom-size", "512", "decode", image.string()}).exitCode,
            kExitFailed);
}

TEST_F(CliTest, EraseLeavesEveryByteErased) {
  ASSERT_EQ(Run({"erase", "--yes"}).exitCode, kExitOk);
  fs::path image = folder_ / "erased.bin";
  // A separate run of the program reads the chip back, so the erased contents must have been kept
  // after the first run ended.
  ASSERT_EQ(Run({"read", "--out", image.string()}).exitCode, kExitOk);
  EXPECT_EQ(orn::testing::ReadFile(image), std::string(256, '\xFF'));
}

TEST_F(CliTest, SenseThroughTheDaemonFollowsPlugAndUnplug) {
  std::string socket = (folder_ / "sim.sock").string();
  int daemon = orn::testing::StartProgram(
      "orn62xx-simd", {"serve", "--socket", socket, "--model", "6200", "--eeprom", "128"});
  // Starting the daemon does not wait for its socket, so commands may be sent only after this.
  ASSERT_TRUE(orn::testing::WaitForDaemon(daemon, socket));
  auto sensed = Run({"--driver", "unix:" + socket, "sense"});
  EXPECT_EQ(sensed.exitCode, kExitOk) << sensed.err;
  // The line break matters: without it "ORN6200A" would match as well.
  EXPECT_NE(sensed.out.find("Device: ORN6200\n"), std::string::npos) << sensed.out;
  EXPECT_NE(sensed.out.find("EEPROM size: 128\n"), std::string::npos);

  // Run with "unplug", the daemon's own program is a client that changes the device in the one
  // already serving. Each sense then connects anew and finds the current state.
  ASSERT_EQ(RunProgram("orn62xx-simd", {"unplug", "--socket", socket}).exitCode, 0);
  EXPECT_EQ(Run({"--driver", "unix:" + socket, "sense"}).exitCode, kExitNoDevice);
  ASSERT_EQ(RunProgram("orn62xx-simd", {"plug", "--socket", socket}).exitCode, 0);
  EXPECT_EQ(Run({"--driver", "unix:" + socket, "sense"}).exitCode, kExitOk);

  // A driver that asks the program to close ends the command as refused,
  // after its message.
  ASSERT_EQ(RunProgram("orn62xx-simd", {"fault", "--socket", socket, "deny-open", "on"}).exitCode,
            0);
  auto denied = Run({"--driver", "unix:" + socket, "sense"});
  // A refused open is a failure, kept apart from kExitNoDevice, which the unplugged device gave
  // above.
  EXPECT_EQ(denied.exitCode, kExitFailed);
  EXPECT_NE(denied.err.find("Open File ORN6200_IOCTL Failed! You don't have enough access right"),
            std::string::npos)
      << denied.err;
  orn::testing::StopProgram(daemon);

  // The driver text is well formed but nobody answers on the socket, so this counts as no device
  // and not as a usage error.
  EXPECT_EQ(Run({"--driver", "unix:" + (folder_ / "none.sock").string(), "sense"}).exitCode,
            kExitNoDevice);
}

}  // namespace
}  // namespace orn::cli
