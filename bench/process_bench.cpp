// Whole processes measured from the outside, each against a baseline run
// in the same rounds, interleaved, and reported as ratios with their spread
// (median, and the lowest and highest round):
//   - orn62xx --help and orn62xx sense against a program linked to nothing,
//     beside the floor of any dynamically linked program (one that does
//     nothing, linked to the C library alone);
//   - orn62xx write of a 256- and a 512-byte EEPROM whose simulated chip
//     takes 5 ms a byte, against sleep of the device time the simulator
//     modelled for that very burn, on ledgers of 0, 100,000 and 1,000,000
//     records;
//   - orn62xx ledger status and ledger export --csv: time and peak memory
//     on the same ledgers, against the empty one.
// The ledgers are built through the ledger's own interface (a reservation
// and its completion per record, on a memory file system when there is
// one), never by burning.
//
//   process_bench BIN_DIR [--rounds N] [--sizes 0,100000,1000000] [--keep]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ledger/ledger.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The exit code stays -1 when the process could not be started or waited for, so callers that
// compare it with 0 treat that as a failure too.
struct Ran {
  double seconds = 0;
  long peakKb = 0;
  int exitCode = -1;
};

// Runs a program with its output to a file (or nowhere), waits for it and
// reports its wall time and peak resident memory.
Ran RunProcess(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
  // The array holds pointers into the strings of args, which outlive the call, and ends with the
  // null pointer that execv requires.
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  Ran ran;
  // The clock starts before the fork, so the time covers creating the process, loading the
  // program, running it and collecting its exit. Every baseline is measured the same way, which
  // keeps the ratios comparable.
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // This branch runs in the child: input comes from /dev/null, and both output streams go to the
    // one file, emptied first. If execv returns, the program could not be started and the child
    // leaves with 127.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = ::open("/dev/null", O_RDWR);
    ::dup2(none, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the resource use of this one child, whereas getrusage for children would give
  // the largest peak of all those waited for so far.
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) {
    return ran;
  }
  ran.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Linux gives this figure in kilobytes.
  ran.peakKb = usage.ru_maxrss;
  // A death by signal is reported as a shell would: signal 9 becomes 137, so it can't pass for
  // success.
  ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};

// Takes its own copy because it sorts. With an even count the median is the mean of the middle
// two: 1, 2, 4 and 9 give 3. An empty list gives zeros throughout.
Spread SpreadOf(std::vector<double> values) {
  Spread spread;
  if (values.empty()) {
    return spread;
  }
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  spread.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  spread.low = values.front();
  spread.high = values.back();
  return spread;
}

std::string Ratio(const Spread& s) {
  char text[96];
  std::snprintf(text, sizeof text, "%.3f x (rounds %.3f to %.3f)", s.median, s.low, s.high);
  return text;
}

std::string SizeName(uint64_t records) {
  const std::string digits = std::to_string(records);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the number of digits still to come is a multiple of three: 100000 has
    // six digits, so at index 3 three remain and the result is 100,000. The test for i > 0
    // prevents a leading comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      out += ',';
    }
    out += digits[i];
  }
  return out;
}

// Ends the process without returning to main, so the clean-up there does not run and the work
// folder stays, with any output file the message names.
[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "process_bench: %s\n", why.c_str());
  std::exit(1);
}

