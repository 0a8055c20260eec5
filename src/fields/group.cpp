// The group base, the Ethernet group classes, their rules and the string
// space shared by the USB strings.
#include "fields/group.h"

#include <utility>

#include "platform/text_encoding.h"
#include "ui/controls.h"
#include "ui/prompts.h"

namespace orn {

namespace {

// One value serves the whole program: every StringGroup checks against it, so a new value affects
// later checks but does not repeat those already made.
int g_stringBudget = 30;

constexpr int kMaxStringCharacters = 255;

// Why a character cannot go into a USB string descriptor.
std::string DescriptorRefusal(std::string_view text) {
  std::optional<std::string> beyond = platform::FirstCharacterBeyond16Bits(text);
  if (!beyond) {
    return {};
  }
  return "\"" + *beyond + "\" cannot be stored: a USB string holds 16-bit characters only";
}

// The text of a USB string: any text whose characters each fit one 16-bit
// unit of the descriptor.
class DescriptorTextField : public Field {
 public:
  using Field::Field;

  int32_t CheckCharacters(std::string_view s) const override {
    return platform::FirstCharacterBeyond16Bits(s) ? kStatusInvalidCharacters : kStatusNoError;
  }

  // Validate reports; the refused character is what the user needs to see.
  int32_t Validate(std::string& s) override {
    refusal_ = DescriptorRefusal(s);
    return Field::Validate(s);
  }

  void ReportError(int32_t status) override {
    if (status == kStatusInvalidCharacters) {
      AppendErrorReportF("%s: %s\n   <%s>\n", Name().c_str(), StatusText(status), refusal_.c_str());
      return;
    }
    Field::ReportError(status);
  }

