// orn62xx verify, diag and cable: the diagnostics page's own operations, run
// headless on the pages the desktop program builds.
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/commands.h"
#include "cli/map_output.h"
#include "cli/page_host.h"
#include "cli/text_output.h"
#include "diagnostics/diagnostics_page.h"
#include "diagnostics/link_tests.h"
#include "eeprom/byte_map.h"
#include "eeprom/eeprom_image.h"
#include "ethernet/contents_parent_dlg.h"
#include "session/session.h"

namespace orn::cli {

namespace {

// The finding lines of EepromTest without their line ends.
std::vector<std::string> SplitLines(const std::string& text) {
  // Text is cut at line feeds, so a "\r\n" ending leaves a carriage return that is removed here,
  // and lines left empty are dropped: "a\r\n\r\nb" gives "a" and "b".
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

// What the page's sheet needs: the session fixed from the attached device,
// then the pages built and initialised. nullopt with the exit code set when
// either failed.
std::unique_ptr<PageHost> OpenPages(Context& context, int& exitCode, bool quiet) {
  // The session comes first, since the host is built for the device it fixes. A null result goes
  // with an exit code other than kExitOk, which callers pass on through Finish.
  exitCode = context.FixSession();
  if (exitCode != kExitOk) {
    return nullptr;
  }
  PromptAnswers answers;
  answers.quiet = quiet;
  auto host = std::make_unique<PageHost>(context, answers);
  exitCode = host->Open();
  if (exitCode != kExitOk) {
    return nullptr;
  }
  return host;
}

// Runs the page's EepromTest, which alone decides the exit code. When it fails, a second
// comparison of the two images adds which settings differ; that detail can be missing without
// changing the verdict.
int RunVerify(Context& context) {
  int exitCode = kExitOk;
  std::unique_ptr<PageHost> host = OpenPages(context, exitCode, context.Json());
  if (!host) {
    return context.Finish(exitCode);
  }
  std::string findings;
  const bool verified = host->Diagnostics().EepromTest(findings);
  const std::vector<std::string> lines = SplitLines(findings);
  // Which settings differ, from the comparison of the configuration's image
  // with the EEPROM as the test read it.
  std::optional<ImageDifferences> differences;
  const EepromImage* device = host->Diagnostics().LastReadImage();
  // The order of the conditions matters: the null test guards the signature access, and the
  // configuration's image is built last, when there is something to compare it with. If building
  // it fails, differences stays empty and the findings stand alone.
  EepromImage configured;
  // A blank or foreign EEPROM differs everywhere; its finding says enough.
  if (!verified && device != nullptr && device->ethernet.signature == kSignature &&
      host->Contents().BuildBinaryImage(configured)) {
    // Both images are cut to the session's EEPROM size, so bytes past the end of a smaller EEPROM
    // take no part.
    const auto size = static_cast<size_t>(EepromSize());
    differences =
        CompareImages(DeviceCode(), size, {configured.Data(), size}, {device->Data(), size});
  }
  if (context.Json()) {
    nlohmann::json list = nlohmann::json::array();
    for (const std::string& line : lines) {
      list.push_back(line);
    }
    nlohmann::json out = {{"verified", verified}, {"findings", list}};
    // The key is left out, not set to null or an empty list, when no comparison was made; a reader
    // of the JSON can tell that from a comparison that found nothing.
    if (differences) {
      out["differences"] = DifferencesJson(*differences);
    }
    Context::PrintJson(out);
  } else if (verified) {
    std::printf("EEPROM verified: it matches the configuration.\n");
  } else {
    for (const std::string& line : lines) {
      std::printf("%s\n", EscapeControls(line).c_str());
    }
    // Without the Same() test the heading could appear with no setting below it.
    if (differences && !differences->Same()) {
      std::printf("Settings that differ (configuration / device):\n%s",
                  DifferencesText(*differences).c_str());
    }
  }
  return context.Finish(verified ? kExitOk : kExitFailed);
}

// An empty ping or links leaves that test out. loop is optional because zero has a meaning of its
// own: not given is a single cycle, 0 runs until Ctrl-C.
struct DiagOptions {
  std::string ping;
  std::string links;
  bool eeprom = false;
  std::optional<int> loop;
  bool stopOnFail = false;
  bool restoreLink = false;
};

// "10hd,100hd,10fd,100fd" in any order and number; false for anything else.
bool ParseLinks(const std::string& text, TestSelections& selections, std::string& error) {
  // Modes are matched exactly, so "10HD" or a space after a comma is refused, as is the empty item
  // in "10hd,,100fd". A repeated mode is harmless. Modes before a bad one are already set when
  // false is returned, so the selections must not be used then.
  std::istringstream in(text);
  std::string mode;
  while (std::getline(in, mode, ',')) {
    if (mode == "10hd") {
      selections.linkCheck10hd = true;
    } else if (mode == "100hd") {
      selections.linkCheck100hd = true;
    } else if (mode == "10fd") {
      selections.linkCheck10fd = true;
    } else if (mode == "100fd") {
      selections.linkCheck100fd = true;
    } else {
      error =
          "--link takes 10hd, 100hd, 10fd and 100fd, separated by commas; not \"" + mode + "\".";
      return false;
    }
  }
  return true;
}

// Shows what a long wait of the tests waits for: on a terminal one line that
// goes away when the wait is over, otherwise a plain line.
void ShowWait(std::string_view what, uint32_t milliseconds, bool terminal, bool json) {
  // Standard output must hold nothing but the JSON object.
  if (json) {
    return;
  }
  // Rounded up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2, and 200 ms gives 1 rather
  // than 0.
  const unsigned seconds = (milliseconds + 999) / 1000;
  if (terminal) {
    // An empty text marks the end of a wait. The carriage return and the erase-to-end-of-line
    // sequence clear the line, leaving the cursor where the next output starts.
    if (what.empty()) {
      std::fputs("\r\033[K", stdout);
    } else {
      // The view need not end in a null character, so its length is passed as the precision.
      std::printf("\r\033[K  ... waiting for %.*s (up to %u s)", static_cast<int>(what.size()),
                  what.data(), seconds);
    }
    // The text has no line feed, so a line-buffered terminal would not show it until later.
    std::fflush(stdout);
  } else if (!what.empty()) {
    std::printf("Waiting for %.*s (up to %u s).\n", static_cast<int>(what.size()), what.data(),
                seconds);
    // Output to a pipe or file is buffered in blocks; unflushed, the notice could come out after
    // the wait it announces.
    std::fflush(stdout);
  }
}

// Turns the options into the page's cycle options, checks them before the device is touched, then
// presses the page's Start button with observers attached that print or collect its lines. The
// verdict is read back from the page's status text.
int RunDiag(Context& context, const DiagOptions& options) {
  CycleOptions cycle;
  cycle.selections = TestSelections{false, false, false, false, false, false, false};
  std::string error;
  if (!options.links.empty() && !ParseLinks(options.links, cycle.selections, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitUsage;
  }
  cycle.selections.ping = !options.ping.empty();
  cycle.selections.eeprom = options.eeprom;
  cycle.selections.restoreLink = options.restoreLink;
  cycle.destination = options.ping;
  // --loop 5 gives loop true with 5 iterations, --loop 0 gives loop true with 0, and without the
  // option loop is false and the count goes unused here.
  cycle.loop = options.loop.has_value();
  cycle.iterations = options.loop.value_or(0);
  cycle.stopOnFail = options.stopOnFail;
  cycle.storeDestination = false;
  if (!cycle.selections.AnyPreBurnTest() && !cycle.selections.eeprom) {
    std::fprintf(stderr, "Select a test: --ping ADDRESS, --link MODES or --eeprom.\n");
    return kExitUsage;
  }
  if (options.loop && *options.loop < 0) {
    std::fprintf(stderr, "--loop takes a count of iterations (0: until Ctrl-C).\n");
    return kExitUsage;
  }

  int exitCode = kExitOk;
  std::unique_ptr<PageHost> host = OpenPages(context, exitCode, context.Json());
  if (!host) {
    return context.Finish(exitCode);
  }
  CDiagnostics& page = host->Diagnostics();
  const bool json = context.Json();
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  nlohmann::json lines = nlohmann::json::array();
  // Lines not meant for the page's list are skipped. The lambda holds references to this
  // function's locals, so it must be removed before the function returns.
  page.SetLineObserver([&](std::string_view text, bool toList, bool) {
    if (!toList) {
      return;
    }
    std::vector<std::string> shown;
    // The findings are put, indented, ahead of the failure line they explain. This depends on the
    // page's exact wording: if that text changes, the findings silently disappear from the output.
    if (text == "EEPROMTest Test failed.") {
      for (const std::string& finding : SplitLines(page.LastFindings())) {
        shown.push_back("  " + finding);
      }
    }
    shown.emplace_back(text);
    for (const std::string& line : shown) {
      // JSON lines are gathered for the single object at the end, while plain lines are flushed at
      // once so that progress shows during a long cycle.
      if (json) {
        lines.push_back(line);
      } else {
        std::printf("%s\n", EscapeControls(line).c_str());
        std::fflush(stdout);
      }
    }
  });
  SetWaitObserver([&](std::string_view what, uint32_t milliseconds) {
    ShowWait(what, milliseconds, terminal, json);
  });
  // Ctrl-C is the Stop button: the cycle ends at its next stop check.
  page.SetStopRequest([] { return PageHost::Interrupted(); });
  page.ApplyCycleOptions(cycle);
  page.OnBnClickedStarttest();
  // The wait observer is not tied to the page and would outlive this call, still referring to
  // terminal and json on a stack frame that is gone.
  SetWaitObserver({});
  page.SetLineObserver({});
  page.SetStopRequest({});

  // Any text other than kStatusPassed counts as failed, so the output and exit code know just two
  // outcomes.
  const bool passed = page.testStatus.Text() == kStatusPassed;
  const char* status = passed ? kStatusPassed : kStatusFailed;
  if (json) {
    nlohmann::json out = {{"passed", passed}, {"status", status}, {"lines", lines}};
    if (cycle.loop) {
      out["passIterations"] = page.PassCount();
      out["failIterations"] = page.FailCount();
    }
    Context::PrintJson(out);
  } else {
    if (cycle.loop) {
      std::printf("# pass iterations: %d\n# fail iterations: %d\n", page.PassCount(),
                  page.FailCount());
    }
    std::printf("%s\n", status);
  }
  return context.Finish(passed ? kExitOk : kExitFailed);
}

// The cable group's result texts that are no measurement.
bool IsCableFailure(const std::string& text) {
  // The search is case-sensitive, and any other non-empty text is taken as a measurement.
  return text.empty() || text.find("Failed") != std::string::npos;
}

// Runs the page's cable measurement through its own controls: the box is checked, the result field
// cleared, and the field's text afterwards is both the output and the basis of the exit code.
int RunCable(Context& context) {
  int exitCode = kExitOk;
  std::unique_ptr<PageHost> host = OpenPages(context, exitCode, context.Json());
  if (!host) {
    return context.Finish(exitCode);
  }
  CDiagnostics& page = host->Diagnostics();
  // The box enables the measurement; checking it here stores nothing.
  page.cableBox.SetCheck(ui::kChecked);
  // Cleared so that whatever is read below comes from this run; a field still empty then means no
  // result was reported.
  page.cableResult.SetText("");
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  if (!context.Json()) {
    // The number of polls times the time for each gives the longest wait announced.
    ShowWait("the cable measurement", kCablePolls * kCablePollMilliseconds, terminal, false);
  }
  page.RunCableDiagnostics();
  if (!context.Json() && terminal) {
    ShowWait("", 0, terminal, false);
  }
  const std::string result = page.cableResult.Text();
  const bool measured = !IsCableFailure(result);
  if (context.Json()) {
    Context::PrintJson({{"measured", measured}, {"result", result}});
  } else {
    std::printf("%s\n", result.empty() ? "The PHY reported no cable result." : result.c_str());
  }
  return context.Finish(measured ? kExitOk : kExitFailed);
}

}  // namespace

// With no options to register, the set-up function ignores the parser and returns RunVerify itself
// as the command to run.
Command VerifyCommand() {
  return {"verify", "Compare the attached device's EEPROM with the configuration file",
          [](CLI::App&) { return RunVerify; }};
}

Command DiagCommand() {
  return {
      "diag", "Run the diagnostics test cycle with the given tests", [](CLI::App& sub) {
        // The parser keeps references to these fields and fills them after this function has
        // returned. Shared ownership, passed on to the returned lambda, keeps them alive until the
        // command runs; a local struct would dangle.
        auto options = std::make_shared<DiagOptions>();
        sub.add_option("--ping", options->ping, "Ping this IPv4 address through the adapter");
        sub.add_option("--link", options->links, "Forced-mode link checks: 10hd,100hd,10fd,100fd");
        sub.add_flag("--eeprom", options->eeprom, "Verify the EEPROM against the configuration");
        sub.add_option("--loop", options->loop,
                       "Loop this many iterations (0: until Ctrl-C), with pass and fail counts");
        sub.add_flag("--stop-on-fail", options->stopOnFail, "End at the first failing test");
        sub.add_flag("--restore-link", options->restoreLink,
                     "Restore the link mode after the link checks");
        return [options](Context& context) { return RunDiag(context, *options); };
      }};
}

Command CableCommand() {
  return {"cable", "Measure the attached cable (open, short or its length)",
          [](CLI::App&) { return RunCable; }};
}

}  // namespace orn::cli
