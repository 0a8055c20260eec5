// The hub group classes, the hub group registry and the operations over a
// range of it.
#include "hub/hub_groups.h"

#include <array>
#include <utility>

#include "ui/controls.h"
#include "ui/dispatcher.h"
#include "ui/prompts.h"

namespace orn {

namespace {

// Builds each hub group's fields from keys and controls, and lets each group's base constructor
// enter it here under the next position. LoadHubGroups, SaveHubGroups and CheckHubGroups then walk
// a span of positions and call the group's virtual methods, so the order of construction is the
// order in which groups load, save and are checked. The entries are plain pointers that own
// nothing; a destructor nulls its own entry. The remap group depends on an enable field in another
// group, and a ghost on the group it mirrors, so both of those must outlive their user.
std::array<HubContentsGroup*, kHubGroupCapacity> g_registry{};
int g_registryCount = 0;

// A duplicate remap beeps this often before the message box is shown.
constexpr int kBeepsBeforeDuplicateBox = 3;
// Shared by all remap groups in the process, so beeps given by one group count towards the message
// box of another.
int g_duplicateWarnings = 0;

// A control list shorter than the key list is allowed: the fields past its end are built with a
// null control, which the loops below test for.
ui::Window* ControlAt(const std::vector<ui::Window*>& controls, size_t index) {
  return index < controls.size() ? controls[index] : nullptr;
}

// The kind is tested before the static_cast, so a check box or edit in the same control list
// yields null instead of a wrongly typed pointer.
ui::ComboBox* AsCombo(ui::Window* control) {
  if (control != nullptr && control->GetKind() == ui::Kind::kComboBox) {
    return static_cast<ui::ComboBox*>(control);
  }
  return nullptr;
}

// A marked combo box loses its apostrophe and its field takes the item text.
void UseMarkedCombo(Field& field) {
  // Text mode depends on the marker being found: a combo box without the apostrophe keeps its
  // field's normal mode, and a field without a combo box is left alone.
  if (ui::ComboBox* combo = AsCombo(field.Control())) {
    if (StripComboMarker(combo)) {
      field.SetComboTextMode(true);
    }
  }
}

int32_t FileInteger(const Field& field) {
  // The text is read in 64 bits and then clamped, so a file value such as 3000000000 gives
  // INT32_MAX instead of wrapping to a negative number.
  int64_t v = LeadingDecimal(field.FileText());
  if (v > INT32_MAX) {
    return INT32_MAX;
  }
  if (v < INT32_MIN) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(v);
}

}  // namespace

// --- HubNumberField --------------------------------------------------------------

HubNumberField::HubNumberField(ui::Window* control, int maxLength, const char* name,
                               int32_t minimum, int32_t maximum, uint32_t divisor)
    : ModNumberField(control, maxLength, name, minimum, maximum) {
  // The base class constructor takes no divisor, so it is set here; the port groups read it back
  // through Divisor() when they build the other ports' fields.
  SetDivisor(divisor);
}

void HubNumberField::Correct(std::string_view text) {
  std::string checked(text);
  int32_t status = Validate(checked);
  SetText(checked, kBothRows);
  SetStatus(kBothRows, status);
}

std::optional<std::string> PortKeyName(std::string_view firstKey, int position) {
  // Only the first digit is looked up, but each equal digit is replaced. With position 2,
  // "Port1Map1" becomes "Port3Map3", while "Port1Mode2" becomes "Port3Mode2" because its 2 differs
  // from the first digit.
  size_t digit = firstKey.find_first_of("0123456789");
  if (digit == std::string_view::npos) {
    return std::nullopt;
  }
  const char from = firstKey[digit];
  // Takes one character, so position + 1 has to stay a single digit; positions 1 to 4 give '2' to
  // '5'.
  const char to = std::to_string(position + 1).front();
  std::string key(firstKey);
  for (char& c : key) {
    if (c == from) {
      c = to;
    }
  }
  return key;
}

// --- Registry ----------------------------------------------------------------------

HubContentsGroup* HubGroupRegistry::At(int position) {
  // Bounded by the count, not the capacity. A position below the count can still hold null after
  // its group was destroyed, so callers test the result.
  if (position < 0 || position >= g_registryCount) {
    return nullptr;
  }
  return g_registry[static_cast<size_t>(position)];
}

int HubGroupRegistry::Count() {
  return g_registryCount;
}

void HubGroupRegistry::Reset() {
  g_registry.fill(nullptr);
  g_registryCount = 0;
}

int HubGroupRegistry::Register(HubContentsGroup* group) {
  // A full table is no error for the group itself: it works with position -1, but the range
  // operations don't reach it, and Clear ignores that position.
  if (g_registryCount >= kHubGroupCapacity) {
    return -1;
  }
  g_registry[static_cast<size_t>(g_registryCount)] = group;
  return g_registryCount++;
}

void HubGroupRegistry::Clear(int position, const HubContentsGroup* group) {
  // Only the group's own entry: after a Reset the position may be another's.
  if (position >= 0 && position < kHubGroupCapacity &&
      g_registry[static_cast<size_t>(position)] == group) {
    g_registry[static_cast<size_t>(position)] = nullptr;
  }
}

// --- HubContentsGroup --------------------------------------------------------------

HubContentsGroup::HubContentsGroup(int count, std::string section)
    : Group(count, std::move(section)) {
  position_ = HubGroupRegistry::Register(this);
}

HubContentsGroup::~HubContentsGroup() {
  HubGroupRegistry::Clear(position_, this);
}

void HubContentsGroup::SetEnabled(bool flag, int row) {
  // Row numbers from kFileRow up concern the fields' row state and leave enabled_ as it is. The
  // negative values act on the controls and also set enabled_, which decides later whether the
  // port groups check their screen row.
  if (row >= kFileRow) {
    Group::SetEnabled(flag, row);
    return;
  }
  for (int i = 0; i < Count(); ++i) {
    if (ui::Window* control = FieldAt(i)->Control()) {
      if (row == -1) {
        control->Enable(flag);
      } else {
        control->Show(flag);
      }
    }
  }
  enabled_ = flag;
}

void HubContentsGroup::GetFileValues(std::span<int32_t> values) const {
  // Stops at the shorter of the two lengths; with five fields and room for eight values, the last
  // three keep what the caller put there.
  for (size_t i = 0; i < values.size() && static_cast<int>(i) < Count(); ++i) {
    values[i] = FileInteger(*FieldAt(static_cast<int>(i)));
  }
}

// --- ButtonGroup and the port groups -------------------------------------------------

ButtonGroup::ButtonGroup(std::string section, const std::vector<std::string>& keys,
                         const std::vector<ui::Window*>& controls)
    : HubContentsGroup(static_cast<int>(keys.size()), std::move(section)) {
  for (size_t i = 0; i < keys.size(); ++i) {
    // Length 1 with limits 0 and 1 makes the field a flag; the divisor 1 puts no evenness
    // condition on it.
    AddField(std::make_unique<HubNumberField>(ControlAt(controls, i), 1, keys[i].c_str(), 0, 1, 1));
  }
}

SequentialFieldGroupN::SequentialFieldGroupN(int count, std::string section,
                                             std::unique_ptr<HubNumberField> firstField,
                                             const std::vector<ui::Window*>& controls)
    : ButtonGroup(count, std::move(section)) {
  const HubNumberField& first = AddField(std::move(firstField));
  // A control already given to the first field wins; the list's first control is used only when it
  // came without one.
  if (first.Control() == nullptr) {
    FieldAt(0)->SetControl(ControlAt(controls, 0));
  }
  for (int position = 1; position < count; ++position) {
    std::optional<std::string> key = PortKeyName(first.Name(), position);
    // The digit is missing from the first key for every position alike, so the loop ends at the
    // first try and Count() may be smaller than the requested count.
    if (!key) {
      break;
    }
    // Built afresh rather than copied, so that every port keeps the first
    // field's allowed characters (a copy starts without any).
    AddField(std::make_unique<HubNumberField>(ControlAt(controls, static_cast<size_t>(position)),
                                              first.MaxLength(), key->c_str(), first.Minimum(),
                                              first.Maximum(), first.Divisor()));
  }
  // Runs after all fields have their controls, including a first field that got its control only
  // above.
  for (int i = 0; i < Count(); ++i) {
    UseMarkedCombo(*FieldAt(i));
  }
}

int SequentialFieldGroupN::CheckRows(int row) {
  // Only the screen row is excused; the file row of a disabled group is still checked.
  if (row == kScreenRow && !Enabled()) {
    return 0;
  }
  return Group::CheckRows(row);
}

UniquePortRemapGroupN::UniquePortRemapGroupN(int count, std::string section,
                                             std::unique_ptr<HubNumberField> firstField,
                                             Field& enableField,
                                             const std::vector<ui::Window*>& controls,
                                             int fullRemapPorts)
    : SequentialFieldGroupN(count, std::move(section), std::move(firstField), controls),
      enableField_(enableField),
      fullRemapPorts_(fullRemapPorts) {}

bool UniquePortRemapGroupN::RemapEnabled(int row) const {
  return enableField_.Value(row) != 0;
}

bool UniquePortRemapGroupN::LoadFromIni(bool show) {
  // Reads the text the enable field holds at this moment, so the group owning that field has to be
  // loaded first; otherwise the controls follow the previous file's setting.
  const bool on = LeadingDecimal(enableField_.FileText()) != 0;
  // With five fields and the default of 5 the whole group is switched, its enabled flag included.
  // With 3, only the controls of fields 0 to 2 follow the setting.
  if (fullRemapPorts_ >= Count()) {
    SetEnabled(on, -1);
  } else {
    // The smaller hub's ports beyond its remap range stay as its limits
    // left them, and the group's flag is not changed.
    for (int i = 0; i < fullRemapPorts_ && i < Count(); ++i) {
      if (ui::Window* control = FieldAt(i)->Control()) {
        control->Enable(on);
      }
    }
  }
  // Loading comes after the switch because the check it runs asks Enabled() whether duplicates
  // matter.
  return SequentialFieldGroupN::LoadFromIni(show);
}

void UniquePortRemapGroupN::SetFromControl(int index, std::optional<std::string_view> text) {
  // Zero may be shown by several ports at once, so it is not compared, and a disabled group gives
  // no warning.
  if (text && LeadingDecimal(*text) != 0 && Enabled()) {
    ui::Window* sameValue = nullptr;
    for (int i = 0; i < Count(); ++i) {
      ui::Window* control = FieldAt(i)->Control();
      // Compares the shown texts, not numbers. The field's own control is skipped, since it may
      // already show the new value.
      if (i != index && control != nullptr && control->Text() == *text) {
        sameValue = control;
        break;
      }
    }
    if (sameValue != nullptr) {
      // Warnings one to three beep; the fourth raises the counter to 4, shows the box and starts
      // again from 0.
      if (++g_duplicateWarnings > kBeepsBeforeDuplicateBox) {
        ui::MessageBox(kDuplicateValueText);
        g_duplicateWarnings = 0;
      } else {
        ui::Beep();
      }
      sameValue->SetFocus();
    }
  }
  // The duplicate is taken all the same: the warning only moves the focus to the other port, and
  // it is CheckRows that rejects the row.
  SequentialFieldGroupN::SetFromControl(index, text);
}

int UniquePortRemapGroupN::CheckRows(int row) {
  // Calls Group's check directly, so the fields' own errors come first and a failing field ends
  // the check before any comparison between ports.
  if (row != kScreenRow || Enabled()) {
    int failing = Group::CheckRows(row);
    if (failing != 0) {
      return failing;
    }
  }
  // The file row of a disabled group has had its fields checked by now, but duplicates in it are
  // accepted.
  if (!Enabled()) {
    return 0;
  }
  for (int i = 0; i < Count(); ++i) {
    const Field& field = *FieldAt(i);
    if (field.Value(row) == 0 || !field.IsEnabled(row)) {
      continue;
    }
    for (int j = 0; j < Count(); ++j) {
      const Field& other = *FieldAt(j);
      // For the values 2, 1, 2, 0, 0 the first port already meets the third and the result is 1.
      // One report line is added per check, however many pairs there are.
      if (j != i && other.IsEnabled(row) && other.Value(row) == field.Value(row)) {
        AppendErrorReportF("%s: %s\n", Name().c_str(), "One or more duplicate values");
        return 1;
      }
    }
  }
  return 0;
}

int DuplicateWarningCount() {
  return g_duplicateWarnings;
}

// --- Identifiers, power, ghosts, combo boxes ---------------------------------------

HUBIDGroup::HUBIDGroup(const std::vector<ui::Window*>& controls,
                       const std::vector<std::string>& keys, std::string section)
    : HubContentsGroup(3, std::move(section)) {
  // A short key list gives empty names, so the group has its three fields whatever the caller
  // passes.
  auto key = [&keys](size_t i) { return i < keys.size() ? keys[i].c_str() : ""; };
  AddField(std::make_unique<HexNumberField>(ControlAt(controls, 0), 4, key(0), 0));
  AddField(std::make_unique<HexNumberField>(ControlAt(controls, 1), 4, key(1), 1));
  AddField(std::make_unique<NumericField>(ControlAt(controls, 2), 4, key(2), 0, 9999));
}

HubPowerGroup::HubPowerGroup(std::string section, const std::vector<std::string>& keys,
                             const std::vector<ui::Window*>& controls)
    : HubContentsGroup(static_cast<int>(keys.size()), std::move(section)) {
  struct Limits {
    int32_t minimum;
    int32_t maximum;
  };
  // Self-powered, bus-powered, self-powered, bus-powered, power-on time.
  static constexpr std::array<Limits, 5> kLimits = {
      {{0, 100}, {2, 500}, {0, 100}, {2, 500}, {0, 510}}};
  for (size_t i = 0; i < keys.size(); ++i) {
    // Keys past the fifth reuse the power-on time limits rather than reading beyond the table.
    Limits limits = kLimits[i < kLimits.size() ? i : kLimits.size() - 1];
    AddField(std::make_unique<HubNumberField>(ControlAt(controls, i), 3, keys[i].c_str(),
                                              limits.minimum, limits.maximum, 2));
  }
}

bool HubPowerGroup::SaveToIni(bool commit) {
  return HubContentsGroup::SaveToIni(commit);
}

void HubPowerGroup::ShowForPowerMode(bool self, bool setFlags) {
  // Fields 0 and 2 are the self-powered values, 1 and 3 the bus-powered ones.
  for (int i = 0; i < 4 && i < Count(); ++i) {
    const bool selfField = i % 2 == 0;
    // With self true, fields 0 and 2 are on and 1 and 3 off; with self false it is the reverse.
    // Field 4, the power-on time, belongs to both modes and isn't touched.
    const bool on = selfField == self;
    if (ui::Window* control = FieldAt(i)->Control()) {
      control->Show(on);
    }
    if (setFlags) {
      FieldAt(i)->SetRowEnabled(on, kScreenRow);
    }
  }
}

HubContentsGhost::HubContentsGhost(HubContentsGroup& mirrored,
                                   const std::vector<ui::Window*>& controls)
    : HubContentsGroup(mirrored.Count(), std::string()), mirrored_(mirrored) {
  for (int i = 0; i < mirrored.Count(); ++i) {
    Field& ghost = AddField(std::make_unique<GhostField>(
        *mirrored.FieldAt(i), ControlAt(controls, static_cast<size_t>(i))));
    if (ui::ComboBox* combo = AsCombo(ghost.Control())) {
      StripComboMarker(combo);
    }
  }
  // The mark makes LoadHubGroups show this group instead of loading it; its section name is empty.
  SetGhost();
}

void HubContentsGhost::SetFromControl(int index, std::optional<std::string_view> text) {
  for (int i = 0; i < Count(); ++i) {
    if (index != -1 && i != index) {
      continue;
    }
    if (text) {
      // The text goes straight to the mirrored field's file row, past the ghost's control. With
      // index -1 every mirrored field receives the same text.
      mirrored_.FieldAt(i)->Update(*text, kFileRow, false, true);
    } else if (FieldAt(i)->Control() != nullptr) {
      FieldAt(i)->ReadControl(kFileRow, false, true);
    }
  }
}

ComboxGroup::ComboxGroup(std::string section, const std::vector<std::string>& keys,
                         const std::vector<ui::Window*>& combos,
                         const std::vector<std::vector<std::string>>& itemsWithoutControl)
    : HubContentsGroup(static_cast<int>(keys.size()), std::move(section)) {
  // Static so that the reference chosen below has a lasting object to bind to when no item list
  // was passed for a combo box.
  static const std::vector<std::string> kNoItems;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::vector<std::string>& items =
        i < itemsWithoutControl.size() ? itemsWithoutControl[i] : kNoItems;
    AddField(FieldFromCombo(AsCombo(ControlAt(combos, i)), items, keys[i]));
  }
}

