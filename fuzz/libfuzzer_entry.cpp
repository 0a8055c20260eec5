// libFuzzer's entry point for one target; ORN_FUZZ_BODY names its body.
#include <cstddef>
#include <cstdint>

#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return orn::fuzz::ORN_FUZZ_BODY(data, size);
}
