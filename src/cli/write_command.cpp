// orn62xx write: one burn cycle of the attached device with the station's
// configuration file, or (--auto) the auto-burn loop over one device after
// another, on the session's pages run headless.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/page_host.h"
#include "cli/text_output.h"
#include "device/activity_log.h"
#include "diagnostics/link_tests.h"
#include "eeprom/eeprom_image.h"
#include "ethernet/contents_parent_dlg.h"
#include "ethernet/ethernet_programmer_dlg.h"
#include "ethernet/production_run.h"
#include "ethernet/programming_parent_dlg.h"
#include "platform/station_lock.h"
#include "session/session.h"
#include "shell/page_queries.h"
#include "shell/top_level_sheet.h"
#include "ui/prompts.h"
#include "ui/property_sheet.h"

namespace orn::cli {
namespace {

// Tabs stay (the burn record aligns with them); other control characters
// are shown escaped.
std::string Printable(std::string_view text) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t tab = text.find('\t', start);
    out += EscapeControls(text.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) {
      return out;
    }
    out += '\t';
    start = tab + 1;
  }
}

struct WriteOptions {
  bool test = false;
  bool verify = false;
  bool automatic = false;
  bool yes = false;
  bool no = false;
};

const char* ResultText(BurnResult result) {
  switch (result) {
    case BurnResult::kBurned:
      return "burned";
    case BurnResult::kCountUpFailed:
      return "burned, count-up not saved";
    case BurnResult::kLoadFailed:
      return "load failed";
    case BurnResult::kJournalRefused:
      return "refused (burn journal)";
    case BurnResult::kPreTestsFailed:
      return "pre-burn tests failed";
    case BurnResult::kWriteFailed:
      return "write failed";
    case BurnResult::kVerifyFailed:
      return "verify failed";
    case BurnResult::kLedgerRefused:
      return "refused (burn ledger)";
    case BurnResult::kLedgerNotCompleted:
      return "burned, ledger record not completed";
    case BurnResult::kNotRun:
      break;
  }
  return "not run";
}

// Shows the stages on a terminal and keeps each cycle's end.
class Progress final : public BurnObserver {
 public:
  Progress(bool terminal, bool automatic) : terminal_(terminal), automatic_(automatic) {}

  void OnStage(BurnStage stage) override {
    if (stage == BurnStage::kBuild) {
      start_ = std::chrono::steady_clock::now();
    }
    if (!terminal_) {
      return;
    }
    const char* text = "";
    switch (stage) {
      case BurnStage::kBuild:
        text = "building the image";
        break;
      case BurnStage::kPreTests:
        text = "pre-burn tests";
        break;
      case BurnStage::kWrite:
        text = "writing";
        break;
      case BurnStage::kVerify:
        text = "verifying";
        break;
      case BurnStage::kCountUp:
        text = "counting up";
        break;
    }
    if (stage == BurnStage::kWrite) {
      // One block request with its read-back; the chip takes its time.
      std::fprintf(stderr, "==> writing %d bytes\n", static_cast<int>(EepromSize()));
    } else {
      std::fprintf(stderr, "==> %s\n", text);
    }
  }

  // The page's list lines, as the operator would read them; in the auto
  // loop the per-device lines stand for them (all reach the activity log).
  void OnLine(std::string_view text, bool toList, bool, bool) override {
    if (toList && !automatic_ && !text.empty()) {
      std::printf("%s\n", Printable(text).c_str());
      std::fflush(stdout);
    }
  }