// A ledger of the given number of done burns, each one reserved and
// completed through the ledger's interface. Their addresses and serial
// numbers lie outside what the station's configuration file hands out.
void FillLedger(const fs::path& file, uint64_t records) {
  std::string error;
  auto ledger = orn::ledger::OpenLedger("sqlite:" + file.string(), file.parent_path(), error);
  if (!ledger) {
    Fail(error);
  }
  const Clock::time_point start = Clock::now();
  for (uint64_t i = 0; i < records; ++i) {
    orn::ledger::ReserveRequest request;
    // Spreads the records over 20 station names; records 0 and 20 both belong to bench-0.
    request.station = "bench-" + std::to_string(i % 20);
    request.deviceCode = 0x6250;
    // Adding i to a fixed start gives every record its own address, and the serial number below is
    // formed the same way.
    request.mac = 0x02AA00000000ull + i;
    request.serial = orn::ledger::SerialText(0x100000 + i, 6);
    const orn::ledger::Reservation reserved = ledger->Reserve(request);
    if (!reserved.ok) {
      Fail(reserved.error);
    }
    // Each reservation is completed before the next is made, so the filled ledger holds no open
    // ones from this loop.
    const orn::ledger::Outcome done = ledger->Complete(reserved.id, "done", 1300, "");
    if (!done.ok) {
      Fail(done.error);
    }
  }
  std::fprintf(stderr, "  ledger of %s records built in %.1f s\n", SizeName(records).c_str(),
               std::chrono::duration<double>(Clock::now() - start).count());
}

// The simulator daemon's modelled write time so far, in microseconds.
uint64_t ModelledMicros(const std::string& simd, const fs::path& socket, const fs::path& scratch) {
  // RunProcess can only send output to a file, so the reply passes through a scratch file that
  // each call overwrites.
  const fs::path reply = scratch / "status.txt";
  if (RunProcess({simd, "status", "--socket", socket.string()}, reply.string()).exitCode != 0) {
    Fail("the simulator daemon does not answer on " + socket.string());
  }
  std::ifstream in(reply);
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 tests whether the line starts with the key. The key is 18 characters
    // long, so the number begins at offset 18.
    if (line.rfind("modelled-write-us=", 0) == 0) {
      return std::strtoull(line.c_str() + 18, nullptr, 10);
    }
  }
  Fail("the simulator daemon does not report its modelled write time");
}

// Holds the program folder, the work folder and the round count, and runs the three groups of
// measurements. StartUp needs nothing prepared; Burns and LedgerCommands take the filled ledgers
// as pairs of record count and file. Measurements work in station folders of their own below the
// work folder, so what one run changes there does not reach the next group.
class Bench {
 public:
  Bench(fs::path bin, fs::path work, int rounds)
      : bin_(std::move(bin)), work_(std::move(work)), rounds_(rounds) {}

  std::string Program(const char* name) const { return (bin_ / name).string(); }

  // The configuration is copied rather than shared, so a burn that changes it leaves the sample as
  // it was. An existing copy is replaced.
  fs::path NewStation(const std::string& name) const {
    const fs::path folder = work_ / name;
    fs::create_directories(folder);
    fs::copy_file(fs::path(ORN_SAMPLES_DIR) / "6250eep.ini", folder / "6250eep.ini",
                  fs::copy_options::overwrite_existing);
    return folder;
  }

