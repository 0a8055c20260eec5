// The hub settings of the hub contents editor, their rules and corrections,
// and the conversions between the saved settings and an image's hub values.
#include "hub/hub_settings.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "eeprom/eeprom_image.h"
#include "fields/field.h"
#include "fields/ini_file.h"
#include "session/models.h"
#include "session/session.h"
#include "ui/controls.h"
#include "ui/prompts.h"

namespace orn {

namespace {

// Builds the hub groups over whatever controls a page supplies, moves their rows between
// configuration file and view, and converts between saved settings and an image's hub values.
// HubSettings owns the groups in HubGroupIndex order; Initialise has to run before a group is
// reached, since GroupAt indexes unchecked. A load first settles power mode and remapping, because
// these decide which fields are checked, and then applies the rules that span groups. HubGhosts
// and BuildHubBlock find the groups through the shared HubGroupRegistry instead, while
// HubSettingTexts goes the opposite way from plain HubValues and needs no groups.
constexpr int kPorts = static_cast<int>(kHubPortCount);

std::vector<ui::Window*> Controls(std::span<ui::Window* const> controls) {
  return {controls.begin(), controls.end()};
}

// The list as the fields see it: the marker of the first item removed.
std::vector<std::string> Unmarked(std::vector<std::string> items) {
  // Changes the by-value copy only, so the shared static lists keep their marker, which Initialise
  // still tests with HasComboMarker.
  StripComboMarker(items);
  return items;
}

// Position of the text in the field's combo list (its control's, or the
// dialog's list when there is no control); -1 when it is not there.
int32_t ListPosition(const Field& field, const std::vector<std::string>& dialogItems) {
  std::vector<std::string> items;
  ui::Window* control = field.Control();
  // A combo box's own list wins and is compared as it stands; a field without a control, or with
  // another kind of control, falls back on the dialog's list with the marker taken off.
  if (control != nullptr && control->GetKind() == ui::Kind::kComboBox) {
    items = static_cast<ui::ComboBox*>(control)->Items();
  } else {
    items = Unmarked(dialogItems);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    // The whole text has to match: in the delay list 50, 100, 200, 400 the file text "200" gives
    // 2, while "0200" gives -1.
    if (items[i] == field.FileText()) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// The text of a list position; empty outside the list.
std::string ListText(const std::vector<std::string>& dialogItems, int32_t position) {
  std::vector<std::string> items = Unmarked(dialogItems);
  // The sign is tested before the cast to size_t. For the boost list, position 3 gives "12" and
  // position 4 gives an empty text.
  if (position < 0 || static_cast<size_t>(position) >= items.size()) {
    return {};
  }
  return items[static_cast<size_t>(position)];
}

int64_t RowInteger(const Field& field, int row) {
  return LeadingDecimal(field.GetText(row));
}

// Runs `step` and puts the error report back as it was before it.
template <class Step>
void KeepingReport(Step step) {
  // Takes a copy, because the step may change the report itself; afterwards the report is cleared
  // and refilled, which drops whatever the step added.
  std::string report = ErrorReport();
  step();
  ClearErrorReport();
  AppendErrorReport(report);
}

}  // namespace

// The order is part of the contract: HubConfigButton values index this list, and HubSettingTexts
// pairs it position by position with its array of values.
const std::vector<std::string>& HubConfigButtonKeys() {
  static const std::vector<std::string> keys = {"HighSpeedDisable",    "MultipleTTEnable",
                                                "EOPDisable",          "CompoundDevice",
                                                "PortRemappingEnable", "HubSelfPower"};
  return keys;
}

// Same order as HubConfigCombo and as the lists of HubConfigComboItems, which are looked up with
// the same index.
const std::vector<std::string>& HubConfigComboKeys() {
  static const std::vector<std::string> keys = {"PortPowerSwitching", "OverCurrentSense",
                                                "OverCurrentTimerDelay"};
  return keys;
}

// BuildHubBlock and HubSettingTexts address vendor, product and device by the positions 0, 1 and
// 2, so the order must not change.
const std::vector<std::string>& HubIdKeys() {
  static const std::vector<std::string> keys = {"HubVendorID", "HubProductID", "HubDeviceID"};
  return keys;
}

// Same order as HubPowerValue, whose values index both these keys and the fields of the power
// group.
const std::vector<std::string>& HubPowerKeys() {
  static const std::vector<std::string> keys = {"MaxPowerSelfPowered", "MaxPowerBusPowered",
                                                "MaxCurrentSelfPowered", "MaxCurrentBusPowered",
                                                "PowerOnTime"};
  return keys;
}

const std::vector<std::string>& HubStatusKeys() {
  static const std::vector<std::string> keys = {"Reset", "UsbAttachWriteProtect"};
  return keys;
}

// Only the delay list carries the marker. Its setting is therefore saved as item text and looked
// up by ListPosition, whereas switching and sense are saved as numbers.
const std::vector<std::vector<std::string>>& HubConfigComboItems() {
  static const std::vector<std::vector<std::string>> items = {
      {"gang", "indv"}, {"gang", "indv", "none"}, {"'50", "100", "200", "400"}};
  return items;
}

// An item's position is the code kept in the hub values: code 2 stands for the text "8". The items
// are the multiples of 4 up to 12, matching the maximum and divisor Initialise gives the boost
// group.
const std::vector<std::string>& HubBoostItems() {
  static const std::vector<std::string> items = {"'0", "4", "8", "12"};
  return items;
}

const std::vector<std::string>& HubRemapItems() {
  static const std::vector<std::string> items = {"'0", "1", "2", "3", "4", "5"};
  return items;
}

int HubPortsOf(int32_t deviceCode) {
  const DeviceModel& model = ModelOf(deviceCode);
  return model.HasHubBlock() ? model.hubPorts : kPorts;
}

// Copies pointers only, in field order, null entries included, so that positions still match the
// fields. An index outside HubGroupIndex gives an empty list.
std::vector<ui::Window*> HubGroupControls(const HubControls& c, int group) {
  switch (group) {
    case kHubConfigButtons:
      return Controls(c.config);
    case kHubConfigCombos:
      return Controls(c.configCombos);
    case kHubNonRemovable:
      return Controls(c.nonRemovable);
    case kHubDisableSelf:
      return Controls(c.disableSelf);
    case kHubDisableBus:
      return Controls(c.disableBus);
    case kHubSwap:
      return Controls(c.swap);
    case kHubBoost:
      return Controls(c.boost);
    case kHubRemap:
      return Controls(c.remap);
    case kHubId:
      return Controls(c.ids);
    case kHubPower:
      return Controls(c.power);
    case kHubStatus:
      return Controls(c.status);
    default:
      return {};
  }
}

// --- HubSettings -------------------------------------------------------------------

HubSettings::HubSettings() = default;

HubSettings::~HubSettings() {
  // The remap group refers to a field of group 0: the later groups go first.
  while (!groups_.empty()) {
    // std::vector promises no order for destroying its elements, so popping from the back is what
    // enforces it.
    groups_.pop_back();
  }
}

// The casts in these accessors are unchecked. They hold because Initialise pushes each group at
// its HubGroupIndex position with exactly the type named here.
ButtonGroup& HubSettings::ConfigButtons() const {
  return static_cast<ButtonGroup&>(GroupAt(kHubConfigButtons));
}

ComboxGroup& HubSettings::ConfigCombos() const {
  return static_cast<ComboxGroup&>(GroupAt(kHubConfigCombos));
}

// Meant for indexes 2 to 6, the groups that Initialise makes with its portGroup helper.
SequentialFieldGroupN& HubSettings::PortGroup(int index) const {
  return static_cast<SequentialFieldGroupN&>(GroupAt(index));
}

UniquePortRemapGroupN& HubSettings::Remap() const {
  return static_cast<UniquePortRemapGroupN&>(GroupAt(kHubRemap));
}

HubPowerGroup& HubSettings::Power() const {
  return static_cast<HubPowerGroup&>(GroupAt(kHubPower));
}

void HubSettings::Initialise(int32_t deviceCode, const HubControls& c) {
  if (Initialised()) {
    return;
  }
  const int ports = HubPortsOf(deviceCode);

  auto portGroup = [](const char* section, const char* firstKey, int maxLength, int32_t maximum,
                      uint32_t divisor, std::span<ui::Window* const> controls) {
    auto first =
        std::make_unique<HubNumberField>(controls[0], maxLength, firstKey, 0, maximum, divisor);
    return std::make_unique<SequentialFieldGroupN>(kPorts, section, std::move(first),
                                                   Controls(controls));
  };

  auto buttons =
      std::make_unique<ButtonGroup>(kHubConfigSection, HubConfigButtonKeys(), Controls(c.config));
  Field& remapEnable = *buttons->FieldAt(kPortRemappingEnableField);
  first_ = buttons->Position();
  groups_.push_back(std::move(buttons));
  groups_.push_back(std::make_unique<ComboxGroup>(kHubConfigSection, HubConfigComboKeys(),
                                                  Controls(c.configCombos), HubConfigComboItems()));
  groups_.push_back(
      portGroup(kNonRemovableSection, kNonRemovableFirstKey, 1, 1, 1, c.nonRemovable));
  groups_.push_back(portGroup(kDisableSelfSection, kDisableSelfFirstKey, 1, 1, 1, c.disableSelf));
  groups_.push_back(portGroup(kDisableBusSection, kDisableBusFirstKey, 1, 1, 1, c.disableBus));
  groups_.push_back(portGroup(kSwapSection, kSwapFirstKey, 1, 1, 1, c.swap));
  groups_.push_back(portGroup(kBoostSection, kBoostFirstKey, 2, 12, 4, c.boost));
  auto firstRemap = std::make_unique<HubNumberField>(c.remap[0], 1, kRemapFirstKey, 0, ports, 1);
  groups_.push_back(std::make_unique<UniquePortRemapGroupN>(
      kPorts, kRemapSection, std::move(firstRemap), remapEnable, Controls(c.remap), ports));
  groups_.push_back(std::make_unique<HUBIDGroup>(Controls(c.ids), HubIdKeys(), kHubIdSection));
  groups_.push_back(
      std::make_unique<HubPowerGroup>(kHubPowerSection, HubPowerKeys(), Controls(c.power)));
  groups_.push_back(
      std::make_unique<ButtonGroup>(kStatusSection, HubStatusKeys(), Controls(c.status)));

  // The dialog's boost and remap lists are marked: their fields hold the item
  // text, also where this page has no control (another page's view may
  // stand for them).
  for (auto [group, items] :
       {std::pair{kHubBoost, &HubBoostItems()}, std::pair{kHubRemap, &HubRemapItems()}}) {
    for (int i = 0; i < GroupAt(group).Count(); ++i) {
      Field& field = *GroupAt(group).FieldAt(i);
      if (field.Control() == nullptr) {
        field.SetComboTextMode(HasComboMarker(*items));
      }
    }
  }

  if (c.config[kHubSelfPowerField] != nullptr &&
      (c.config[kHubSelfPowerField]->GetKind() == ui::Kind::kRadioButton ||
       c.config[kHubSelfPowerField]->GetKind() == ui::Kind::kCheckBox)) {
    selfPowered_ = static_cast<ui::CheckBox*>(c.config[kHubSelfPowerField]);
  }
  busPowered_ = c.busPowered;
  currentDisable_ = &PortGroup(kHubDisableBus);
  if (ports < kPorts) {
    ApplyMissingPortLimits(ports, c);
  }
}

void HubSettings::ApplyMissingPortLimits(int ports, const HubControls& c) {
  auto disableControl = [](Field& field) {
    if (ui::Window* control = field.Control()) {
      control->Enable(false);
    }
  };
  // Port indexes from `ports` on are the missing ports 4 and 5 in every port
  // group (swap and boost hold the upstream port first and no port 1).
  for (int index = ports; index < static_cast<int>(kHubPortCount); ++index) {
    // Index 3 is port 4 in both layouts, since the groups run 1, 2, 3, 4, 5 or 0, 2, 3, 4, 5. With
    // both rows disabled, these fields drop out of the checks.
    for (int group : {kHubNonRemovable, kHubBoost, kHubSwap}) {
      Field& field = *GroupAt(group).FieldAt(index);
      disableControl(field);
      field.SetRowEnabled(false, kBothRows);
    }
    // A missing port must be marked disabled in both power modes.
    for (int group : {kHubDisableSelf, kHubDisableBus}) {
      auto& field = PortGroup(group).NumberAt(index);
      disableControl(field);
      // The maximum is already 1 from Initialise, so 1 is the only value left in range.
      field.SetMinimum(1);
    }
    auto& remap = Remap().NumberAt(index);
    disableControl(remap);
    // Leaves 0 as the only value, which agrees with RemapRule: a port marked disabled has to map
    // to 0.
    remap.SetMaximum(0);
  }
  // The remap lists of the ports there are offer only the ports there are.
  for (int index = 0; index < ports; ++index) {
    ui::Window* control = Remap().FieldAt(index)->Control();
    if (control == nullptr || control->GetKind() != ui::Kind::kComboBox) {
      continue;
    }
    auto* combo = static_cast<ui::ComboBox*>(control);
    // With three ports this removes "5" and then "4". Items are found by their exact text, so
    // neither a changed position nor an item that is already gone matters.
    for (int port = static_cast<int>(kHubPortCount); port > ports; --port) {
      int item = combo->FindStringExact(-1, std::to_string(port));
      if (item >= 0) {
        combo->DeleteString(item);
      }
    }
  }
  for (ui::Window* extra : c.missingPortExtras) {
    if (extra != nullptr) {
      extra->Enable(false);
    }
  }
}

// The radio button decides when there is one, so callers must bring it up to date from the file
// first. Without it, only the exact file text "1" means self-powered.
bool HubSettings::SelfPoweredFromView() const {
  if (selfPowered_ != nullptr) {
    return selfPowered_->GetCheck() == ui::kChecked;
  }
  return ConfigButtons().FieldAt(kHubSelfPowerField)->FileText() == "1";
}

// Exactly one of the two disable groups takes part in the screen row afterwards; the power fields
// follow through ShowForPowerMode.
void HubSettings::SetPowerMode(bool self) {
  SequentialFieldGroupN& selfGroup = PortGroup(kHubDisableSelf);
  SequentialFieldGroupN& busGroup = PortGroup(kHubDisableBus);
  selfGroup.SetEnabled(self, kScreenRow);
  selfGroup.SetEnabled(self, -2);
  busGroup.SetEnabled(!self, kScreenRow);
  busGroup.SetEnabled(!self, -2);
  Power().ShowForPowerMode(self, true);
  // RemapRule reads port states through this pointer and OverCurrentRule compares it to tell the
  // mode, so both follow the mode set here and not the file text.
  currentDisable_ = self ? &selfGroup : &busGroup;
}

// Works from the file texts and only sets enabled flags. It leaves currentDisable_ as it is, so
// SetPowerMode is still needed before the rules are run.
void HubSettings::ApplyPowerMode(bool bothRows) {
  if (!Initialised()) {
    return;
  }
  const bool self = LeadingDecimal(ConfigButtons().FieldAt(kHubSelfPowerField)->FileText()) != 0;
  const bool remap =
      LeadingDecimal(ConfigButtons().FieldAt(kPortRemappingEnableField)->FileText()) != 0;
  const int row = bothRows ? kBothRows : kFileRow;
  GroupAt(kHubDisableBus).SetEnabled(!self, row);
  GroupAt(kHubDisableSelf).SetEnabled(self, row);
  GroupAt(kHubRemap).SetEnabled(remap, row);
  // The power group is switched field by field, as it holds the values of both modes. PowerOnTime
  // is left alone because it belongs to neither mode.
  HubPowerGroup& power = Power();
  power.FieldAt(kMaxPowerSelfField)->SetRowEnabled(self, row);
  power.FieldAt(kMaxCurrentSelfField)->SetRowEnabled(self, row);
  power.FieldAt(kMaxPowerBusField)->SetRowEnabled(!self, row);
  power.FieldAt(kMaxCurrentBusField)->SetRowEnabled(!self, row);
}

// Applies only while currentDisable_ is the self-powered group; bus-powered, or before Initialise,
// the result is 0 and the report is untouched.
int HubSettings::OverCurrentRule(int row) {
  if (!Initialised() || currentDisable_ != &PortGroup(kHubDisableSelf)) {
    return 0;
  }
  // The number is a position in the sense list: 0 is "gang", 1 is "indv" and 2 is "none". A row of
  // "1" passes, "2" adds the entry.
  if (RowInteger(*ConfigCombos().FieldAt(kOverCurrentSenseField), row) >= 2) {
    AppendErrorReport(kOverCurrentRuleText);
    return 1;
  }
  return 0;
}

int HubSettings::RemapRule(int row) {
  if (!Initialised() || !Remap().RemapEnabled(row)) {
    return 0;
  }
  int appended = 0;
  for (int port = 1; port <= static_cast<int>(kHubPortCount); ++port) {
    // Remap and disable groups both begin at port 1, so port - 1 is the right index in each. Swap
    // and boost are laid out differently.
    const Field& remapField = *Remap().FieldAt(port - 1);
    const std::string& text = remapField.GetText(row);
    // A text that does not start with a digit has no target to judge, and a disabled row is not in
    // use; both are passed over. The cast is needed because std::isdigit is undefined for negative
    // char values.
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0])) == 0 ||
        !remapField.IsEnabled(row)) {
      continue;
    }
    const bool disabled = currentDisable_->FieldAt(port - 1)->Value(row) != 0;
    const int64_t remap = LeadingDecimal(text);
    // Disabled with remap 2 is reported as "MUST be set to 0", enabled with remap 0 as "CANNOT be
    // 0". The loop goes on after a hit, so each offending port gets its own line.
    if (disabled && remap != 0) {
      AppendErrorReportF("Port %d %s, remap %s\n", port, "disabled", "MUST be set to 0");
      appended = 1;
    } else if (!disabled && remap == 0) {
      AppendErrorReportF("Port %d %s, remap %s\n", port, "enabled", "CANNOT be 0");
      appended = 1;
    }
  }
  return appended;
}

