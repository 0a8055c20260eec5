// The pages headless for a command: dispatcher, prompter and interrupt
// handling installed for the host's life, the session's pages built as the
// desktop builds them.
#include "cli/page_host.h"

#include <cstdio>
#include <signal.h>
#include <time.h>

#include "app/session_pages.h"
#include "ethernet/contents_parent_dlg.h"
#include "ledger/ledger.h"
#include "shell/top_level_sheet.h"
#include "ui/dialog.h"
#include "ui/headless_dispatcher.h"

namespace orn::cli {

namespace {

// Runs the session's pages without a display for one command. The constructor installs the
// prompter, dispatcher, modal loop, signal handlers and ledger interrupt check for the whole
// process, and the destructor removes them, so two hosts must not overlap. Open builds the pages
// and has to succeed before the accessors are used. RunUntil and the modal loop both alternate
// between pumping messages and pausing, and both watch this flag, which the signal handler sets.
volatile sig_atomic_t g_interrupted = 0;

// Does nothing but store the flag, because very little else is allowed inside a signal handler.
void OnInterrupt(int) {
  g_interrupted = 1;
}

void SleepMilliseconds(uint32_t milliseconds) {
  // The nanosecond part must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
  timespec pause{static_cast<time_t>(milliseconds / 1000),
                 static_cast<long>(milliseconds % 1000) * 1000000L};
  // When a signal cuts the sleep short, nanosleep writes the remaining time back into pause, so
  // the loop sleeps only the rest. If that signal set the flag, the pause ends early.
  while (nanosleep(&pause, &pause) != 0 && g_interrupted == 0) {
  }
}

const char* AnswerName(platform::Answer answer) {
  switch (answer) {
    case platform::Answer::kOk:
      return "OK";
    case platform::Answer::kCancel:
      return "Cancel";
    case platform::Answer::kYes:
      return "Yes";
    case platform::Answer::kNo:
      return "No";
  }
  return "?";
}

// Answers from the command line: --yes or --no for every question, else the
// answer that writes nothing.
class CommandLinePrompter final : public platform::Prompter {
 public:
  explicit CommandLinePrompter(PromptAnswers answers) : answers_(std::move(answers)) {}

  platform::Answer MessageBox(const std::string& text, const std::string&,
                              platform::Buttons buttons, platform::Icon) override {
    const platform::Answer answer = AnswerFor(buttons);
    // Recorded even when quiet, so a command can still report the messages through Shown().
    shown.push_back(ShownMessage{text, buttons, answer});
    if (!answers_.quiet) {
      if (buttons == platform::Buttons::kOk) {
        std::fprintf(stderr, "%s\n", text.c_str());
      } else {
        std::fprintf(stderr, "%s\n  -> %s\n", text.c_str(), AnswerName(answer));
      }
    }
    return answer;
  }

  std::optional<std::string> SaveFile(const platform::SaveFileRequest&) override {
    if (answers_.saveFilePath.empty()) {
      return std::nullopt;
    }
    return answers_.saveFilePath;
  }

  void SetAnswers(PromptAnswers answers) { answers_ = std::move(answers); }

  std::vector<ShownMessage> shown;

 private:
  platform::Answer AnswerFor(platform::Buttons buttons) const {
    switch (buttons) {
      case platform::Buttons::kOk:
        return platform::Answer::kOk;
      case platform::Buttons::kOkCancel:
        return answers_.yes.value_or(false) ? platform::Answer::kOk : platform::Answer::kCancel;
      case platform::Buttons::kYesNo:
      case platform::Buttons::kYesNoDefaultNo:
        return answers_.yes.value_or(false) ? platform::Answer::kYes : platform::Answer::kNo;
      case platform::Buttons::kYesNoCancel:
        // Only here do --no and no option at all differ: the first answers No, the second Cancel.
        if (!answers_.yes.has_value()) {
          return platform::Answer::kCancel;
        }
        return *answers_.yes ? platform::Answer::kYes : platform::Answer::kNo;
    }
    return platform::SafeAnswer(buttons);
  }

  PromptAnswers answers_;
};

}  // namespace

struct PageHost::Impl {
  Impl(PromptAnswers answers, platform::VirtualClock* virtualClock)
      : prompter(std::move(answers)), clock(virtualClock), dispatcher(virtualClock) {}

  // The loop's pauses: real ones, or a move of the virtual clock, which fires
  // the timers that fall due.
  void Pause(uint32_t milliseconds) {
    if (clock != nullptr) {
      clock->Advance(milliseconds);
    } else {
      SleepMilliseconds(milliseconds);
    }
  }