  void OnCycleEnded(const BurnSummary& summary) override {
    ++cycles;
    last = summary;
    if (summary.result != BurnResult::kBurned) {
      ++failures;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (automatic_) {
      std::printf("device %d: MAC %s  serial %s  %s  %.1f s\n", cycles, summary.macAddress.c_str(),
                  Printable(summary.serialNumber).c_str(), ResultText(summary.result), seconds);
      std::fflush(stdout);
    }
  }

  int cycles = 0;
  int failures = 0;
  BurnSummary last;

 private:
  bool terminal_;
  bool automatic_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

int RunWrite(Context& context, const WriteOptions& options) {
  if (options.yes && options.no) {
    std::fprintf(stderr, "--yes and --no exclude each other.\n");
    return kExitUsage;
  }
  // A second program burning from this folder would count the same file.
  platform::StationLockResult locked = platform::StationLockResult::kTaken;
  std::string lockMessage;
  const std::unique_ptr<platform::StationLock> stationLock =
      platform::StationLock::Take(ExeFolder(), locked, lockMessage);
  if (locked == platform::StationLockResult::kBusy ||
      locked == platform::StationLockResult::kFailed) {
    std::fprintf(stderr, "%s\n", Printable(lockMessage).c_str());
    return kExitFailed;
  }
  if (int fixed = context.FixSession(); fixed != kExitOk) {
    return fixed;
  }
  PromptAnswers answers;
  if (options.yes || options.no) {
    answers.yes = options.yes;
  }
  // Every burn goes through this ledger; the page opens it at its start.
  SetLedgerOption(context.Options().ledger);
  SetLedgerShownAtStart(true);
  PageHost host(context, answers);
  if (int opened = host.Open(); opened != kExitOk) {
    return opened;
  }

  CProgrammingParentDlg& programming = host.Programming();
  CEthernetProgrammerDlg& page = programming.EthernetProgrammer();
  // What the page's start found in the ledger: interrupted burns, whose
  // addresses stay held, and a ledger that cannot be used.
  for (const std::string& line : page.Production().LedgerStartLines()) {
    std::fprintf(stderr, "%s\n", Printable(line).c_str());
  }
  if (const std::string low = page.ledgerLine.Text(); low.rfind("Warning", 0) == 0) {
    std::fprintf(stderr, "%s\n", low.c_str());
  }
  Progress progress(::isatty(STDERR_FILENO) != 0, options.automatic);
  SetBurnObserver(&progress);

  // --test is the "Test Device" box, --verify the Diagnostics page's EEPROM
  // selection (alone it means the verify without pre-burn tests). Without a
  // diagnostics page nothing else is selected. Neither is stored.
  DiagnosticsTests* pageTests = PageDiagnostics();
  MessageWriter quietWriter;
  DiagnosticsTests ownTests(quietWriter);
  ownTests.selections = TestSelections{false, false, false, false, false, false, false};
  ownTests.pingBox = false;
  DiagnosticsTests& tests = pageTests != nullptr ? *pageTests : ownTests;
  const TestSelections kept = tests.selections;
  const int keptTestDevice = page.testDeviceBox.GetCheck();
  page.testDeviceBox.SetCheck(0);
  if (options.test || options.verify) {
    page.testDeviceBox.SetCheck(1);
    if (!options.test) {
      tests.selections = TestSelections{false, false, false, false, false, false, false};
    }
    tests.selections.eeprom = options.verify;
  }
  if (pageTests == nullptr) {
    SetPageDiagnostics(&ownTests);
  }

  int exitCode = kExitOk;
  if (options.automatic && !host.Contents().ContentsValid()) {
    // The page refuses every write, and the loop would ask for devices
    // forever: the refusal is shown once.
    programming.WriteEeprom();
    exitCode = kExitFailed;
  } else if (!options.automatic) {
    programming.WriteEeprom();
    host.Pump();
    const bool passed = progress.cycles == 1 && progress.last.result == BurnResult::kBurned;
    exitCode = passed ? kExitOk : kExitFailed;
  } else {
    // "Auto burn" checked: the operator's --auto is the Yes to its question.
    // The page's presence timer runs the loop; Ctrl-C cancels the prompt
    // that waits between devices, which turns auto-burn off.
    page.Station().SetAutoBurn(true);
    // The first presence check at once, not a second after the start.
    page.Production().Presence().OnTick();
    host.RunUntil([&] { return !page.Station().AutoBurnChecked(); });
    if (page.Station().AutoBurnChecked()) {
      // Interrupted outside a prompt: the loop stops before the next device.
      page.Station().SetAutoBurn(false);
      host.Pump();
    }
    if (PageHost::Interrupted()) {
      std::fprintf(stderr, "Interrupted: auto-burn ended after %d device(s).\n", progress.cycles);
    }
    exitCode = progress.failures == 0 ? kExitOk : kExitFailed;
    if (progress.cycles == 0 && !PageHost::Interrupted()) {
      exitCode = kExitFailed;
    }
  }

  page.testDeviceBox.SetCheck(keptTestDevice);
  tests.selections = kept;
  if (pageTests == nullptr) {
    SetPageDiagnostics(nullptr);
  }
  SetBurnObserver(nullptr);
  return context.Finish(exitCode);
}

}  // namespace

Command WriteCommand() {
  return {"write",
          "Burn the attached device with the configuration file, counting up its MAC address "
          "and serial number (--auto: one device after another)",
          [](CLI::App& app) {
            auto options = std::make_shared<WriteOptions>();
            app.add_flag("--test", options->test,
                         "Test the device before the burn (the \"Test Device\" box)");
            app.add_flag("--verify", options->verify, "Verify the device after the burn");
            app.add_flag("--auto", options->automatic,
                         "Auto-burn: wait for each device, burn it, ask for it to be unplugged, "
                         "until a failure, a rollover or Ctrl-C");
            app.add_flag("--yes", options->yes, "Answer Yes to every question");
            app.add_flag("--no", options->no, "Answer No to every question");
            return [options](Context& context) { return RunWrite(context, *options); };
          }};
}

}  // namespace orn::cli
