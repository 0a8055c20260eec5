// The burn record: the decoded Ethernet contents of an image as the fourteen
// text lines the production programmer logs after every burn.
#pragma once

#include <string>
#include <vector>

#include "eeprom/ethernet_values.h"

namespace orn {

// Each line as formatted into a 256-byte buffer (so at most 255 characters),
// in the fixed order MAC address ... BCD device ID.
std::vector<std::string> BurnRecordLines(const EthernetValues& values);

}  // namespace orn
