// The ping-target address check and the MAC text conversion.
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

TEST(MacTextToNumber, ReadsTheTextWithoutColonsAsHexadecimal) {
  struct Case {
    const char* text;
    uint64_t value;
  };
  const Case cases[] = {
      {"00:80:0F:12:34:56", 0x00800F123456},
      {"00800F123456", 0x00800F123456},
      {"fe:dc:ba:98:76:54", 0xFEDCBA987654},
      {"FF:FF:FF:FF:FF:FF", 0xFFFFFFFFFFFF},
      {"02:00:00:00:00:01", 0x020000000001},
      {"12:34:zz:56", 0x1234},  // reading stops at the first non-digit
      {"", 0},
      {":::", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MacTextToNumber(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace orn
