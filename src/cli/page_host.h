// The desktop program's pages run headless for a command: the start-up's
// configuration file check, then the top-level sheet with its three pages,
// created as the desktop creates it, on the toolkit's headless dispatcher
// with the process clock. Questions the pages ask are answered from the
// command line; modal prompts (connect, mismatch) run until they end by
// themselves or the user presses Ctrl-C.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/context.h"
#include "platform/prompter.h"

namespace orn {
class CContentsParentDlg;
class CDiagnostics;
class CProgrammingParentDlg;
class EthernetConfig;
class CTopLevelPropertySheet;
}  // namespace orn

namespace orn::cli {

// How a command answers the pages' questions.
struct PromptAnswers {
  // --yes / --no: the answer to every question with Yes and No. Without
  // either, the answer that writes nothing: No, or Cancel where offered.
  std::optional<bool> yes;
  // What a save-file dialog chooses; empty cancels it.
  std::string saveFilePath;
  // Message boxes are echoed on standard error unless quiet (a command that
  // prints them itself, or --json, keeps them to itself).
  bool quiet = false;
};

// One message box a page showed, with the answer it got.
struct ShownMessage {
  std::string text;
  platform::Buttons buttons = platform::Buttons::kOk;
  platform::Answer answer = platform::Answer::kOk;
};

class PageHost {
 public:
  PageHost(Context& context, PromptAnswers answers);
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // The start-up's configuration file check (its texts shown), then the
  // sheet with its pages: every page initialised (the contents loaded, the
  // timers started). kExitOk, or kExitFailed when the check ended the start.
  int Open();

  CTopLevelPropertySheet& Sheet();
  CContentsParentDlg& Contents();
  CProgrammingParentDlg& Programming();
  CDiagnostics& Diagnostics();
  // The session's Ethernet configuration the pages share.
  EthernetConfig& Ethernet();

  // Runs the loop (posted messages, due timers) until `done` says so or the
  // user interrupts; false on an interrupt. `done` is asked after every round.
  bool RunUntil(const std::function<bool()>& done, uint32_t pollMilliseconds = 20);
  // Dispatches what is pending once, without waiting.
  void Pump();

  // The message boxes shown since Open (or the last ClearShown).
  const std::vector<ShownMessage>& Shown() const;
  void ClearShown();
  // Changes the answers from now on (a command that asks one question, then
  // another with a different answer).
  void SetAnswers(PromptAnswers answers);

  // Ctrl-C (SIGINT) or SIGTERM arrived while a host was open. The first one
  // only sets this flag: a running command ends at its next safe point.
  static bool Interrupted();
  // For commands that use the flag as a Stop button: forget it.
  static void ClearInterrupt();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orn::cli
