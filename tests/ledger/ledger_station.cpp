// A station of the kill test: burns simulated devices one after another
// through the ledger's reserve and complete cycle, and notes each step in
// its device log before it happens, so that a kill at any moment leaves a
// log that tells what each device may hold.
//   ledger_station LEDGER STATION LOG COUNT SEED
// Log lines: "R id mac" reserved; "W mac" the device write begins (from here
// the device may hold mac); "C mac" completed; "F mac" failed after the
// write; "A mac" aborted before the write.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include "ledger/ledger.h"

namespace {

int logFd = -1;

void Note(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(logFd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::_Exit(3);
  }
}

void Pause(std::mt19937& random, int maxMicros) {
  std::this_thread::sleep_for(
      std::chrono::microseconds(std::uniform_int_distribution<int>(0, maxMicros)(random)));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orn::ledger;
  if (argc != 6) {
    std::fprintf(stderr, "usage: ledger_station LEDGER STATION LOG COUNT SEED\n");
    return 2;
  }
  const std::string spec = argv[1];
  const std::string station = argv[2];
  logFd = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND, 0600);
  const int count = std::atoi(argv[4]);
  std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)));
  if (logFd < 0) {
    std::fprintf(stderr, "cannot open the log %s\n", argv[3]);
    return 2;
  }
  std::string error;
  auto ledger = OpenLedger(spec, "/nonexistent", error);
  if (!ledger) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::uniform_int_distribution<int> percent(0, 99);
  for (int burned = 0; count == 0 || burned < count; ++burned) {
    ReserveRequest request;
    request.station = station;
    request.deviceCode = 0x6250;
    const auto started = std::chrono::steady_clock::now();
    Reservation r = ledger->Reserve(request);
    if (!r.ok) {
      std::fprintf(stderr, "%s\n", r.error.c_str());
      return 1;
    }
    Note("R " + std::to_string(r.id) + " " + std::to_string(r.mac));
    Pause(random, 2000);
    const auto elapsed = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now() - started)
          .count();
    };
    if (percent(random) < 5) {  // pre-burn tests failed: the device is untouched
      Note("A " + std::to_string(r.mac));
      if (!ledger->Fail(r.id, "pre-burn tests", false, "tests failed", elapsed()).ok) {
        return 1;
      }
      continue;
    }
    Note("W " + std::to_string(r.mac));
    Pause(random, 3000);        // the simulated device write
    if (percent(random) < 5) {  // the write's read-back failed
      Note("F " + std::to_string(r.mac));
      if (!ledger->Fail(r.id, "write", true, "EEPROM burn failed.", elapsed()).ok) {
        return 1;
      }
      continue;
    }
    Pause(random, 1000);  // record lines, verify, count-up
    Note("C " + std::to_string(r.mac));
    Outcome done = ledger->Complete(r.id, "counted up", elapsed(), "");
    if (!done.ok) {
      std::fprintf(stderr, "%s\n", done.error.c_str());
      return 1;
    }
  }
  return 0;
}
