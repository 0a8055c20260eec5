// The headless test bench of the dialog toolkit layer: a virtual clock, a
// headless dispatcher, a scripted prompter and a recording file opener,
// installed process-wide for the lifetime of the harness; the defaults come
// back when it ends.
//
//   ui::testing::Harness ui;
//   page.Create();
//   edit.Type("01:02");  page.MoveFocusTo(other);  box.Click();
//   ui.prompter.Answer(ui::Answer::kYes);
//   ui.clock.Advance(1000);
#pragma once

#include <functional>
#include <string>

#include "platform/clock.h"
#include "ui/headless_dispatcher.h"
#include "ui/prompts.h"
#include "ui/scripted_prompter.h"

namespace orn::ui::testing {

class Harness {
 public:
  using FailureHandler = std::function<void(const std::string& what)>;

  // `onFailure` receives unscripted modal runs and message boxes; by default
  // they abort the test program with the text on standard error.
  explicit Harness(FailureHandler onFailure = {});
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Runs a direct call of a page handler as the loop would run an event:
  // timers do not fire inside it, and what it posts is dispatched afterwards.
  void Act(const std::function<void()>& act) { dispatcher.Input(act); }

  platform::VirtualClock clock;
  HeadlessDispatcher dispatcher{&clock};
  ScriptedPrompter prompter;
  RecordingOpener opener;
};

}  // namespace orn::ui::testing