 private:
  std::string refusal_;
};

// Radio buttons count as check boxes here. The cast itself checks nothing, so the kind test is
// what keeps it valid; null or another kind of control gives null.
ui::CheckBox* AsCheckBox(ui::Window* control) {
  if (control != nullptr &&
      (control->GetKind() == ui::Kind::kCheckBox || control->GetKind() == ui::Kind::kRadioButton)) {
    return static_cast<ui::CheckBox*>(control);
  }
  return nullptr;
}

// The result is a reference, so the empty fallback has to be static to outlive the call. A list
// shorter than the index counts as having no items.
const std::vector<std::string>& ItemsAt(const std::vector<std::vector<std::string>>& lists,
                                        size_t index) {
  static const std::vector<std::string> kNone;
  return index < lists.size() ? lists[index] : kNone;
}

ui::ComboBox* ComboAt(const std::vector<ui::ComboBox*>& combos, size_t index) {
  return index < combos.size() ? combos[index] : nullptr;
}

}  // namespace

// --- Group ----------------------------------------------------------------------

Group::Group(int count, std::string name) : name_(std::move(name)) {
  // Only storage is reserved; the derived constructors add the fields. The test keeps a negative
  // count from turning into a huge size_t.
  if (count > 0) {
    fields_.reserve(static_cast<size_t>(count));
    owned_.reserve(static_cast<size_t>(count));
  }
}

Group::~Group() = default;

// Made on first use, which is why the member is mutable. The group holds the lasting reference, so
// the weak pointers handed out expire when the group is destroyed and a handler can tell that it
// is gone.
std::weak_ptr<const void> Group::Liveness() const {
  if (liveness_ == nullptr) {
    liveness_ = std::make_shared<char>(0);
  }
  return liveness_;
}

bool Group::LoadFromIni(bool show) {
  bool ok = true;
  for (Field* field : fields_) {
    // The load stands left of && so that an earlier failure cannot short-circuit it; SaveToIni
    // relies on the same order.
    ok = field->LoadFromIni(name_, show) && ok;
  }
  if (!ok) {
    return false;
  }
  // A virtual call, so a derived group's cross-field rule runs here, and only after every field
  // has loaded without failure.
  return CheckRows(kFileRow) == 0;
}

void Group::SetFromControl(int index, std::optional<std::string_view> text) {
  Field* field = FieldAt(index);
  if (field == nullptr) {
    return;
  }
  // An empty text is still a text and goes into the row; only nullopt makes the field read its
  // control.
  if (text) {
    field->Update(*text, kScreenRow, true, false);
  } else {
    field->ReadControl(kScreenRow, true, false);
  }
}

void Group::SetEnabled(bool flag, int row) {
  for (Field* field : fields_) {
    field->SetRowEnabled(flag, row);
  }
}

bool Group::SaveToIni(bool commit) {
  bool ok = true;
  for (Field* field : fields_) {
    ok = field->SaveToIni(name_, commit) && ok;
  }
  return ok;
}

// Counts fields, not errors: a field whose CheckRow returns 3 adds one to the result.
int Group::CheckRows(int row) {
  int failing = 0;
  for (Field* field : fields_) {
    if (field->CheckRow(row) > 0) {
      ++failing;
    }
  }
  return failing;
}

void Group::ShowAll() {
  for (Field* field : fields_) {
    field->Show(-1, 0);
  }
}

void Group::CheckBoxClicked(int index) {
  Field* field = FieldAt(index);
  if (field == nullptr) {
    return;
  }
  ui::CheckBox* box = AsCheckBox(field->Control());
  if (box == nullptr) {
    return;
  }
  // Any state other than unchecked, an indeterminate one included, is stored as "1".
  field->Update(box->GetCheck() != ui::kUnchecked ? "1" : "0", kScreenRow, true, false);
}

// --- IncrementingValueGroup -------------------------------------------------------

int IncrementingValueGroup::CheckCurrentNotAboveMaximum(int row) {
  // The base version is named explicitly because the derived CheckRows overrides call this method;
  // a virtual call here would recurse without end.
  int failing = Group::CheckRows(row);
  if (failing != 0) {
    return failing;
  }
  // Compared only after both texts have passed their own checks. Equal values pass, so the current
  // value may reach the maximum.
  if (Current().Value(row) > Maximum().Value(row)) {
    AppendErrorReportF("%s: %s\n", Name().c_str(), " current exceeds maximum");
    return 1;
  }
  return 0;
}

// The order of the AddField calls matters: Current, Maximum and Increment find their fields by
// index 0, 1 and 2, and CurrentMac and MaximumMac cast the first two to MacAddressField.
MacAddressGroup::MacAddressGroup(ui::Edit* currentEdit, ui::Edit* maximumEdit,
                                 ui::ComboBox* incrementCombo)
    : IncrementingValueGroup("MacAddress") {
  AddField(std::make_unique<MacAddressField>(currentEdit, kMacTextLength, "CurrentMacAddress"));
  AddField(std::make_unique<MacAddressField>(maximumEdit, kMacTextLength, "MaximumMacAddress"));
  AddField(std::make_unique<NumericField>(incrementCombo, 3, "MacAddressIncrement", 1, 255))
      .UseComboTexts();
}

int MacAddressGroup::CheckRows(int row) {
  return CheckCurrentNotAboveMaximum(row);
}

SerialNumberGroup::SerialNumberGroup(ui::Edit* currentEdit, ui::Edit* maximumEdit,
                                     ui::ComboBox* incrementCombo)
    : IncrementingValueGroup("SerialNumber") {
  AddField(std::make_unique<SerialNumberField>(currentEdit, "CurrentSerialNumber"));
  AddField(std::make_unique<SerialNumberField>(maximumEdit, "MaximumSerialNumber"));
  // An increment of 0 is accepted here, whereas the MAC address increment starts at 1.
  AddField(std::make_unique<NumericField>(incrementCombo, 3, "SerialNumberIncrement", 0, 255))
      .UseComboTexts();
}

int SerialNumberGroup::CheckRows(int row) {
  return CheckCurrentNotAboveMaximum(row);
}

// --- Polling intervals, identifiers, power -----------------------------------------

PollingIntervalGroup::PollingIntervalGroup(ui::Edit* highSpeedEdit, ui::Edit* fullSpeedEdit)
    : Group(2, "PollingInterval") {
  // The limits differ because USB treats a high-speed interrupt interval as an exponent, 1 to 16,
  // and a full-speed one as a count of frames.
  AddField(std::make_unique<NumericField>(highSpeedEdit, 3, "HighSpeed", 1, 16));
  AddField(std::make_unique<NumericField>(fullSpeedEdit, 3, "FullSpeed", 1, 255));
}

USBIDGroup::USBIDGroup(ui::Edit* edit0, ui::Edit* edit1, ui::Edit* edit2, std::string sectionName,
                       std::vector<std::string> keyNames)
    : Group(3, std::move(sectionName)) {
  // Makes the three accesses below valid whatever the caller passed: missing keys become empty
  // names and surplus ones are dropped.
  keyNames.resize(3);
  AddField(std::make_unique<HexNumberField>(edit0, 4, keyNames[0].c_str(), 0));
  AddField(std::make_unique<HexNumberField>(edit1, 4, keyNames[1].c_str(), 1));
  // Four decimal digits that the EEPROM takes as binary-coded decimal.
  AddField(std::make_unique<NumericField>(edit2, 4, keyNames[2].c_str(), 0, 9999)).SetRadix(16);
}

PowerGroup::PowerGroup(ui::CheckBox* busPowerBox, ui::CheckBox* remoteWakeupBox,
                       ui::Edit* maxPowerEdit)
    : Group(3, "Power") {
  AddField(std::make_unique<NumericField>(busPowerBox, 1, "BusPower", 0, 1));
  AddField(std::make_unique<NumericField>(remoteWakeupBox, 1, "RemoteWakeupEnable", 0, 1));
  // USB descriptors state the current in units of 2 mA, hence an even number. The range covers
  // both power modes; CheckRows narrows it by mode.
  AddField(std::make_unique<EvenNumberField>(maxPowerEdit, 3, "MaxPower", 0, 500));
}

int PowerGroup::CheckRows(int row) {
  int failing = Group::CheckRows(row);
  if (failing != 0) {
    return failing;
  }
  // Only the exact text "1" selects the bus-powered limits. For example, 200 passes the field's
  // own 0 to 500 range but fails in self-powered mode, where the limit is 100; 0 passes there but
  // fails bus-powered, where the minimum is 2.
  bool busPowered = BusPower().GetText(row) == "1";
  int low = busPowered ? 2 : 0;
  int high = busPowered ? 500 : 100;
  int64_t milliamps = LeadingDecimal(MaxPower().GetText(row));
  if (milliamps < low || milliamps > high) {
    AppendErrorReportF("%s: %s\n   <%d to %d in %s-powered mode>\n", MaxPower().Name().c_str(),
                       StatusText(kStatusOutOfRange), low, high, busPowered ? "bus" : "self");
    return 2;
  }
  return 0;
}

bool PowerGroup::LoadAndShowPower() {
  // The result is kept, not acted on: the controls below are filled from the file row even when
  // loading or the power rule fails, so the user sees what the file holds.
  bool ok = LoadFromIni(false);
  for (Field* field : {&BusPower(), &RemoteWakeup()}) {
    if (ui::CheckBox* box = AsCheckBox(field->Control())) {
      box->SetCheck(LeadingDecimal(field->FileText()) != 0 ? ui::kChecked : ui::kUnchecked);
    }
  }
  MaxPower().Show(-1, 0, MaxPower().FileText());
  return ok;
}

// --- OptionalString ----------------------------------------------------------------

OptionalString::OptionalString(ui::Edit* textEdit, ui::CheckBox* enableBox, const std::string& name)
    : Group(2, "String") {
  AddField(std::make_unique<DescriptorTextField>(textEdit, kMaxStringCharacters,
                                                 (name + "String").c_str(), true));
  AddField(std::make_unique<NumericField>(enableBox, 1, (name + "Enable").c_str(), 0, 1));
}

// Any nonzero number means on, so "2" counts as well as "1".
bool OptionalString::IsOn(int row) const {
  return LeadingDecimal(EnableField().GetText(row)) != 0;
}

bool OptionalString::LoadAndShow() {
  bool ok = LoadFromIni(false);
  bool on = IsOn(kFileRow);
  if (ui::CheckBox* box = AsCheckBox(EnableField().Control())) {
    box->SetCheck(on ? ui::kChecked : ui::kUnchecked);
  }
  TextField().Show(-1, 0);
  // Both rows follow the flag read from the file, so the screen row starts out in step with the
  // file row.
  TextField().SetRowEnabled(on, kBothRows);
  if (ui::Window* edit = TextField().Control()) {
    edit->Enable(on);
  }
  return ok;
}

bool OptionalString::CommitText() {
  ui::Window* edit = TextField().Control();
  if (edit == nullptr) {
    return true;
  }
  std::string text = edit->Text();
  int32_t status = TextField().Validate(text);
  if (status != kStatusNoError) {
    std::string shown = StatusText(status);
    if (std::string refusal = DescriptorRefusal(text); !refusal.empty()) {
      shown += "\n" + refusal;
    }
    ui::MessageBox(shown);
    return false;
  }
  TextField().Update(text, kScreenRow, true, false);
  return true;
}

void OptionalString::SetString(std::string_view text, int row, bool strict, bool keepReport) {
  TextField().Update(text, row, strict, keepReport);
  TextField().SetRowEnabled(!text.empty(), row);
  // The flag is always updated strictly, whatever strict says about the text. An empty text gives
  // "0" and a disabled row, "ABC" gives "1" and an enabled one.
  EnableField().Update(text.empty() ? "0" : "1", row, true, keepReport);
}

// --- OptionalStringGhost -----------------------------------------------------------

OptionalStringGhost::OptionalStringGhost(Field& field) : OptionalString(std::string()) {
  AddField(std::make_unique<GhostField>(field));
  Field& enable = AddField(std::make_unique<Field>(nullptr, 1, nullptr, false));
  // Always on; set now as well, so the string counts before the first load.
  enable.SetText("1", kBothRows);
}

// The fields stay the property of the source, so the source must outlive this object. Changes made
// through either one show in both.
OptionalStringGhost::OptionalStringGhost(OptionalString& source)
    : OptionalString(source.Name()), source_(&source), shares_(true) {
  AddSharedField(source.TextField());
  AddSharedField(source.EnableField());
}

bool OptionalStringGhost::LoadAndShow() {
  // When the fields are shared, this is the source's own enable flag, so the source string is
  // switched on too.
  EnableField().SetText("1", kFileRow);
  EnableField().SetText("1", kScreenRow);
  return true;
}

// With a source, its own load and checks decide the result; over a plain field there is nothing to
// load and the call succeeds.
bool OptionalStringGhost::LoadFromIni(bool show) {
  return source_ != nullptr ? source_->LoadFromIni(show) : true;
}

bool OptionalStringGhost::SaveToIni(bool commit) {
  return source_ != nullptr ? source_->SaveToIni(commit) : true;
}

// --- String space ------------------------------------------------------------------

int StringBudget() {
  return g_stringBudget;
}

void SetStringBudget(int words) {
  g_stringBudget = words;
}

// The size is in bytes and the offset in words, so 256 bytes with the area at word 32 leave (256 -
// 64) / 2 = 96 words. An area starting beyond the end gives a negative budget, which even no
// strings at all exceed.
int ComputeStringBudget(int eepromSize, int stringAreaWordOffset) {
  return (eepromSize - 2 * stringAreaWordOffset) / 2;
}

StringGroup::StringGroup(std::string name, std::vector<OptionalString*> strings)
    : name_(std::move(name)), strings_(std::move(strings)) {}

StringGroup::~StringGroup() = default;

// Null can also come from a valid index, since the list may hold null entries; callers must test
// the result either way.
OptionalString* StringGroup::Member(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= strings_.size()) {
    return nullptr;
  }
  return strings_[static_cast<size_t>(index)];
}

