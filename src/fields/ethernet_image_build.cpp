// The image build from the Ethernet configuration: gathers the groups' file-row
// texts, reloads the MAC address and serial number when the configuration
// file changed on disk, and hands everything to the encoder.
#include <string>

#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_codec.h"
#include "fields/ethernet_config.h"
#include "fields/field.h"
#include "fields/group.h"
#include "fields/ini_file.h"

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

}  // namespace

EthernetSettingTexts EthernetConfig::FileTexts() const {
  EthernetSettingTexts t;
  if (mac_ != nullptr) {
    t.currentMacAddress = mac_->CurrentMac().FileText();
  }
  t.highSpeed = FileTextAt(Polling(), kHighSpeedField);
  t.fullSpeed = FileTextAt(Polling(), kFullSpeedField);
  t.productId = FileTextAt(UsbId(), kProductIdField);
  t.vendorId = FileTextAt(UsbId(), kVendorIdField);
  t.bcdDevice = FileTextAt(UsbId(), kBcdDeviceField);
  t.busPower = FileTextAt(Power(), kBusPowerField);
  t.remoteWakeupEnable = FileTextAt(Power(), kRemoteWakeupField);
  t.maxPower = FileTextAt(Power(), kMaxPowerField);
  if (stringGroup_ != nullptr) {
    for (size_t k = 0; k < kStringCount; ++k) {
      if (const OptionalString* member = stringGroup_->Member(static_cast<int>(k))) {
        t.strings[k].text = member->TextField().FileText();
        t.strings[k].on = member->IsOn(kFileRow);
      }
    }
  }
  // The serial number string is the current serial number, always on.
  if (serial_ != nullptr) {
    t.strings[kSerialNumberString].text = serial_->Current().FileText();
  }
  t.strings[kSerialNumberString].on = true;
  t.phyBoost = FileTextAt(ConfigFlags(), kPhyBoostField);
  t.ledSelect = FileTextAt(ConfigFlags(), kLedSelectField);
  for (size_t j = 0; j < kGpioWakeCount; ++j) {
    t.gpioWake[j] = FileTextAt(GpioWake(), static_cast<int>(j));
  }
  for (size_t i = 0; i < kGpioPmeCount; ++i) {
    t.gpioPme[i] = FileTextAt(GpioPme(), static_cast<int>(i));
  }
  return t;
}

bool EthernetConfig::BuildImage(EepromImage& image, const BurnValues* given) {
  image.SetDefaults();
  if (mac_ == nullptr || serial_ == nullptr) {
    AppendErrorReport("Ethernet contents: not loaded\n");
    return false;
  }
  // Another program may have counted the MAC address or serial number on
  // since we read the file; burning a stale value would duplicate it. Given
  // values are the ones reserved for this burn, whatever the file says now.
  image.ethernet.reloadedFromFile = given == nullptr && IniChangedSinceRecorded() != 0;
  bool serialReloaded = true;
  if (image.ethernet.reloadedFromFile) {
    const IniReadScope oneRead;
    if (!mac_->LoadFromIni(true)) {
      return false;
    }
    serialReloaded = serial_->LoadFromIni(true);
  }

  EthernetSettingTexts texts = FileTexts();
  if (given != nullptr) {
    texts.currentMacAddress = given->macAddress;
    texts.strings[kSerialNumberString].text = given->serialNumber;
  }
  EthernetSettings settings;
  std::string report;
  const bool macOk = SettingsFromTexts(texts, settings, report);
  if (macOk) {
    EncodeMac(image, settings.mac);
  }

  bool stringsFit = stringGroup_ != nullptr && stringGroup_->CheckBudget(kFileRow) == 0;
  if (stringsFit) {
    stringsFit = EncodeStrings(image, settings.strings, report);
  }
  EncodeEthernetValues(image, settings, image.LayoutCode());
  AppendErrorReport(report);
  return macOk && serialReloaded && stringsFit;
}

}  // namespace orn