  // The folder and settings options go ahead of the caller's arguments and keep the program inside
  // the station folder instead of the user's own settings.
  std::vector<std::string> InStation(const fs::path& folder, std::vector<std::string> args) const {
    std::vector<std::string> all = {Program("orn62xx"), "--folder", folder.string(), "--settings",
                                    (folder / "settings.ini").string()};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  void StartUp() {
    // A start-up is short and its time noisy, so it gets 20 times the rounds: the default of 5
    // makes 100.
    const int rounds = rounds_ * 20;
    std::printf("\nStart-up (%d rounds, interleaved)\n", rounds);
    const fs::path station = NewStation("start-up");
    const std::vector<std::string> bare = {Program("bare_program")};
    const std::vector<std::string> libc = {Program("libc_program")};
    const std::vector<std::string> help = {Program("orn62xx"), "--help"};
    const std::vector<std::string> sense = InStation(station, {"--driver", "sim", "sense"});
    std::vector<double> libcRatio;
    std::vector<double> helpRatio;
    std::vector<double> senseRatio;
    std::vector<double> bareTimes;
    std::vector<double> libcTimes;
    std::vector<double> helpTimes;
    std::vector<double> senseTimes;
    // The four programs take turns within a round and each ratio is formed from that round's own
    // times, so a slow spell of the machine weighs on both sides of the division.
    for (int round = 0; round < rounds; ++round) {
      const Ran b = RunProcess(bare);
      const Ran c = RunProcess(libc);
      const Ran h = RunProcess(help);
      const Ran s = RunProcess(sense);
      if (b.exitCode != 0 || c.exitCode != 0 || h.exitCode != 0 || s.exitCode != 0) {
        Fail("a start-up run failed");
      }
      bareTimes.push_back(b.seconds * 1000);
      libcTimes.push_back(c.seconds * 1000);
      libcRatio.push_back(c.seconds / b.seconds);
      helpTimes.push_back(h.seconds * 1000);
      senseTimes.push_back(s.seconds * 1000);
      helpRatio.push_back(h.seconds / b.seconds);
      senseRatio.push_back(s.seconds / b.seconds);
    }
    // On a busy machine the fastest runs are the least disturbed ones.
    const Spread bareMs = SpreadOf(bareTimes);
    // From these spreads only the low value, the fastest run, is used. It may come from a
    // different round than the fastest bare run, unlike the ratios, which pair runs of the same
    // round.
    const Spread libcMs = SpreadOf(libcTimes);
    const Spread helpMs = SpreadOf(helpTimes);
    const Spread senseMs = SpreadOf(senseTimes);
    std::printf("  bare program (linked to nothing): %.3f ms median, %.3f ms fastest\n",
                bareMs.median, bareMs.low);
    std::printf("  C library alone: %s the bare program; fastest runs %.3f x\n",
                Ratio(SpreadOf(libcRatio)).c_str(), libcMs.low / bareMs.low);
    std::printf("  orn62xx --help : %s the bare program; fastest runs %.3f x\n",
                Ratio(SpreadOf(helpRatio)).c_str(), helpMs.low / bareMs.low);
    std::printf("  orn62xx sense  : %s the bare program; fastest runs %.3f x\n",
                Ratio(SpreadOf(senseRatio)).c_str(), senseMs.low / bareMs.low);
  }

  // A station with its own copy of the ledger of this size.
  fs::path StationWithLedger(const std::string& name, const fs::path& ledger) const {
    // Burns add records, so they work on a copy; the source file keeps its size for the other
    // EEPROM size and for the ledger commands.
    const fs::path station = NewStation(name);
    fs::copy_file(ledger, station / orn::ledger::kLedgerFileName,
                  fs::copy_options::overwrite_existing);
    return station;
  }

  // For each pair of EEPROM size and ledger, starts a simulator daemon on a socket in a new
  // station folder, makes one uncounted burn, then times burns in turn with sleeps of the same
  // device time. The daemon is stopped and waited for before the next pair begins.
  void Burns(const std::vector<std::pair<uint64_t, fs::path>>& ledgers) {
    std::printf(
        "\nBurns at 5 ms a byte against sleep of the modelled device time (%d rounds "
        "each, interleaved)\n",
        rounds_);
    for (int eeprom : {256, 512}) {
      for (const auto& [records, ledger] : ledgers) {
        const fs::path station = StationWithLedger(
            "burn-" + std::to_string(eeprom) + "-" + std::to_string(records), ledger);
        const fs::path socket = station / "simd.sock";
        const std::string simd = Program("orn62xx-simd");
        const pid_t daemon = ::fork();
        if (daemon == 0) {
          const int none = ::open("/dev/null", O_RDWR);
          ::dup2(none, 1);
          ::dup2(none, 2);
          ::execl(simd.c_str(), simd.c_str(), "serve", "--socket", socket.c_str(), "--eeprom",
                  std::to_string(eeprom).c_str(), "--write-cycle-us", "5000",
                  static_cast<char*>(nullptr));
          ::_exit(127);
        }
        // The socket file shows that the daemon has got as far as listening. The wait ends as soon
        // as it appears, or after 500 steps of 10 ms, 5 s in all.
        for (int wait = 0; wait < 500 && !fs::exists(socket); ++wait) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::vector<std::string> burn =
            InStation(station, {"--driver", "unix:" + socket.string(), "write"});
        // One burn ahead of the rounds keeps first-time costs out of the figures, and stops the
        // bench early if the daemon or the station does not work.
        if (RunProcess(burn, (station / "warm-up.txt").string()).exitCode != 0) {
          Fail("the warm-up burn failed; see " + (station / "warm-up.txt").string());
        }
        std::vector<double> ratio;
        std::vector<double> deviceSeconds;
        for (int round = 0; round < rounds_; ++round) {
          // The daemon's figure is a running total, so the burn's share is the difference of two
          // readings. Both are taken outside the timed run. A burn that writes all 256 bytes at
          // 5000 us each would add 1,280,000 us, which gives 1.28 s.
          const uint64_t before = ModelledMicros(simd, socket, station);
          const Ran burned = RunProcess(burn, (station / "burn.txt").string());
          if (burned.exitCode != 0) {
            Fail("a burn failed; see " + (station / "burn.txt").string());
          }
          const double device =
              static_cast<double>(ModelledMicros(simd, socket, station) - before) / 1e6;
          char seconds[32];
          // Six decimals keep the whole microsecond resolution of the daemon's figure.
          std::snprintf(seconds, sizeof seconds, "%.6f", device);
          // The baseline is a real sleep process rather than the bare number, so the cost of
          // starting and ending a process is on both sides of the ratio.
          const Ran slept = RunProcess({"/bin/sleep", seconds});
          ratio.push_back(burned.seconds / slept.seconds);
          deviceSeconds.push_back(device);
        }
        ::kill(daemon, SIGTERM);
        ::waitpid(daemon, nullptr, 0);
        std::printf("  %d bytes, ledger of %9s records: %s sleep of the device's %.3f s\n", eeprom,
                    SizeName(records).c_str(), Ratio(SpreadOf(ratio)).c_str(),
                    SpreadOf(deviceSeconds).median);
      }
    }
  }

  // Needs at least one ledger, with the smallest first, because the first row is the base of all
  // ratios. The default sizes are in ascending order and ParseSizes sorts the others.
  void LedgerCommands(const std::vector<std::pair<uint64_t, fs::path>>& ledgers) {
    std::printf("\nLedger commands (%d rounds each, interleaved), against the smallest ledger\n",
                rounds_);
    // One ledger's station and its samples. Entry n of each vector belongs to round n, which the
    // ratios below rely on.
    struct Row {
      uint64_t records;
      fs::path station;
      std::vector<double> statusTime, exportTime;
      std::vector<double> statusKb, exportKb;
    };
    std::vector<Row> rows;
    for (const auto& [records, ledger] : ledgers) {
      rows.push_back({records,
                      StationWithLedger("commands-" + std::to_string(records), ledger),
                      {},
                      {},
                      {},
                      {}});
    }
    for (int round = 0; round < rounds_; ++round) {
      // Goes through all ledgers within a round, not all rounds of one ledger, so that drift of
      // the machine is shared among them.
      for (Row& row : rows) {
        const Ran status = RunProcess(InStation(row.station, {"ledger", "status"}));
        const Ran exported = RunProcess(InStation(row.station, {"ledger", "export", "--csv"}));
        if (status.exitCode != 0 || exported.exitCode != 0) {
          Fail("a ledger command failed on " + row.station.string());
        }
        row.statusTime.push_back(status.seconds);
        row.exportTime.push_back(exported.seconds);
        row.statusKb.push_back(static_cast<double>(status.peakKb));
        row.exportKb.push_back(static_cast<double>(exported.peakKb));
      }
    }
    const Row& base = rows.front();
    for (const Row& row : rows) {
      std::vector<double> statusRatio;
      std::vector<double> exportRatio;
      // Divides by the base's time from the same round. Every vector has exactly rounds_ entries,
      // since a failed command ends the program. The base row is divided by itself and shows
      // 1.000.
      for (int round = 0; round < rounds_; ++round) {
        statusRatio.push_back(row.statusTime[round] / base.statusTime[round]);
        exportRatio.push_back(row.exportTime[round] / base.exportTime[round]);
      }
      // Memory is compared as one median over another, not round by round as the times are.
      const double statusKb = SpreadOf(row.statusKb).median;
      const double exportKb = SpreadOf(row.exportKb).median;
      std::printf("  %9s records: status %.1f ms, %s; peak %.0f KB (%.2f x)\n",
                  SizeName(row.records).c_str(), SpreadOf(row.statusTime).median * 1000,
                  Ratio(SpreadOf(statusRatio)).c_str(), statusKb,
                  statusKb / SpreadOf(base.statusKb).median);
      std::printf("  %9s          export %.1f ms, %s; peak %.0f KB (%.2f x)\n", "",
                  SpreadOf(row.exportTime).median * 1000, Ratio(SpreadOf(exportRatio)).c_str(),
                  exportKb, exportKb / SpreadOf(base.exportKb).median);
    }
  }

 private:
  fs::path bin_;
  fs::path work_;
  int rounds_;
};

// Sorts so that the smallest ledger comes first, as LedgerCommands expects: "1000,0" gives 0 and
// 1000. An item that is not a number counts as 0.
std::vector<uint64_t> ParseSizes(const std::string& text) {
  std::vector<uint64_t> sizes;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    sizes.push_back(std::strtoull(item.c_str(), nullptr, 10));
  }
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: process_bench BIN_DIR [--rounds N] [--sizes A,B,C] [--keep]\n");
    return 2;
  }
  const fs::path bin = argv[1];
  int rounds = 5;
  std::vector<uint64_t> sizes = {0, 100000, 1000000};
  bool keep = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last without its value fails the i + 1 test and ends up as an unknown
    // argument.
    if (arg == "--rounds" && i + 1 < argc) {
      // At least one round is run, also for 0, a negative number or text that atoi reads as 0; the
      // ratios need a sample.
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--sizes" && i + 1 < argc) {
      sizes = ParseSizes(argv[++i]);
    } else if (arg == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "process_bench: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  // Checked before anything is measured, since filling the large ledgers takes long and a missing
  // program would otherwise show only afterwards.
  for (const char* program : {"bare_program", "libc_program", "orn62xx", "orn62xx-simd"}) {
    if (!fs::exists(bin / program)) {
      Fail((bin / program).string() + " is missing; build the bench and the programs first");
    }
  }

  // Ledgers are built on a memory file system when there is one (their
  // fsync calls cost nothing there); stations run on the disk.
  char workPattern[] = "/tmp/orn-process-bench-XXXXXX";
  // mkdtemp writes the final name into the array it is given, which is why shmPattern can serve as
  // the path further down.
  const fs::path work = ::mkdtemp(workPattern);
  fs::path build = work / "ledgers";
  std::error_code ignored;
  char shmPattern[] = "/dev/shm/orn-process-bench-XXXXXX";
  if (fs::is_directory("/dev/shm", ignored) && ::mkdtemp(shmPattern) != nullptr) {
    build = shmPattern;
  }
  // Creates the fallback folder inside the work folder; the one in /dev/shm already exists by now.
  fs::create_directories(build);
  std::fprintf(stderr, "process_bench: working in %s\n", work.c_str());

  Bench bench(bin, work, rounds);
  bench.StartUp();
  std::fflush(stdout);

  std::vector<std::pair<uint64_t, fs::path>> ledgers;
  for (uint64_t records : sizes) {
    const fs::path file = build / ("ledger-" + std::to_string(records) + ".db");
    // The ledger object is gone when this returns, so the file is copied only after its writer has
    // let go of it.
    FillLedger(file, records);
    const fs::path kept = work / file.filename();
    fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
    // Removed before the next one is built, so that memory holds one ledger at a time.
    fs::remove(file, ignored);
    ledgers.emplace_back(records, kept);
  }
  // Only the folder in /dev/shm needs removing by itself; the fallback lies in the work folder and
  // shares its fate, including being kept with --keep.
  if (build != work / "ledgers") {
    fs::remove_all(build, ignored);
  }
  bench.Burns(ledgers);
  std::fflush(stdout);
  bench.LedgerCommands(ledgers);
  if (!keep) {
    fs::remove_all(work, ignored);
  }
  return 0;
}
