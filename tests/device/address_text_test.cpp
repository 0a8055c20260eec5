// The ping-target address check.
#include "device/address_text.h"

#include <gtest/gtest.h>

namespace orn {
namespace {

TEST(IsValidIpAddress, AcceptsOnlyDottedAddressesFitForAPingTarget) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"192.168.1.100", true},     {"1.2.3.4", true},
      {"01.2.3.4", true},  // leading zeros within three digits
      {"255.255.255.255", true},   {"1.0.0.1", true},
      {"100.100.100.100", true},  // 15 characters
      {"1.0.0.0", false},         // the last three parts sum to 0
      {"0.1.2.3", false},         // first part 0
      {"000.1.2.3", false},        {"1.2.3.256", false},
      {"256.1.1.1", false},        {"1.2.3", false},
      {"1.2.3.4.5", false},        {"1..2.3", false},
      {".1.2.3", false},           {"1.2.3.", false},
      {"1.2.3.0004", false},        // a part of four digits
      {"001.002.003.0004", false},  // 16 characters
      {"1.2.3.-4", false},         {"1.2.3.4 ", false},
      {"a.b.c.d", false},          {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidIpAddress(c.text), c.valid) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace orn
