// The dispatcher contract run against the headless dispatcher.
#include "ui/dispatcher_contract.h"

#include "ui/testing.h"

namespace orn::ui::contract {
namespace {

class HeadlessEnvironment final : public DispatcherEnvironment {
 public:
  HeadlessEnvironment() : harness_([](const std::string& what) { ADD_FAILURE() << what; }) {}
  Dispatcher& Get() override { return harness_.dispatcher; }
  void PassIdleTime(uint32_t milliseconds) override { harness_.clock.Advance(milliseconds); }
  void Block(uint32_t milliseconds) override { platform::GetClock().Sleep(milliseconds); }

 private:
  testing::Harness harness_;
};

std::unique_ptr<DispatcherEnvironment> MakeHeadless() {
  return std::make_unique<HeadlessEnvironment>();
}

// The same harness with the dispatcher's own stepping advance instead of the
// raw clock: both ways of letting time pass keep the contract.
class SteppingEnvironment final : public DispatcherEnvironment {
 public:
  SteppingEnvironment() : harness_([](const std::string& what) { ADD_FAILURE() << what; }) {}
  Dispatcher& Get() override { return harness_.dispatcher; }
  void PassIdleTime(uint32_t milliseconds) override { harness_.dispatcher.Advance(milliseconds); }
  void Block(uint32_t milliseconds) override { platform::GetClock().Sleep(milliseconds); }

 private:
  testing::Harness harness_;
};

std::unique_ptr<DispatcherEnvironment> MakeStepping() {
  return std::make_unique<SteppingEnvironment>();
}

INSTANTIATE_TEST_SUITE_P(Headless, DispatcherContract,
                         ::testing::Values(&MakeHeadless, &MakeStepping),
                         [](const ::testing::TestParamInfo<EnvironmentFactory>& param) {
                           return std::string(param.index == 0 ? "RawClock" : "DispatcherAdvance");
                         });

}  // namespace
}  // namespace orn::ui::contract
