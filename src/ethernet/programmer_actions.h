// What the Ethernet programmer page asks of the Programmer page that holds
// it. The holder hands the page these actions at construction, so the page
// never names its holder's class: the holder includes the page, not the
// reverse. An action left empty does nothing (the page alone, in tests).
#pragma once

#include <functional>
#include <string>

namespace orn {

struct ProgrammerActions {
  // The Programmer page's Write EEPROM: refused with its own message when
  // the contents may not be written, else a burn cycle.
  std::function<void()> writeEeprom;
  // Query 8 with the connection state to every top-level page.
  std::function<void(bool connected)> announceConnection;
  // The progress line beside the banner ("" empties it).
  std::function<void(const std::string& text)> showProgress;
  // Both programmer views (this page's and the hub programmer's) back to the
  // file's contents.
  std::function<void()> showFileViews;
};

}  // namespace orn
