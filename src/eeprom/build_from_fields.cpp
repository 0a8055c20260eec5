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

namespace orn {

namespace {

// The file-row text of the group's field with this key; the encoder reads
// only file rows, never what is on screen.
std::string FileTextOf(const Group* group, const char* key) {
  if (group == nullptr) {
    return {};
  }
  for (int i = 0; i < group->Count(); ++i) {
    const Field* field = group->FieldAt(i);
    if (field != nullptr && field->Name() == key) {
      return field->FileText();
    }
  }
  return {};
}

EthernetSettingTexts GatherTexts() {
  EthernetSettingTexts t;
  t.currentMacAddress = g_macAddressGroup->CurrentMac().FileText();
  t.highSpeed = FileTextOf(g_pollingIntervalGroup, "HighSpeed");
  t.fullSpeed = FileTextOf(g_pollingIntervalGroup, "FullSpeed");
  t.productId = FileTextOf(g_usbIdGroup, "ProductID");
  t.vendorId = FileTextOf(g_usbIdGroup, "VendorID");
  t.bcdDevice = FileTextOf(g_usbIdGroup, "BcdDevice");
  t.busPower = FileTextOf(g_powerGroup, "BusPower");
  t.remoteWakeupEnable = FileTextOf(g_powerGroup, "RemoteWakeupEnable");
  t.maxPower = FileTextOf(g_powerGroup, "MaxPower");
  if (g_stringGroup != nullptr) {
    for (size_t k = 0; k < kStringCount; ++k) {
      if (const OptionalString* member = g_stringGroup->Member(static_cast<int>(k))) {
        t.strings[k] = {member->TextField().FileText(), member->IsOn(kFileRow)};
      }
    }
  }
  // The serial number string is the current serial number, always on.
  t.strings[kSerialNumberString] = {g_serialNumberGroup->Current().FileText(), true};
  t.phyBoost = FileTextOf(g_configFlagsGroup, "PHYBoost");
  t.ledSelect = FileTextOf(g_configFlagsGroup, "LEDSelect");
  for (size_t j = 0; j < kGpioWakeCount; ++j) {
    t.gpioWake[j] = FileTextOf(g_gpioWakeGroup, ("GPIOWake" + std::to_string(j)).c_str());
  }
  if (g_gpioPmeGroup != nullptr) {
    for (size_t i = 0; i < kGpioPmeCount; ++i) {
      if (const Field* field = g_gpioPmeGroup->FieldAt(static_cast<int>(i))) {
        t.gpioPme[i] = field->FileText();
      }
    }
  }
  return t;
}

}  // namespace

bool EepromImage::BuildFromFields() {
  SetDefaults();
  if (g_macAddressGroup == nullptr || g_serialNumberGroup == nullptr) {
    AppendErrorReport("Ethernet contents: not loaded\n");
    return false;
  }
  // Another program may have counted the MAC address or serial number on
  // since we read the file; burning a stale value would duplicate it.
  ethernet.reloadedFromFile = IniChangedSinceRecorded() != 0;
  if (ethernet.reloadedFromFile && !g_macAddressGroup->LoadFromIni(true)) {
    return false;
  }
  const bool serialReloaded = !ethernet.reloadedFromFile || g_serialNumberGroup->LoadFromIni(true);

  const EthernetSettingTexts texts = GatherTexts();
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

}  // namespace orn
