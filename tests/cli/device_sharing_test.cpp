// Several orn62xx programs on one simulated device at once, and programs killed
// in the middle of a command: the device's EEPROM stays exactly as it was.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run_program.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace orn::cli {
namespace {

namespace fs = std::filesystem;
using orn::testing::RunProgram;
using orn::testing::StartProgram;
using orn::testing::WaitForDaemon;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  const std::string bytes = orn::testing::ReadFile(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Gives the exit code, or 128 plus the signal number as a shell does: SIGKILL (9) gives 137.
// Returns -1 when waitpid fails, which includes a second wait for the same child, so call it once
// per pid.
int WaitFor(int pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) {
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Holds one known image and makes simulated devices from it. The tests start programs against such
// a device, then compare what DeviceBytes reads back with image_ or with an erased EEPROM.
class DeviceSharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A valid-looking image: the signature byte first, no byte erased or zero.
    image_.resize(256);
    for (size_t i = 0; i < image_.size(); ++i) {
      // Values run from 0x40 to 0xBF: byte 1 is 0x40 + 37 = 0x65, byte 4 is 0x40 + 148 % 128 =
      // 0x54. As 37 is odd, 128 neighbouring bytes all differ, so shifted contents show up too.
      image_[i] = static_cast<uint8_t>(0x40 + (i * 37) % 0x80);
    }
    // Set after the loop, which would otherwise leave 0x40 here.
    image_[0] = 0xA5;
    std::ofstream(imagePath_, std::ios::binary)
        .write(reinterpret_cast<const char*>(image_.data()), 256);
  }

  // Every program gets the same folder and settings file, so they share more than the device. The
  // options go before the command.
  std::vector<std::string> Args(const std::string& driver, std::vector<std::string> command) {
    std::vector<std::string> args = {"--folder",   folder_.string(),
                                     "--settings", (folder_ / "settings.ini").string(),
                                     "--driver",   driver};
    args.insert(args.end(), command.begin(), command.end());
    return args;
  }

  // A fresh simulated device holding the image, kept in its own state file.
  std::string NewDevice(const std::string& name) {
    const std::string state = (folder_ / name).string();
    // Running one command with both image= and state= fills the state file. The driver string
    // returned leaves out image=, so later commands go by the state and do not load the image
    // again.
    auto made = RunProgram("orn62xx",
                           Args("sim:image=" + imagePath_.string() + ",state=" + state, {"sense"}));
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return "sim:state=" + state;
  }

  // The device's EEPROM as the next command reads it; empty when it fails.
  std::vector<uint8_t> DeviceBytes(const std::string& driver) {
    const fs::path out = folder_ / "check.bin";
    // Removed first so that an earlier result cannot be taken for this one.
    fs::remove(out);
    auto read = RunProgram("orn62xx", Args(driver, {"read", "--out", out.string()}));
    EXPECT_EQ(read.exitCode, 0) << read.err;
    // An empty result equals neither the image nor an erased EEPROM, so a failed read also counts
    // as a changed device in the callers.
    return read.exitCode == 0 ? ReadBytes(out) : std::vector<uint8_t>{};
  }

  orn::testing::TempFolder station_{"orn62xx-sharing"};
  fs::path folder_ = station_.Path();
  fs::path imagePath_ = folder_ / "image.bin";
  std::vector<uint8_t> image_;
};

// The desktop program, a second window and a script on one device.
TEST_F(DeviceSharingTest, ProgramsReadingOneDeviceAtOnceAllSeeItAndLeaveItAsItWas) {
  constexpr int kPrograms = 8;
  constexpr int kRuns = 4;
  struct Row {
    const char* name;
    bool daemon;
  } rows[] = {{"shared state file", false}, {"through orn62xx-simd", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int failed = 0;
    int wrongOutput = 0;
    int changedDevice = 0;
    for (int run = 0; run < kRuns; ++run) {
      std::string driver;
      int daemon = -1;
      if (row.daemon) {
        const fs::path socket = folder_ / ("simd" + std::to_string(run) + ".sock");
        daemon = StartProgram(
            "orn62xx-simd", {"serve", "--socket", socket.string(), "--image", imagePath_.string()});
        // The clients must not start before the daemon accepts connections, or they would fail for
        // a reason not under test.
        EXPECT_TRUE(WaitForDaemon(daemon, socket.string()));
        driver = "unix:" + socket.string();
      } else {
        driver = NewDevice("run" + std::to_string(run) + ".state");
      }
      // All programs are started before any is waited for; waiting inside this loop would run them
      // one after another.
      std::vector<int> pids;
      for (int i = 0; i < kPrograms; ++i) {
        const fs::path out = folder_ / ("out" + std::to_string(i) + ".bin");
        // The names repeat in each run, and a good file left from the last one would hide a
        // program that wrote nothing.
        fs::remove(out);
        pids.push_back(StartProgram("orn62xx", Args(driver, {"read", "--out", out.string()})));
      }
      for (int i = 0; i < kPrograms; ++i) {
        failed += WaitFor(pids[static_cast<size_t>(i)]) != 0 ? 1 : 0;
        // Read only after this program has ended, when its output is complete.
        wrongOutput += ReadBytes(folder_ / ("out" + std::to_string(i) + ".bin")) != image_ ? 1 : 0;
      }
      changedDevice += DeviceBytes(driver) != image_ ? 1 : 0;
      if (daemon > 0) {
        orn::testing::StopProgram(daemon);
      }
    }
    std::cout << "[ figures  ] " << row.name << ": " << kPrograms << " programs x " << kRuns
              << " runs: " << failed << " failed, " << wrongOutput << " read other contents, "
              << changedDevice << " runs changed the EEPROM\n";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(wrongOutput, 0);
    EXPECT_EQ(changedDevice, 0);
  }
}

TEST_F(DeviceSharingTest, AnEraseRacingSensesStaysErased) {
  constexpr int kRuns = 4;
  const std::vector<uint8_t> erased(256, 0xFF);
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    const std::string driver = NewDevice("erase" + std::to_string(run) + ".state");
    // The senses start first and are not waited for, so the erase can fall anywhere within them.
    std::vector<int> senses;
    for (int i = 0; i < 3; ++i) {
      senses.push_back(StartProgram("orn62xx", Args(driver, {"sense"})));
    }
    auto erase = RunProgram("orn62xx", Args(driver, {"erase", "--yes"}));
    // Waited for before the ASSERT below, which could otherwise leave the test with children still
    // running.
    for (int pid : senses) {
      EXPECT_EQ(WaitFor(pid), 0);
    }
    ASSERT_EQ(erase.exitCode, 0) << erase.err;
    EXPECT_EQ(erase.out, "EEPROM erased.\n");
    // Read after every sense has ended, so one that put back bytes it had saved before the erase
    // would be noticed.
    EXPECT_EQ(DeviceBytes(driver), erased) << "nothing of the old image came back";
  }
}

TEST_F(DeviceSharingTest, ACommandWaitsItsTimeThenNamesTheProgramHoldingTheDevice) {
  const std::string driver = NewDevice("held.state");
  const std::string lockPath = (folder_ / "held.state.lock").string();
  // The test itself plays the other program. A flock belongs to the open file description, which a
  // child would share through an inherited descriptor; O_CLOEXEC keeps it out of the program
  // started below.
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const std::string holder = "bench-script, process 4711\n";
  // Emptied first so that no tail of a longer, older note stays behind the new one.
  ASSERT_EQ(::ftruncate(lock, 0), 0);
  ASSERT_EQ(::pwrite(lock, holder.data(), holder.size(), 0), static_cast<ssize_t>(holder.size()));

  const auto start = std::chrono::steady_clock::now();
  auto read = RunProgram("orn62xx", Args(driver, {"read"}));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_NE(read.exitCode, 0);
  EXPECT_NE(read.err.find("Device is in use by another program (bench-script, process 4711)."),
            std::string::npos)
      << read.err;
  // Only a lower bound, so a slow machine cannot fail the test.
  EXPECT_GE(waited, std::chrono::seconds(4)) << "it waited before giving up";
  EXPECT_EQ(read.out, "");

  ::close(lock);  // as when the holder ends or dies
  // Closing the only descriptor frees the lock while the test leaves its note in the file: the
  // lock decides, not the text.
  EXPECT_EQ(DeviceBytes(driver), image_);
}

// Killed at random moments, often in the middle of the size probe: the next
// command finds the EEPROM exactly as it was.
TEST_F(DeviceSharingTest, CommandsKilledAtRandomMomentsNeverChangeTheEeprom) {
  constexpr int kKillsPerDriver = 60;
  struct Row {
    const char* name;
    bool daemon;
  } rows[] = {{"state file", false}, {"orn62xx-simd", true}};
  // A fixed seed repeats the same draws, but the delays still depend on the time measured below.
  std::mt19937 random(20261218);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string driver;
    std::string sidePrefix;
    int daemon = -1;
    // Sets driver, sidePrefix and daemon for a fresh device. It is called again after a damaged
    // EEPROM, so it has to clear what the last device left under the same name.
    auto start = [&] {
      if (row.daemon) {
        sidePrefix = (folder_ / "killed.sock").string();
        // A Unix socket cannot be bound to a path that already exists.
        fs::remove(sidePrefix);
        daemon = StartProgram("orn62xx-simd",
                              {"serve", "--socket", sidePrefix, "--image", imagePath_.string()});
        EXPECT_TRUE(WaitForDaemon(daemon, sidePrefix));
        driver = "unix:" + sidePrefix;
      } else {
        sidePrefix = (folder_ / "killed.state").string();
        // Without the old state file the new device begins from the image and not from the changed
        // contents.
        fs::remove(sidePrefix);
        driver = NewDevice("killed.state");
      }
    };
    start();
    // Both kinds of device use the same suffix. The path can be formed only after start(), which
    // sets the prefix.
    const fs::path journal = sidePrefix + ".probe";

    // How long a sense takes here, so that the kills fall inside commands.
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
      RunProgram("orn62xx", Args(driver, {"sense"}));
    }
    const auto lasts = (std::chrono::steady_clock::now() - begin) / 3;
    // A fifth more than the average, so some kills come after the command has ended: 20 ms gives
    // delays up to 24 ms. Multiplying first matters, as 12 / 10 alone is 1 in integers.
    const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(lasts * 12 / 10);

