// Twenty station processes burn simulated devices from one PostgreSQL range
// and are killed at random moments, hundreds of times. Afterwards: no MAC
// address was written to two devices, every burn left unfinished is listed
// as interrupted, and every address the range passed has a record.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ledger/ledger.h"
#include "session/mac_address.h"
#include "support/pg_cluster.h"
#include "support/temp_folder.h"

namespace orn::ledger {
namespace {

constexpr int kStations = 20;
constexpr int kKills = 560;
constexpr uint64_t kFirstMac = 0x021A2B000001ull;

std::string StationProgram() {
  char self[4096] = {};
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  return std::filesystem::path(std::string(self, length > 0 ? static_cast<size_t>(length) : 0))
             .parent_path() /
         "ledger_station";
}

pid_t StartStation(const std::string& program, const std::string& spec, int station,
                   const std::string& log, int count, unsigned seed) {
  pid_t child = ::fork();
  if (child == 0) {
    const std::string name = "station-" + std::to_string(station);
    const std::string countText = std::to_string(count);
    const std::string seedText = std::to_string(seed);
    ::execl(program.c_str(), program.c_str(), spec.c_str(), name.c_str(), log.c_str(),
            countText.c_str(), seedText.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return child;
}

struct DeviceLog {
  std::map<uint64_t, int> writes;  // mac -> device writes begun
};

TEST(LedgerKill, TwentyStationsKilledAtRandomNeverBurnAnAddressTwice) {
  testing::PgCluster& cluster = testing::PgCluster::Shared();
  ASSERT_TRUE(cluster.Ok()) << cluster.Error();
  const std::string spec = cluster.NewDatabase();
  ASSERT_FALSE(spec.empty());
  testing::TempFolder folder("orn-ledger-kill");
  const std::string program = StationProgram();
  ASSERT_TRUE(std::filesystem::exists(program)) << program;

  std::string error;
  auto ledger = OpenLedger(spec, folder.Path(), error);
  ASSERT_TRUE(ledger) << error;
  Range range;
  range.nextMac = kFirstMac;
  range.maxMac = kFirstMac + 1000000;
  range.nextSerial = 1;
  range.maxSerial = 0xFFFFFFFF;
  range.serialWidth = 8;
  ASSERT_TRUE(ledger->SeedRange(range, false).ok);

  const unsigned seed = static_cast<unsigned>(std::random_device{}());
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<pid_t> running(kStations, -1);
  std::vector<std::string> logs;
  auto start = [&](int station) {
    logs.push_back(folder.File("run" + std::to_string(logs.size()) + ".log"));
    running[station] =
        StartStation(program, spec, station, logs.back(), 0, static_cast<unsigned>(random()));
    ASSERT_GT(running[station], 0);
  };
  for (int s = 0; s < kStations; ++s) {
    start(s);
  }
  // Kill one station at a random moment, start it again; over and over. A
  // station's burn takes a few milliseconds and each lives for dozens of them
  // between its kills, so where a kill falls in a burn is random whatever the
  // pause between two kills; the pause only sets how long the run lasts. (A
  // few more kills land in a station's start-up with short pauses; kKills
  // makes up for them.)
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  int kills = 0;
  int earlyExits = 0;
  while (kills < kKills && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 10000)(random)));
    const int s = std::uniform_int_distribution<int>(0, kStations - 1)(random);
    ::kill(running[s], SIGKILL);
    int status = 0;
    ::waitpid(running[s], &status, 0);
    if (WIFSIGNALED(status)) {
      ++kills;
    } else {
      ++earlyExits;  // a station that failed on its own: reported below
    }
    start(s);
  }
  for (int s = 0; s < kStations; ++s) {
    ::kill(running[s], SIGKILL);
    int status = 0;
    ::waitpid(running[s], &status, 0);
    kills += WIFSIGNALED(status) ? 1 : 0;
  }
  EXPECT_GE(kills, 500);
  EXPECT_EQ(earlyExits, 0) << "a station stopped by itself (a ledger failure)";

