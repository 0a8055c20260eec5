// The image build from the Ethernet field groups: gathers their file-row
// texts, reloads the MAC address and serial number when the configuration file
// changed on disk, and hands everything to the encoder.
#include <string>

#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_codec.h"
#include "fields/ethernet_groups.h"
#include "fields/field.h"
#include "fields/group.h"
#include "fields/ini_file.h"
#include "session/mac_address.h"

namespace orn {

namespace {

const std::string kNoText;

// The file-row text of the field at this position of the group; the encoder
// reads only file rows, never what is on screen. A missing group (the GPIO
// groups of a model without them) reads as the empty text.
const std::string& FileTextAt(const Group* group, int index) {
  const Field* field = group != nullptr ? group->FieldAt(index) : nullptr;
  return field != nullptr ? field->FileText() : kNoText;
}

EthernetSettingTexts GatherTexts() {
  EthernetSettingTexts t;
  t.currentMacAddress = g_macAddressGroup->CurrentMac().FileText();
  t.highSpeed = FileTextAt(g_pollingIntervalGroup, kHighSpeedField);
  t.fullSpeed = FileTextAt(g_pollingIntervalGroup, kFullSpeedField);
  t.productId = FileTextAt(g_usbIdGroup, kProductIdField);
  t.vendorId = FileTextAt(g_usbIdGroup, kVendorIdField);
  t.bcdDevice = FileTextAt(g_usbIdGroup, kBcdDeviceField);
  t.busPower = FileTextAt(g_powerGroup, kBusPowerField);
  t.remoteWakeupEnable = FileTextAt(g_powerGroup, kRemoteWakeupField);
  t.maxPower = FileTextAt(g_powerGroup, kMaxPowerField);
  if (g_stringGroup != nullptr) {
    for (size_t k = 0; k < kStringCount; ++k) {
      if (const OptionalString* member = g_stringGroup->Member(static_cast<int>(k))) {
        t.strings[k].text = member->TextField().FileText();
        t.strings[k].on = member->IsOn(kFileRow);
      }
    }
  }
  // The serial number string is the current serial number, always on.
  t.strings[kSerialNumberString].text = g_serialNumberGroup->Current().FileText();
  t.strings[kSerialNumberString].on = true;
  t.phyBoost = FileTextAt(g_configFlagsGroup, kPhyBoostField);
  t.ledSelect = FileTextAt(g_configFlagsGroup, kLedSelectField);
  for (size_t j = 0; j < kGpioWakeCount; ++j) {
    t.gpioWake[j] = FileTextAt(g_gpioWakeGroup, static_cast<int>(j));
  }
  for (size_t i = 0; i < kGpioPmeCount; ++i) {
    t.gpioPme[i] = FileTextAt(g_gpioPmeGroup, static_cast<int>(i));
  }
  return t;
}

}  // namespace

bool EepromImage::BuildFromFields(const BurnValues* given) {
  SetDefaults();
  if (g_macAddressGroup == nullptr || g_serialNumberGroup == nullptr) {
    AppendErrorReport("Ethernet contents: not loaded\n");
    return false;
  }
  // Another program may have counted the MAC address or serial number on
  // since we read the file; burning a stale value would duplicate it. Given
  // values are the ones reserved for this burn, whatever the file says now.
  ethernet.reloadedFromFile = given == nullptr && IniChangedSinceRecorded() != 0;
  bool serialReloaded = true;
  if (ethernet.reloadedFromFile) {
    const IniReadScope oneRead;
    if (!g_macAddressGroup->LoadFromIni(true)) {
      return false;
    }
    serialReloaded = g_serialNumberGroup->LoadFromIni(true);
  }

  EthernetSettingTexts texts = GatherTexts();
  if (given != nullptr) {
    texts.currentMacAddress = given->macAddress;
    texts.strings[kSerialNumberString].text = given->serialNumber;
  }
  EthernetSettings settings;
  std::string report;
  const bool macOk = SettingsFromTexts(texts, settings, report);
  if (macOk) {
    EncodeMac(*this, settings.mac);
  }

  bool stringsFit = g_stringGroup != nullptr && g_stringGroup->CheckBudget(kFileRow) == 0;
  if (stringsFit) {
    stringsFit = EncodeStrings(*this, settings.strings, report);
  }
  EncodeEthernetValues(*this, settings, LayoutCode());
  AppendErrorReport(report);
  return macOk && serialReloaded && stringsFit;
}

bool EepromImage::HoldsBurnValues(const BurnValues& values, std::string& why) const {
  EepromImage decoded;
  decoded.Bytes() = bytes_;
  decoded.DecodeEthernet();
  const std::string& mac = decoded.ethernet.macText;
  const std::string& serial = decoded.ethernet.serialText();
  if (MacAddress::Parse(values.macAddress) == decoded.ethernet.mac &&
      serial == values.serialNumber) {
    why.clear();
    return true;
  }
  why = "the image holds MAC address " + (mac.empty() ? std::string("(none)") : mac) +
        " and serial number " + serial;
  return false;
}

}  // namespace orn