    int finished = 0;
    int leftANote = 0;
    int changed = 0;
    for (int kill = 0; kill < kKillsPerDriver; ++kill) {
      const char* command = kill % 2 == 0 ? "sense" : "read";
      const int pid = StartProgram("orn62xx", Args(driver, {command}));
      // The + 1 makes the longest delay itself possible and rules out a division by zero.
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (longest.count() + 1)));
      ::kill(pid, SIGKILL);
      // Zero means that the command ended before the signal came. Until this wait the ended child
      // keeps its pid, so the kill above cannot hit another process.
      finished += WaitFor(pid) == 0 ? 1 : 0;
      // Counted before DeviceBytes runs a further command, so the figure shows what the kill
      // itself left.
      leftANote += fs::exists(journal) ? 1 : 0;
      if (DeviceBytes(driver) != image_) {
        ++changed;
        ADD_FAILURE() << "the EEPROM changed after killing " << command << " (kill " << kill << ")";
        if (daemon > 0) {
          orn::testing::StopProgram(daemon);
        }
        // The replacement device must not begin with the note of the damaged one.
        fs::remove(journal);
        // Starting afresh keeps one damaged EEPROM from being counted again at each later kill.
        start();
      }
    }
    std::cout << "[ figures  ] " << row.name << ": " << kKillsPerDriver
              << " kills of sense and read: " << finished << " had finished, " << leftANote
              << " left a probe note, " << changed << " changed the EEPROM\n";
    EXPECT_EQ(changed, 0);
    if (daemon > 0) {
      orn::testing::StopProgram(daemon);
      continue;
    }
    // A save after the kills leaves none of the temporary files they left.
    ASSERT_EQ(RunProgram("orn62xx", Args(driver, {"erase", "--yes"})).exitCode, 0);
    int temporaries = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      // The prefix has 13 characters, so a length of 19 picks names with six more. The note
      // "killed.state.probe" (18) and the lock "killed.state.lock" (17) are not counted.
      temporaries += name.starts_with("killed.state.") && name.size() == 19 ? 1 : 0;
    }
    EXPECT_EQ(temporaries, 0);
  }
}

}  // namespace
}  // namespace orn::cli
