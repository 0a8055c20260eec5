// The numeric field kinds, the value-list field, the ghost field and the
// combo-box helpers.
#include "fields/numeric_fields.h"

#include <algorithm>
#include <limits>

#include "ui/controls.h"

namespace orn {

namespace {

// Supplies field kinds that differ in how a text is checked, how it becomes a number and how its
// errors are worded. NumericField's SetText stores the text and then calls the virtual ParseValue
// to derive the value; SetRadix calls it again for both rows. The even and divisible kinds test
// their own rule first and leave the rest to NumericField. A ghost field works on its owner's rows
// and passes updates and checks to it. The combo-box helpers tell text values from index values by
// a marker, so lengths must be measured before it is stripped.
constexpr const char* kDecimalDigits = "0123456789";
constexpr const char* kHexDigits = "0123456789ABCDEFabcdef";

// Entries are not trimmed. An empty list gives one empty entry, and so does a trailing comma, so
// the result is never empty.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> entries;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    entries.push_back(list.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) {
      return entries;
    }
    start = comma + 1;
  }
}

// For "0,4,8,12" this is 2, the length of "12".
int LongestEntry(const std::string& list) {
  size_t longest = 0;
  for (const std::string& entry : SplitList(list)) {
    longest = std::max(longest, entry.size());
  }
  return static_cast<int>(longest);
}

