// The image build from the Ethernet configuration: gathers the groups' file-row
// texts by the settings table, reloads the MAC address and serial number when the configuration
// file changed on disk, and hands everything to the encoder.
#include <string>

#include "eeprom/eeprom_image.h"
#include "eeprom/ethernet_codec.h"
#include "eeprom/ethernet_settings.h"
#include "fields/ethernet_config.h"
#include "fields/field.h"
#include "fields/group.h"
#include "fields/ini_file.h"

namespace orn {

EthernetSettingTexts EthernetConfig::FileTexts() const {
  EthernetSettingTexts t;
  // A setting the model lacks reads as the empty text.
  for (const Group* group : FileGroups()) {
    for (const EthernetSettingRow& row : EthernetSettingRows()) {
      if (row.kind == SettingKind::kText || row.section != group->Name()) {
        continue;
      }
      for (int i = 0; i < group->Count(); ++i) {
        if (group->FieldAt(i)->Name() == row.key) {
          t[row.id] = group->FieldAt(i)->FileText();
        }
      }
    }
  }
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
    texts[kSettingCurrentMac] = given->macAddress;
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