  CommandLinePrompter prompter;
  // Null means pauses in real time.
  platform::VirtualClock* clock;
  ui::HeadlessDispatcher dispatcher;
  std::unique_ptr<SessionPages> pages;
  struct sigaction oldInt {};
  struct sigaction oldTerm {};
};

PageHost::PageHost(Context& context, PromptAnswers answers)
    : impl_(std::make_unique<Impl>(std::move(answers), context.VirtualClock())) {
  platform::SetPrompter(&impl_->prompter);
  ui::SetDispatcher(&impl_->dispatcher);
  // A modal prompt (connect, mismatch) runs until it ends by itself, or
  // until Ctrl-C cancels it.
  impl_->dispatcher.SetModalHook([this](ui::Dialog& dialog) {
    while (!dialog.HasEnded()) {
      if (g_interrupted != 0) {
        // The flag stays set after the cancel, so a RunUntil further out also sees the interrupt
        // once the prompt has returned.
        dialog.EndDialog(ui::kIdCancel);
        break;
      }
      impl_->dispatcher.PumpMessages();
      // Pumping may have ended the dialog, in which case a further pause would only delay the
      // caller.
      if (!dialog.HasEnded()) {
        impl_->Pause(20);
      }
    }
  });
  // The first Ctrl-C only asks the command to stop at its next safe point;
  // a second one ends the process at once.
  g_interrupted = 0;
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND puts back the default action as the handler is entered, which is what makes a
  // second signal end the process. It works per signal: a SIGTERM after a SIGINT is still caught
  // once.
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  sigaction(SIGINT, &action, &impl_->oldInt);
  sigaction(SIGTERM, &action, &impl_->oldTerm);
  // A wait for the ledger's server ends on the first one too.
  ledger::SetLedgerWaitInterrupt(&PageHost::Interrupted);
}

PageHost::~PageHost() {
  // The pages go first, while the dispatcher and prompter are still installed for anything their
  // destruction needs.
  impl_->pages.reset();
  ui::SetDispatcher(nullptr);
  platform::SetPrompter(nullptr);
  ledger::SetLedgerWaitInterrupt(nullptr);
  sigaction(SIGINT, &impl_->oldInt, nullptr);
  sigaction(SIGTERM, &impl_->oldTerm, nullptr);
}

int PageHost::Open() {
  impl_->pages = std::make_unique<SessionPages>();
  // On failure the sheet has not been built, so Sheet() must not be called after kExitFailed.
  if (!impl_->pages->Contents().CheckIniAtStartup()) {
    return kExitFailed;
  }
  impl_->pages->BuildSheet().Create();
  // Delivers what was posted while the sheet was being created, before the command starts its own
  // work.
  impl_->dispatcher.PumpMessages();
  return kExitOk;
}

CTopLevelPropertySheet& PageHost::Sheet() {
  return *impl_->pages->Sheet();
}
CContentsParentDlg& PageHost::Contents() {
  return impl_->pages->Contents();
}
CProgrammingParentDlg& PageHost::Programming() {
  return impl_->pages->Programming();
}
CDiagnostics& PageHost::Diagnostics() {
  return impl_->pages->Diagnostics();
}
EthernetConfig& PageHost::Ethernet() {
  return impl_->pages->Ethernet();
}

bool PageHost::RunUntil(const std::function<bool()>& done, uint32_t pollMilliseconds) {
  for (;;) {
    impl_->dispatcher.PumpMessages();
    // Asked before the interrupt check, so work completed in the same round as a Ctrl-C still
    // counts as done.
    if (done()) {
      return true;
    }
    if (g_interrupted != 0) {
      return false;
    }
    impl_->Pause(pollMilliseconds);
  }
}

void PageHost::Pump() {
  impl_->dispatcher.PumpMessages();
}

// Returns the live list: later message boxes extend it and ClearShown empties it, so copy what
// must outlast either.
const std::vector<ShownMessage>& PageHost::Shown() const {
  return impl_->prompter.shown;
}

void PageHost::ClearShown() {
  impl_->prompter.shown.clear();
}

void PageHost::SetAnswers(PromptAnswers answers) {
  impl_->prompter.SetAnswers(std::move(answers));
}

// Static because the flag belongs to the process; the ledger wait also takes this function as a
// plain pointer.
bool PageHost::Interrupted() {
  return g_interrupted != 0;
}

void PageHost::ClearInterrupt() {
  g_interrupted = 0;
}

}  // namespace orn::cli
