// The help labels of the Ethernet contents editor and the texts they show.
#include "ethernet/info_static.h"

#include <utility>

#include "ui/prompts.h"

namespace orn {

namespace {

// Holds the fixed help texts behind the field labels and shows the right one when a label is
// clicked. A label is built with a help number and keeps it; activating the label looks the text
// up by that number and puts it in a message box. The texts are namespace-scope strings, so the
// references handed out stay valid for as long as the program runs.
const std::string kMacAddressHelp =
    "Every network product needs MAC addresses of its own. A maker of products that "
    "use the ISO/IEC 8802 (IEEE 802) local and metropolitan area network standards "
    "obtains an Organizationally Unique Identifier (OUI) from the IEEE Registration "
    "Authority. The three octets of the OUI are the first half of every universally "
    "administered MAC address the maker assigns; the maker numbers the other three.\n\n"
    "IEEE Registration Authority\n"
    "445 Hoes Lane, Piscataway, NJ 08854, USA\n"
    "https://standards.ieee.org/products-programs/regauth/";

const std::string kVendorProductIdHelp =
    "An own USB vendor ID is recommended. Showing the USB logos on a product requires "
    "passing the compliance tests and an own vendor ID.\n\n"
    "A product that does not carry the logo, or a device soldered onto a board, may use "
    "Korvane's vendor and product IDs. Korvane's silicon has passed the compliance "
    "tests, but a finished product must pass them too.\n\n"
    "Warning: when the vendor ID is changed, the driver's installation (.inf) file needs "
    "a matching entry, or the driver will not be installed for the device.";

const std::string kSerialNumberHelp =
    "The operating system recognises a device by its serial number string, on whichever "
    "USB port it is plugged in, and does not install the driver again. Every device "
    "therefore needs a serial number of its own.\n\n"
    "When Korvane's vendor and product IDs are used, Korvane requires the serial number "
    "to be the same as the MAC address.";

}  // namespace

// The result is a reference, so the default case needs an object that outlives the call: the
// static empty string serves each unknown number. A new help number needs its own case here, or
// its label opens an empty box.
const std::string& HelpText(int helpTextId) {
  static const std::string none;
  switch (helpTextId) {
    case kHelpMacAddress:
      return kMacAddressHelp;
    case kHelpVendorProductId:
      return kVendorProductIdHelp;
    case kHelpSerialNumber:
      return kSerialNumberHelp;
    default:
      return none;
  }
}

// The caption is moved into the base class, so the parameter must not be read in the body.
CInfoStatic::CInfoStatic(ui::Window* parent, int helpTextId, std::string caption)
    : ui::HoverLabel(parent, ui::kAutoId, std::move(caption)), helpTextId_(helpTextId) {
  // Black when not lit, so the link reads as a label until the pointer comes.
  SetLooks(ui::LabelLook{0x000000, std::nullopt}, kLitLook);
}

// The text is looked up at the click, not stored in the label.
void CInfoStatic::OnActivated() {
  ui::MessageBox(HelpText(helpTextId_), ui::Buttons::kOk, ui::Icon::kInformation);
}

}  // namespace orn