int StringGroup::UsedWords(int row) const {
  int words = 0;
  for (const OptionalString* string : strings_) {
    if (string != nullptr && string->IsOn(row)) {
      // One 16-bit unit a character, whatever its UTF-8 length.
      words += static_cast<int>(platform::CharacterCount(string->TextField().GetText(row))) + 1;
    }
  }
  return words;
}

int StringGroup::CheckBudget(int row) const {
  // An exact fit is accepted: with a budget of 30, one string of 29 characters passes and one of
  // 30, needing 31 words, does not.
  if (StringBudget() >= UsedWords(row)) {
    return 0;
  }
  AppendErrorReportF("%s: %s\n", name_.c_str(),
                     " combined strings' length exceeds available space");
  return 1;
}

bool StringGroup::LoadAll() {
  bool ok = true;
  for (OptionalString* string : strings_) {
    if (string != nullptr) {
      // Each string loads even after an earlier failure, but the shared budget is checked only
      // when all of them loaded cleanly.
      ok = string->LoadAndShow() && ok;
    }
  }
  if (!ok) {
    return false;
  }
  return CheckBudget(kFileRow) == 0;
}

void StringGroup::OnEnableClicked(int index) {
  OptionalString* string = Member(index);
  if (string == nullptr) {
    return;
  }
  ui::CheckBox* box = AsCheckBox(string->EnableField().Control());
  if (box == nullptr) {
    return;
  }
  bool checked = box->GetCheck() != ui::kUnchecked;
  if (checked) {
    // Try the string on: the budget counts it only while its flag is "1".
    string->EnableField().SetText("1", kScreenRow);
    int over = CheckBudget(kScreenRow);
    // Back to "0" before the outcome is known: a refusal then leaves the string off with its edit
    // untouched, and an accepted click sets the flag through Update below. Unchecking skips the
    // trial, as it only frees words.
    string->EnableField().SetText("0", kScreenRow);
    if (over != 0) {
      box->SetCheck(ui::kUnchecked);
      return;
    }
  }
  if (ui::Window* edit = string->TextField().Control()) {
    edit->Enable(checked);
  }
  string->TextField().SetRowEnabled(checked, kScreenRow);
  string->EnableField().Update(checked ? "1" : "0", kScreenRow, true, false);
}