int HubSettings::CheckHubSettings(int row, bool keepReport) {
  if (!keepReport) {
    ClearErrorReport();
  }
  if (!Initialised()) {
    return 0;
  }
  // The results are joined with |= and not ||, so the two rules still run and report after a group
  // check has failed.
  int result = CheckHubGroups(row, FirstPosition(), LastPosition());
  result |= RemapRule(row);
  result |= OverCurrentRule(row);
  return result;
}

bool HubSettings::SaveHubSettings(bool commit) {
  bool ok = true;
  if (Initialised()) {
    ok = SaveHubGroups(FirstPosition(), LastPosition(), commit);
  }
  if (commit && ok) {
    RecordShownFileRows();
  }
  changed_ = false;
  return ok;
}

void HubSettings::RecordShownFileRows() {
  shown_.Clear();
  for (const auto& group : groups_) {
    for (int i = 0; i < group->Count(); ++i) {
      shown_.Record(*group->FieldAt(i));
    }
  }
}

bool HubSettings::LoadHubSettings() {
  if (!Initialised()) {
    return false;
  }
  ButtonGroup& config = ConfigButtons();
  // The power mode and the remap flag decide which fields the loads check.
  // Their own entries come with their group's load below, once.
  KeepingReport([&] {
    config.FieldAt(kHubSelfPowerField)->LoadFromIni(config.Name(), false);
    config.FieldAt(kPortRemappingEnableField)->LoadFromIni(config.Name(), false);
  });
  ApplyPowerMode(true);

  bool ok = LoadHubGroups(FirstPosition(), LastPosition());

  const bool busText = config.FieldAt(kHubSelfPowerField)->FileText() != "1";
  if (busPowered_ != nullptr) {
    busPowered_->SetCheck(busText ? ui::kChecked : ui::kUnchecked);
  }
  SetPowerMode(SelfPoweredFromView());
  // Taking the radio button's state must not wipe the entries of the load.
  KeepingReport([&] { config.CheckBoxClicked(kHubSelfPowerField); });

  // Both rules report, whatever the loads found.
  const int remapFailed = RemapRule(kFileRow);
  const int overCurrentFailed = OverCurrentRule(kFileRow);
  ok = ok && remapFailed == 0 && overCurrentFailed == 0;

  std::string corrections;
  auto correct = [&corrections](Group& group, int index, const char* text) {
    auto& field = static_cast<HubNumberField&>(*group.FieldAt(index));
    if (field.FileText() == "1") {
      return;
    }
    corrections += text;
    field.Correct("1");
    field.Show(-1, 0);
    field.SaveToIni(group.Name(), false);
  };
  correct(config, kCompoundDeviceField, kCompoundCorrectionText);
  correct(GroupAt(kHubNonRemovable), 0, kNonRemovableCorrectionText);
  if (!corrections.empty()) {
    ui::MessageBox(kCorrectionsHeading + corrections);
  }

  changed_ = false;
  RecordShownFileRows();
  return ok;
}