bool ComboxGroup::LoadFromIni(bool) {
  // The argument is ignored, so SetShowOnLoad(false) has no effect on this kind of group.
  return HubContentsGroup::LoadFromIni(true);
}

// --- Range operations --------------------------------------------------------------

bool LoadHubGroups(int first, int last) {
  bool ok = true;
  for (int position = first; position <= last; ++position) {
    HubContentsGroup* group = HubGroupRegistry::At(position);
    if (group == nullptr) {
      continue;
    }
    if (group->IsGhost()) {
      group->ShowAll();
    } else if (group->Stored()) {
      // The call stands before "&& ok" so that it still runs after an earlier group failed;
      // swapping the operands would skip the remaining loads.
      ok = group->LoadFromIni(group->ShowOnLoad()) && ok;
    }
  }
  return ok;
}

bool SaveHubGroups(int first, int last, bool commit) {
  bool ok = true;
  for (int position = first; position <= last; ++position) {
    HubContentsGroup* group = HubGroupRegistry::At(position);
    if (group != nullptr && group->Stored()) {
      // Same operand order as in loading: one failed write does not keep the later groups from
      // being written.
      ok = group->SaveToIni(commit) && ok;
    }
  }
  return ok;
}

int CheckHubGroups(int row, int first, int last) {
  int result = 0;
  for (int position = first; position <= last; ++position) {
    // Neither the stored flag nor the ghost mark is consulted here, so each group present in the
    // range is checked.
    if (HubContentsGroup* group = HubGroupRegistry::At(position)) {
      result |= group->CheckRows(row);
    }
  }
  return result;
}

void ResetHubGroupState() {
  HubGroupRegistry::Reset();
  g_duplicateWarnings = 0;
}

}  // namespace orn