// The decimal value of the leading digits as the C library's int conversion
// would give it, kept inside 32 bits.
int32_t LeadingInt32(std::string_view s) {
  int64_t v = LeadingDecimal(s);
  // Clamping comes before the narrowing cast, so 3000000000 becomes 2147483647 instead of wrapping
  // to a negative number.
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// --- NumericField -------------------------------------------------------------------

NumericField::NumericField(ui::Window* control, int maxLength, const char* name, int32_t minimum,
                           int32_t maximum)
    : Field(control, maxLength, name, false), minimum_(minimum), maximum_(maximum) {
  allowedCharacters_ = kDecimalDigits;
}

// The text must be stored first, because ParseValue reads it back from the row.
void NumericField::SetText(std::string_view s, int row) {
  Field::SetText(s, row);
  ParseValue(row);
}

void NumericField::ParseValue(int row) {
  for (size_t i = 0; i < 2; ++i) {
    if (CoversRow(row, i)) {
      rows_->value[i] = LeadingUnsigned(rows_->text[i], radix_);
    }
  }
}

// The texts stay as they are and only their reading changes: "10" is 10 in radix 10 and 16 in
// radix 16. The allowed characters are not touched.
void NumericField::SetRadix(int radix) {
  radix_ = radix;
  ParseValue(kBothRows);
}

// Both bounds are allowed values. The comparison is made in 64 bits, so a number beyond int32_t is
// still seen as too large.
int32_t NumericField::CheckRange(std::string_view s) const {
  int64_t v = LeadingDecimal(s);
  if (v < minimum_ || v > maximum_) {
    return kStatusOutOfRange;
  }
  return kStatusNoError;
}

void NumericField::ReportError(int32_t status) {
  switch (status) {
    case kStatusOutOfRange:
      AppendErrorReportF("%s: %s\n   <only %d to %d allowed>\n", name_.c_str(), StatusText(status),
                         minimum_, maximum_);
      return;
    case kStatusTooSmall:
      AppendErrorReportF("%s: %s\n   <minimum is %d>\n", name_.c_str(), StatusText(status),
                         minimum_);
      return;
    default:
      Field::ReportError(status);
      return;
  }
}

// Call it once, after the combo box has its items: a second call finds the marker gone and
// switches back to the item index. The kind is tested before the cast, and a field without a combo
// box gets index mode.
void NumericField::UseComboTexts() {
  auto* combo = control_ != nullptr && control_->GetKind() == ui::Kind::kComboBox
                    ? static_cast<ui::ComboBox*>(control_)
                    : nullptr;
  comboTextMode_ = StripComboMarker(combo);
}

// --- HexNumberField -----------------------------------------------------------------

HexNumberField::HexNumberField(ui::Window* control, int maxLength, const char* name,
                               int32_t minimum)
    : NumericField(control, maxLength, name, minimum, std::numeric_limits<int32_t>::max()) {
  // The base constructor has just set radix 10 and decimal digits, so these assignments must
  // follow it.
  radix_ = 16;
  allowedCharacters_ = kHexDigits;
}

int32_t HexNumberField::CheckRange(std::string_view s) const {
  uint64_t v = LeadingUnsigned(s, 16);
  // A negative minimum converted to unsigned would become huge and reject nearly every value, so
  // the test applies to positive minimums only.
  if (minimum_ > 0 && v < static_cast<uint64_t>(minimum_)) {
    return kStatusTooSmall;
  }
  return kStatusNoError;
}

// --- SerialNumberField --------------------------------------------------------------

SerialNumberField::SerialNumberField(ui::Window* control, const char* name)
    : HexNumberField(control, 16, name, 1) {}

// While updating_ is set, the change is ignored altogether, the watcher included. Otherwise the
// field handles the edit before the count is refreshed, and having no watcher is allowed.
void SerialNumberField::OnEditChange() {
  if (updating_) {
    return;
  }
  HexNumberField::OnEditChange();
  if (StringSpaceWatcher* watcher = GetStringSpaceWatcher()) {
    watcher->RefreshRemaining();
  }
}

// --- EvenNumberField ----------------------------------------------------------------

EvenNumberField::EvenNumberField(ui::Window* control, int maxLength, const char* name,
                                 int32_t minimum, int32_t maximum)
    : NumericField(control, maxLength, name, minimum, maximum) {}

int32_t EvenNumberField::CheckCharacters(std::string_view s) const {
  // Comparing with 0 rather than 1 also catches negative odd numbers, whose remainder is -1.
  if (LeadingDecimal(s) % 2 != 0) {
    return kStatusInvalidValue;
  }
  return NumericField::CheckCharacters(s);
}

void EvenNumberField::ReportError(int32_t status) {
  if (status == kStatusInvalidValue) {
    AppendErrorReportF("%s: %s\n   <%s>\n", name_.c_str(), StatusText(status),
                       "only even numbers allowed");
    return;
  }
  NumericField::ReportError(status);
}

// --- ModNumberField -----------------------------------------------------------------

ModNumberField::ModNumberField(ui::Window* control, int maxLength, const char* name,
                               int32_t minimum, int32_t maximum)
    : NumericField(control, maxLength, name, minimum, maximum) {}

int32_t ModNumberField::CheckCharacters(std::string_view s) const {
  auto value = static_cast<uint32_t>(LeadingInt32(s));
  // The zero test must come first, since a remainder by 0 is undefined. With a divisor of 4, "12"
  // passes and "10" leaves 2 and is refused.
  if (divisor_ != 0 && value % divisor_ != 0) {
    return kStatusInvalidValue;
  }
  return NumericField::CheckCharacters(s);
}

void ModNumberField::ReportError(int32_t status) {
  if (status == kStatusInvalidValue) {
    AppendErrorReportF("%s: %s\n   <%s %d>\n", name_.c_str(), StatusText(status),
                       "number must be divisible by", static_cast<int>(divisor_));
    return;
  }
  NumericField::ReportError(status);
}

// --- ValueListField -----------------------------------------------------------------

ValueListField::ValueListField(ui::Window* control, int maxLength, const char* name,
                               const std::string& list, bool allowEmpty)
    : Field(control, maxLength > 0 ? maxLength : LongestEntry(list), name, allowEmpty),
      entries_(SplitList(list)) {
  // This set holds the list's commas too; it is CheckCharacters that decides whether a value is
  // valid.
  allowedCharacters_ = list;
  comboTextMode_ = true;
}

// The whole text must equal an entry, letter case included: with "0,4,8,12", both "48" and "04"
// are refused though their digits occur in the list.
int32_t ValueListField::CheckCharacters(std::string_view s) const {
  for (const std::string& entry : entries_) {
    if (entry == s) {
      return kStatusNoError;
    }
  }
  return kStatusInvalidCharacters;
}

// --- GhostField ---------------------------------------------------------------------

GhostField::GhostField(Field& owner, ui::Window* control)
    : Field(control, 0, nullptr, false), owner_(owner) {
  // The owner is held by reference and must outlive the ghost. Its text mode is copied once, so
  // UseComboTexts has to run on the owner before the ghost is built.
  ShareRows(owner);
  comboTextMode_ = owner.ComboTextMode();
}

void GhostField::SetText(std::string_view s, int row) {
  owner_.SetText(s, row);
}

// The selection arguments are ignored. The base class's Show is named explicitly so that the text
// lands in the ghost's own control, not the owner's.
void GhostField::Show(int /*selStart*/, int /*selEnd*/, std::optional<std::string_view> s) {
  if (control_ == nullptr) {
    return;
  }
  std::string text(s ? *s : owner_.FileText());
  Field::Show(-1, 0, text);
}

// Answers true so that a caller saving several fields does not take the ghost for a failure.
bool GhostField::SaveToIni(const std::string& /*section*/, bool /*commit*/) {
  return true;
}

// Only displays what the owner holds, so the owner must be loaded first for the new text to
// appear.
bool GhostField::LoadFromIni(const std::string& /*section*/, bool show) {
  if (show) {
    Show(-1, 0);
  }
  return true;
}

bool GhostField::IsEnabled(int row) const {
  return owner_.IsEnabled(row);
}

void GhostField::Update(std::string_view s, int row, bool strict, bool keepReport) {
  owner_.Update(s, row, strict, keepReport);
}

int32_t GhostField::CheckRow(int row) {
  return owner_.CheckRow(row);
}

// The owner's own check runs, so any rewriting of s and any error report follow the owner's kind
// and name.
int32_t GhostField::Validate(std::string& s) {
  return owner_.Validate(s);
}

// --- Combo-box helpers --------------------------------------------------------------

bool HasComboMarker(const std::vector<std::string>& items) {
  // Calling front() on an empty list or an empty string is undefined, so both are ruled out first.
  return !items.empty() && !items.front().empty() && items.front().front() == '\'';
}

bool HasComboMarker(const ui::ComboBox* combo) {
  return combo != nullptr && HasComboMarker(combo->Items());
}

bool StripComboMarker(std::vector<std::string>& items) {
  if (!HasComboMarker(items)) {
    return false;
  }
  items.front().erase(0, 1);
  return true;
}

bool StripComboMarker(ui::ComboBox* combo) {
  if (!HasComboMarker(combo)) {
    return false;
  }
  // The text is copied before the item is deleted, then put back at position 0 so that the other
  // items keep their indexes: "'Off" becomes "Off".
  std::string first = combo->GetLBText(0).substr(1);
  combo->DeleteString(0);
  combo->InsertString(0, first);
  return true;
}

int ComboValueLength(const std::vector<std::string>& items) {
  if (HasComboMarker(items)) {
    size_t longest = 0;
    for (const std::string& item : items) {
      longest = std::max(longest, item.size());
    }
    return static_cast<int>(longest);
  }
  return static_cast<int>(items.size()) / 10 + 1;
}

// Without a combo box the length is 1, enough for a single-digit index.
int ComboValueLength(const ui::ComboBox* combo) {
  return combo != nullptr ? ComboValueLength(combo->Items()) : 1;
}

}  // namespace orn