void HubSettings::ShowFileRows() {
  if (!Initialised()) {
    return;
  }
  // Only the keys whose file rows changed behind the editor; the user's
  // other edits and the changed flag stay.
  Field* selfPower = ConfigButtons().FieldAt(kHubSelfPowerField);
  const bool powerChanged = shown_.ChangedSince(*selfPower);
  KeepingReport([&] {
    for (const auto& group : groups_) {
      for (int i = 0; i < group->Count(); ++i) {
        Field& field = *group->FieldAt(i);
        if (!shown_.ChangedSince(field)) {
          continue;
        }
        field.SetRowEnabled(field.IsEnabled(kFileRow), kScreenRow);
        field.Update(field.FileText(), kScreenRow, false, true);
        field.Show(-1, 0);
        shown_.Record(field);
      }
    }
  });
  if (powerChanged) {
    const bool busText = selfPower->FileText() != "1";
    if (busPowered_ != nullptr) {
      busPowered_->SetCheck(busText ? ui::kChecked : ui::kUnchecked);
    }
    SetPowerMode(SelfPoweredFromView());
  }
}

// --- HubGhosts -----------------------------------------------------------------------

HubGhosts::HubGhosts(const HubControls& controls) {
  // Counted before a ghost exists: ghosts take registry positions themselves, and the loop must
  // not run on into them.
  const int registered = HubGroupRegistry::Count();
  for (int group = 0; group < kHubGroupsPerPage && group < registered; ++group) {
    HubContentsGroup* mirrored = HubGroupRegistry::At(group);
    // Empty positions and other ghosts are skipped, so there may be fewer ghosts than groups on
    // the page.
    if (mirrored == nullptr || mirrored->IsGhost()) {
      continue;
    }
    auto ghost = std::make_unique<HubContentsGhost>(*mirrored, HubGroupControls(controls, group));
    // Only ghosts that got a registry position widen the range. With none, first_ and last_ keep
    // -1 and -2, an empty range.
    if (ghost->Position() >= 0) {
      first_ = first_ < 0 ? ghost->Position() : first_;
      last_ = ghost->Position();
    }
    // Kept in step with ghosts_, entry for entry, so that Of can find a ghost by its group.
    mirroredGroup_.push_back(group);
    ghosts_.push_back(std::move(ghost));
  }
}

