// The dispatcher contract run against the headless dispatcher.
#include "ui/dispatcher_contract.h"

#include "ui/testing.h"

namespace orn::ui::contract {
namespace {

// Idle time passes either by the raw clock or by the dispatcher's own
// stepping advance: both ways keep the contract.
class HeadlessEnvironment final : public DispatcherEnvironment {
 public:
  explicit HeadlessEnvironment(bool stepping)
      : stepping_(stepping), harness_([](const std::string& what) { ADD_FAILURE() << what; }) {}
  Dispatcher& Get() override { return harness_.dispatcher; }
  void PassIdleTime(uint32_t milliseconds) override {
    if (stepping_) {
      harness_.dispatcher.Advance(milliseconds);
    } else {
      harness_.clock.Advance(milliseconds);
    }
  }
  void Block(uint32_t milliseconds) override { platform::GetClock().Sleep(milliseconds); }

 private:
  bool stepping_;
  testing::Harness harness_;
};

std::unique_ptr<DispatcherEnvironment> MakeHeadless() {
  return std::make_unique<HeadlessEnvironment>(false);
}

std::unique_ptr<DispatcherEnvironment> MakeStepping() {
  return std::make_unique<HeadlessEnvironment>(true);
}

INSTANTIATE_TEST_SUITE_P(Headless, DispatcherContract,
                         ::testing::Values(&MakeHeadless, &MakeStepping),
                         [](const ::testing::TestParamInfo<EnvironmentFactory>& param) {
                           return std::string(param.index == 0 ? "RawClock" : "DispatcherAdvance");
                         });

}  // namespace
}  // namespace orn::ui::contract
