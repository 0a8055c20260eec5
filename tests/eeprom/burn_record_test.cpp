// The burn record lines: their order and their exact texts, tabs included, as
// the history log and the command-line decode print them.
#include "eeprom/burn_record.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orn {
namespace {

EthernetValues Burned() {
  EthernetValues v;
  v.macText = "02:4f:52:50:00:07";
  v.highSpeedInterval = 4;
  v.fullSpeedInterval = 1;
  v.strings = {"Korvane", "USB 2.0 Ethernet", "0042", "", "Intf"};
  v.busPowered = 1;
  v.remoteWakeup = 0;
  v.maxPowerMilliamps = 500;
  v.productId = 0x0C5D;
  v.vendorId = 0x1A2B;
  v.bcdDevice = 0x0100;
  return v;
}

TEST(BurnRecordTest, FourteenLinesInTheirOrderWithTheirExactTexts) {
  const std::vector<std::string> expected = {
      "MAC Address:\t\t02:4f:52:50:00:07",
      "HS Interrupt EP bInterval:\t4",
      "FS Interrupt EP bInterval:\t1",
      "Manufacturer String:\tKorvane",
      "Product String:\t\tUSB 2.0 Ethernet",
      "Serial Number:\t\t0042",
      "Configuration String:\t",
      "Interface String:\t\tIntf",
      "Bus Power:\t\tYes",
      "Remote Wakeup Enable:\tNo",
      "Max Power:\t\t500",
      "Product ID:\t\t0c5d",  // lower-case hexadecimal, zero-padded to four digits
      "Vendor ID:\t\t1a2b",
      "BCD Device ID:\t\t0100",
  };
  EXPECT_EQ(BurnRecordLines(Burned()), expected);
}

TEST(BurnRecordTest, PowerFlagsReadYesForAnyNonzeroValue) {
  EthernetValues v = Burned();
  v.busPowered = 0;
  v.remoteWakeup = 2;
  const std::vector<std::string> lines = BurnRecordLines(v);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[8], "Bus Power:\t\tNo");
  EXPECT_EQ(lines[9], "Remote Wakeup Enable:\tYes");
}

}  // namespace
}  // namespace orn