HubGhosts::~HubGhosts() = default;

// Searches because a skipped group shifts the rest: without group 0, ghosts_[0] mirrors group 1.
HubContentsGhost* HubGhosts::Of(int group) const {
  for (size_t i = 0; i < ghosts_.size(); ++i) {
    if (mirroredGroup_[i] == group) {
      return ghosts_[i].get();
    }
  }
  return nullptr;
}

void HubGhosts::ShowFileRows() {
  for (const auto& ghost : ghosts_) {
    ghost->ShowAll();
  }
}

void HubGhosts::CopyViewToFileRows() {
  for (const auto& ghost : ghosts_) {
    ghost->SetFromControl(-1, std::nullopt);
  }
}

// --- The hub block from the saved settings, and back ----------------------------------

bool BuildHubBlock(EepromImage& image) {
  // The fields each of the editor's groups holds, in registry order.
  static constexpr std::array<int, kHubGroupsPerPage> kFieldCounts = {6, 3, 5, 5, 5, 5,
                                                                      5, 5, 3, 5, 2};
  std::array<HubContentsGroup*, kHubGroupsPerPage> g{};
  for (size_t i = 0; i < g.size(); ++i) {
    g[i] = HubGroupRegistry::At(static_cast<int>(i));
    if (g[i] == nullptr || g[i]->IsGhost() || g[i]->Count() != kFieldCounts[i]) {
      return false;
    }
  }
  // A file row that fails its checks (a disabled row always passes) would
  // put a wrong byte into the EEPROM.
  if (CheckHubGroups(kFileRow, 0, kHubGroupsPerPage - 1) != 0) {
    return false;
  }

  HubValues h;
  std::array<int32_t, 6> config{};
  g[kHubConfigButtons]->GetFileValues(config);
  h.highSpeedDisable = config[kHighSpeedDisableField];
  h.multipleTtEnable = config[kMultipleTtEnableField];
  h.eopDisable = config[kEopDisableField];
  h.compoundDevice = config[kCompoundDeviceField];
  h.portRemappingEnable = config[kPortRemappingEnableField];
  h.selfPower = config[kHubSelfPowerField];

  std::array<int32_t, 3> combos{};
  g[kHubConfigCombos]->GetFileValues(combos);
  h.portPowerSwitching = combos[kPortPowerSwitchingField];
  h.overCurrentSense = combos[kOverCurrentSenseField];
  h.overCurrentTimerDelay = ListPosition(*g[kHubConfigCombos]->FieldAt(kOverCurrentTimerDelayField),
                                         HubConfigComboItems()[kOverCurrentTimerDelayField]);

  g[kHubNonRemovable]->GetFileValues(h.nonRemovable);
  g[kHubDisableSelf]->GetFileValues(h.disableSelf);
  g[kHubDisableBus]->GetFileValues(h.disableBus);
  g[kHubSwap]->GetFileValues(h.swapped);
  for (size_t i = 0; i < h.boost.size(); ++i) {
    h.boost[i] = ListPosition(*g[kHubBoost]->FieldAt(static_cast<int>(i)), HubBoostItems());
  }
  g[kHubRemap]->GetFileValues(h.remap);

  // The device ID's decimal digits read as hexadecimal are its BCD nibbles.
  auto hex = [&g](int index) {
    return static_cast<uint16_t>(LeadingUnsigned(g[kHubId]->FieldAt(index)->FileText(), 16) &
                                 0xFFFF);
  };
  h.vendorId = hex(0);
  h.productId = hex(1);
  h.deviceId = hex(2);

  std::array<int32_t, 5> power{};
  g[kHubPower]->GetFileValues(power);
  h.maxPowerSelfPowered = power[kMaxPowerSelfField] / 2;
  h.maxPowerBusPowered = power[kMaxPowerBusField] / 2;
  h.maxCurrentSelfPowered = power[kMaxCurrentSelfField] / 2;
  h.maxCurrentBusPowered = power[kMaxCurrentBusField] / 2;
  h.powerOnTime = power[kPowerOnTimeField] / 2;

  std::array<int32_t, 2> status{};
  g[kHubStatus]->GetFileValues(status);
  h.reset = status[0];
  h.usbAttachWriteProtect = status[1];

  // Every text that goes into the block passes its field's own check here,
  // whatever the enabled flags of the file row say. The ports the smaller hub
  // lacks take the values of an absent port instead: most of their fields
  // are never checked, so their texts never reach the block.
  const int ports = HubPortsOf(DeviceCode());
  const bool self = h.selfPower != 0;
  const int remappedPorts = h.portRemappingEnable == 0
                                ? 0
                                : (FullHubRemap() ? kPorts : static_cast<int>(kShortRemapPorts));
  bool checked = true;
  auto check = [&checked](Field& field) {
    std::string text = field.FileText();
    checked = field.Validate(text) == kStatusNoError && checked;
  };
  auto checkAll = [&check](HubContentsGroup& group) {
    for (int i = 0; i < group.Count(); ++i) {
      check(*group.FieldAt(i));
    }
  };
  for (int group : {kHubConfigButtons, kHubConfigCombos, kHubId, kHubStatus}) {
    checkAll(*g[static_cast<size_t>(group)]);
  }
  for (int field : {self ? kMaxPowerSelfField : kMaxPowerBusField,
                    self ? kMaxCurrentSelfField : kMaxCurrentBusField, kPowerOnTimeField}) {
    check(*g[kHubPower]->FieldAt(field));
  }
  for (int port = 0; port < kPorts; ++port) {
    const auto index = static_cast<size_t>(port);
    if (port < ports) {
      for (int group : {kHubNonRemovable, kHubSwap, kHubBoost}) {
        check(*g[static_cast<size_t>(group)]->FieldAt(port));
      }
      check(*g[self ? kHubDisableSelf : kHubDisableBus]->FieldAt(port));
      if (port < remappedPorts) {
        check(*g[kHubRemap]->FieldAt(port));
      }
      continue;
    }
    h.nonRemovable[index] = 0;
    h.disableSelf[index] = 1;
    h.disableBus[index] = 1;
    h.swapped[index] = 0;
    h.boost[index] = 0;
    h.remap[index] = 0;
  }
  if (!checked) {
    return false;
  }

  image.hub = h;
  return image.EncodeHubBlock();
}