// --- Check-box and combo-box groups ------------------------------------------------

CButtonGroup::CButtonGroup(std::string name, const std::vector<std::string>& keyNames,
                           const std::vector<ui::CheckBox*>& checkBoxes)
    : Group(static_cast<int>(keyNames.size()), std::move(name)) {
  for (size_t i = 0; i < keyNames.size(); ++i) {
    // The keys decide how many fields there are; a key without a matching box gets a field with no
    // control.
    ui::CheckBox* box = i < checkBoxes.size() ? checkBoxes[i] : nullptr;
    AddField(std::make_unique<ModNumberField>(box, 1, keyNames[i].c_str(), 0, 1)).SetDivisor(1);
  }
}

std::unique_ptr<Field> FieldFromCombo(ui::ComboBox* combo, const std::vector<std::string>& items,
                                      const std::string& key) {
  std::vector<std::string> list = combo != nullptr ? combo->Items() : items;
  // Length and count are taken from the list before StripComboMarker runs, since stripping can
  // change the items.
  int length = ComboValueLength(list);
  auto count = static_cast<int32_t>(list.size());
  bool marked = combo != nullptr ? StripComboMarker(combo) : StripComboMarker(list);
  if (marked) {
    if (combo != nullptr) {
      // The marker was stripped from the control, not from this copy, so the items are fetched
      // again. Without a control, the copy itself was stripped.
      list = combo->Items();
    }
    std::string joined;
    for (const std::string& item : list) {
      if (!joined.empty()) {
        joined += ',';
      }
      joined += item;
    }
    return std::make_unique<ValueListField>(combo, length, key.c_str(), joined, false);
  }
  // Without the marker the value is an item index: three items give the range 0 to 2.
  return std::make_unique<NumericField>(combo, length, key.c_str(), 0, count - 1);
}

