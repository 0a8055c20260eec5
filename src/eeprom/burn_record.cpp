// Formatting of the burn record lines.
#include "eeprom/burn_record.h"

#include <cstdarg>
#include <cstdio>

namespace orn {

namespace {

// printf into a 256-byte buffer, cut like the buffer would cut it.
[[gnu::format(printf, 1, 2)]] std::string Line(const char* format, ...) {
  // The buffer is local, and the return converts it to a std::string before it goes away. The
  // conversion stops at the first zero byte, which vsnprintf places at the latest in the last
  // element.
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Nonzero of any size counts as yes, so a flag of 0x20 prints the same as 1.
const char* YesNo(uint8_t flag) {
  return flag != 0 ? "Yes" : "No";
}

}  // namespace

// The text getters may return temporaries, because these live until the enclosing Line call has
// finished. The ids print as at least four lowercase hex digits, so 0x42A becomes 042a.
std::vector<std::string> BurnRecordLines(const EthernetValues& v) {
  return {
      Line("%s\t\t%s", "MAC Address:", v.macText.c_str()),
      Line("%s\t%d", "HS Interrupt EP bInterval:", v.highSpeedInterval),
      Line("FS Interrupt EP bInterval:\t%d", v.fullSpeedInterval),
      Line("Manufacturer String:\t%s", v.manufacturerText().c_str()),
      Line("Product String:\t\t%s", v.productText().c_str()),
      Line("Serial Number:\t\t%s", v.serialText().c_str()),
      Line("Configuration String:\t%s", v.configurationText().c_str()),
      Line("Interface String:\t\t%s", v.interfaceText().c_str()),
      Line("Bus Power:\t\t%s", YesNo(v.busPowered)),
      Line("Remote Wakeup Enable:\t%s", YesNo(v.remoteWakeup)),
      Line("Max Power:\t\t%d", v.maxPowerMilliamps),
      Line("Product ID:\t\t%04x", v.productId),
      Line("Vendor ID:\t\t%04x", v.vendorId),
      Line("BCD Device ID:\t\t%04x", v.bcdDevice),
  };
}

}  // namespace orn