std::vector<HubKeyText> HubSettingTexts(const HubValues& h) {
  std::vector<HubKeyText> texts;
  auto add = [&texts](const char* section, const std::string& key, std::string text) {
    // The order of the add calls is the order of the result, which callers receive as file order.
    texts.push_back({section, key, std::move(text)});
  };
  auto number = [](int32_t value) { return std::to_string(value); };
  const bool self = h.selfPower != 0;

  const std::array<int32_t, 6> config = {h.highSpeedDisable, h.multipleTtEnable,    h.eopDisable,
                                         h.compoundDevice,   h.portRemappingEnable, h.selfPower};
  for (size_t i = 0; i < config.size(); ++i) {
    add(kHubConfigSection, HubConfigButtonKeys()[i], number(config[i]));
  }
  add(kHubConfigSection, HubConfigComboKeys()[kPortPowerSwitchingField],
      number(h.portPowerSwitching));
  add(kHubConfigSection, HubConfigComboKeys()[kOverCurrentSenseField], number(h.overCurrentSense));
  // Turns the code back into its list text: 2 gives "200", and a code outside 0 to 3 gives an
  // empty text.
  add(kHubConfigSection, HubConfigComboKeys()[kOverCurrentTimerDelayField],
      ListText(HubConfigComboItems()[kOverCurrentTimerDelayField], h.overCurrentTimerDelay));

  auto ports = [&](const char* section, const char* firstKey,
                   const std::array<int32_t, kHubPortCount>& values, auto text) {
    for (size_t i = 0; i < values.size(); ++i) {
      // The first key is used as it stands; the later ones are derived from it by PortKeyName with
      // the field's index.
      std::string key =
          i == 0 ? std::string(firstKey) : PortKeyName(firstKey, static_cast<int>(i)).value();
      add(section, key, text(values[i]));
    }
  };
  auto zeroUnless = [&number](bool used) {
    // The flag is captured by value because the parameter is gone when the returned function runs;
    // number is a local of the outer function and outlives each use.
    return [used, &number](int32_t value) { return number(used ? value : 0); };
  };
  ports(kNonRemovableSection, kNonRemovableFirstKey, h.nonRemovable, number);
  // For a self-powered hub these keys keep their values and the bus-powered ones all become "0";
  // otherwise it is the other way round.
  ports(kDisableSelfSection, kDisableSelfFirstKey, h.disableSelf, zeroUnless(self));
  ports(kDisableBusSection, kDisableBusFirstKey, h.disableBus, zeroUnless(!self));
  ports(kSwapSection, kSwapFirstKey, h.swapped, number);
  ports(kBoostSection, kBoostFirstKey, h.boost,
        [](int32_t code) { return ListText(HubBoostItems(), code); });
  ports(kRemapSection, kRemapFirstKey, h.remap, number);

  auto id = [](uint16_t value) {
    char digits[8];
    // Pads to four digits, so 0x4B becomes "004B". Sixteen bits never need more than four, which
    // fits the buffer with its terminator.
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
    return std::string(digits);
  };
  add(kHubIdSection, HubIdKeys()[0], id(h.vendorId));
  add(kHubIdSection, HubIdKeys()[1], id(h.productId));
  add(kHubIdSection, HubIdKeys()[2], id(h.deviceId));

  // The block keeps 2 mA and 2 ms units.
  add(kHubPowerSection, HubPowerKeys()[kMaxPowerSelfField],
      number(self ? 2 * h.maxPowerSelfPowered : 0));
  // A stored 250 is written as "500" while bus-powered and as "0" while self-powered.
  add(kHubPowerSection, HubPowerKeys()[kMaxPowerBusField],
      number(self ? 0 : 2 * h.maxPowerBusPowered));
  add(kHubPowerSection, HubPowerKeys()[kMaxCurrentSelfField],
      number(self ? 2 * h.maxCurrentSelfPowered : 0));
  add(kHubPowerSection, HubPowerKeys()[kMaxCurrentBusField],
      number(self ? 0 : 2 * h.maxCurrentBusPowered));
  // Used in both power modes, so it is only doubled: 50 becomes "100".
  add(kHubPowerSection, HubPowerKeys()[kPowerOnTimeField], number(2 * h.powerOnTime));

  add(kStatusSection, HubStatusKeys()[0], number(h.reset));
  add(kStatusSection, HubStatusKeys()[1], number(h.usbAttachWriteProtect));
  return texts;
}

}  // namespace orn