  // What the devices may hold, from the logs of every run.
  DeviceLog devices;
  for (const std::string& log : logs) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string kind;
      fields >> kind;
      if (kind == "W") {
        uint64_t mac = 0;
        fields >> mac;
        ++devices.writes[mac];
      }
    }
  }

  // Every reserved burn is listed as interrupted once its station is dead
  // (the server notices a dead client within moments).
  std::optional<Status> status;
  std::optional<std::vector<BurnRecord>> records;
  for (int i = 0; i < 200; ++i) {
    status = ledger->GetStatus(error);
    records = ledger->Records("", error);
    ASSERT_TRUE(status && records) << error;
    size_t reserved = 0;
    for (const BurnRecord& r : *records) {
      reserved += r.result == Result::kReserved && r.holds ? 1 : 0;
    }
    if (status->interrupted.size() == reserved) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  size_t reserved = 0;
  for (const BurnRecord& r : *records) {
    reserved += r.result == Result::kReserved && r.holds ? 1 : 0;
  }
  EXPECT_EQ(status->interrupted.size(), reserved);
  EXPECT_LE(status->interrupted.size(), static_cast<size_t>(kills));
  EXPECT_GT(records->size(), 1000u) << "the stations burned too little to prove anything";

  // The operator checks each interrupted device: one whose write never began
  // is released; the others keep their addresses.
  size_t released = 0;
  for (const BurnRecord& r : status->interrupted) {
    if (devices.writes.count(r.mac) == 0) {
      ASSERT_TRUE(ledger->Release(r.mac, "device checked: not written").ok);
      ++released;
    }
  }
  // A last station burns on normally, taking the released addresses first.
  logs.push_back(folder.File("final.log"));
  pid_t last = StartStation(program, spec, 0, logs.back(), static_cast<int>(released) + 20, seed);
  int lastStatus = 0;
  ASSERT_EQ(::waitpid(last, &lastStatus, 0), last);
  EXPECT_TRUE(WIFEXITED(lastStatus) && WEXITSTATUS(lastStatus) == 0);
  {
    std::ifstream in(logs.back());
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string kind;
      uint64_t mac = 0;
      fields >> kind >> mac;
      if (kind == "W") {
        ++devices.writes[mac];
      }
    }
  }

  // No address written to two devices.
  for (const auto& [mac, writes] : devices.writes) {
    EXPECT_EQ(writes, 1) << MacAddress(mac).Text() << " was written to " << writes << " devices";
  }
  // At most one record holds each address, and every address the range has
  // passed has a record that says what became of it.
  records = ledger->Records("", error);
  ASSERT_TRUE(records) << error;
  std::map<uint64_t, int> holders;
  std::set<uint64_t> recorded;
  for (const BurnRecord& r : *records) {
    holders[r.mac] += r.holds ? 1 : 0;
    recorded.insert(r.mac);
    if (devices.writes.count(r.mac) != 0 && r.holds) {
      EXPECT_NE(r.result, Result::kAborted);
    }
  }
  for (const auto& [mac, count] : holders) {
    EXPECT_LE(count, 1) << MacAddress(mac).Text();
  }
  auto now = ledger->GetRange(error);
  ASSERT_TRUE(now);
  for (uint64_t mac = kFirstMac; mac < now->nextMac; ++mac) {
    ASSERT_TRUE(recorded.count(mac)) << MacAddress(mac).Text() << " was skipped without a record";
  }
  // A device write only ever happened for an address with a record.
  for (const auto& [mac, writes] : devices.writes) {
    EXPECT_TRUE(recorded.count(mac)) << MacAddress(mac).Text();
  }
  std::printf("kills %d, records %zu, interrupted %zu, released %zu, range at %s\n", kills,
              records->size(), status->interrupted.size(), released,
              MacAddress(now->nextMac).Text().c_str());
}

}  // namespace
}  // namespace orn::ledger