CComboxGroup::CComboxGroup(std::string name, const std::vector<std::string>& keyNames,
                           const std::vector<ui::ComboBox*>& combos,
                           const std::vector<std::vector<std::string>>& itemsWithoutControl)
    : Group(static_cast<int>(keyNames.size()), std::move(name)) {
  for (size_t i = 0; i < keyNames.size(); ++i) {
    AddField(FieldFromCombo(ComboAt(combos, i), ItemsAt(itemsWithoutControl, i), keyNames[i]));
  }
}

CEnableComboxGroup::CEnableComboxGroup(
    std::string name, const std::vector<std::string>& keyNames, ui::CheckBox* enableBox,
    const std::vector<ui::ComboBox*>& combos,
    const std::vector<std::vector<std::string>>& itemsWithoutControl)
    : Group(static_cast<int>(keyNames.size()), std::move(name)) {
  // Without keys there is not even an enable field, which is why SetEnabled tests field 0 before
  // using it.
  if (keyNames.empty()) {
    return;
  }
  AddField(std::make_unique<NumericField>(enableBox, 1, keyNames[0].c_str(), 0, 1));
  for (size_t i = 1; i < keyNames.size(); ++i) {
    // Key 0 belongs to the enable box, so combo lists run one behind the keys: keyNames[1] goes
    // with combos[0].
    AddField(
        FieldFromCombo(ComboAt(combos, i - 1), ItemsAt(itemsWithoutControl, i - 1), keyNames[i]));
  }
}

void CEnableComboxGroup::SetEnabled(bool flag, int row) {
  if (Field* enable = FieldAt(0)) {
    // The flag goes to the screen row whatever row is given; row matters only for the enabled
    // flags set at the end.
    enable->Update(flag ? "1" : "0", kScreenRow, true, false);
  }
  // Starts at 1 so that the enable box itself stays usable and can switch the group on again.
  for (int i = 1; i < Count(); ++i) {
    if (ui::Window* combo = FieldAt(i)->Control()) {
      combo->Enable(flag);
    }
  }
  Group::SetEnabled(flag, row);
}

}  // namespace orn
