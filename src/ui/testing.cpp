// The headless test bench: installs and restores the process-wide slots.
#include "ui/testing.h"

#include "ui/dispatcher.h"

namespace orn::ui::testing {

Harness::Harness(FailureHandler onFailure) {
  if (onFailure) {
    dispatcher.SetFailureHandler(onFailure);
    prompter.SetFailureHandler(onFailure);
  }
  platform::SetClock(&clock);
  SetDispatcher(&dispatcher);
  platform::SetPrompter(&prompter);
  SetFileOpener(&opener);
}

Harness::~Harness() {
  SetFileOpener(nullptr);
  platform::SetPrompter(nullptr);
  SetDispatcher(nullptr);
  platform::SetClock(nullptr);
}

}  // namespace orn::ui::testing
