// The dispatcher contract of tests/ui run against the Qt dispatcher, with
// the real view installed as the desktop program has it.
#include "ui/dispatcher_contract.h"

#include "qt_harness.h"

namespace orn::ui::contract {
namespace {

class QtEnvironment final : public DispatcherEnvironment {
 public:
  Dispatcher& Get() override { return harness_.dispatcher; }
  // Idle time: the clock moves while no handler runs, and Qt's loop gets
  // its turn as it would while waiting.
  void PassIdleTime(uint32_t milliseconds) override {
    harness_.clock.Advance(milliseconds);
    QCoreApplication::processEvents();
  }
  void Block(uint32_t milliseconds) override { platform::GetClock().Sleep(milliseconds); }

 private:
  qt::testing::QtHarness harness_;
};

std::unique_ptr<DispatcherEnvironment> MakeQt() {
  return std::make_unique<QtEnvironment>();
}

INSTANTIATE_TEST_SUITE_P(Qt, DispatcherContract, ::testing::Values(&MakeQt),
                         [](const ::testing::TestParamInfo<EnvironmentFactory>&) {
                           return std::string("QtLoop");
                         });

}  // namespace
}  // namespace orn::ui::contract
