// The kinds of field the groups are made of: decimal numbers with a range,
// hexadecimal numbers with a minimum, the serial number, even numbers,
// multiples of a divisor, one-of-a-list values, and stand-ins for another
// field; and the combo-box helpers the group constructors use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fields/field.h"

namespace orn {

namespace ui {
class ComboBox;
}

class NumericField : public Field {
 public:
  // allowEmpty false, digits only, radix 10.
  NumericField(ui::Window* control, int maxLength, const char* name, int32_t minimum,
               int32_t maximum);

  void SetText(std::string_view s, int row) override;
  void ReportError(int32_t status) override;
  // The decimal value of the leading digits must lie in minimum..maximum,
  // whatever the radix.
  int32_t CheckRange(std::string_view s) const override;
  // The row's text as an unsigned number in radix into the row's value.
  virtual void ParseValue(int row);

  // For a combo box whose first item begins with an apostrophe: the marker is
  // removed and the value becomes the item text; otherwise the item index.
  void UseComboTexts();

  int32_t Minimum() const { return minimum_; }
  int32_t Maximum() const { return maximum_; }
  int Radix() const { return radix_; }
  // Re-reads both rows' values in the new radix.
  void SetRadix(int radix);

 protected:
  int32_t minimum_;
  int32_t maximum_;
  int radix_ = 10;
};

class HexNumberField : public NumericField {
 public:
  // Hexadecimal digits of either case, no upper bound but maxLength.
  HexNumberField(ui::Window* control, int maxLength, const char* name, int32_t minimum);
  // " value too small" when the hexadecimal value is below minimum.
  int32_t CheckRange(std::string_view s) const override;
};

// The current and maximum serial number: also a USB string, so typing in it
// refreshes the contents editor's count of string space.
class SerialNumberField : public HexNumberField {
 public:
  SerialNumberField(ui::Window* control, const char* name);
  void OnEditChange() override;
};

class EvenNumberField : public NumericField {
 public:
  EvenNumberField(ui::Window* control, int maxLength, const char* name, int32_t minimum,
                  int32_t maximum);
  // Oddness is tested before the characters: "3x" is odd, not invalid.
  int32_t CheckCharacters(std::string_view s) const override;
  void ReportError(int32_t status) override;
};

class ModNumberField : public NumericField {
 public:
  ModNumberField(ui::Window* control, int maxLength, const char* name, int32_t minimum,
                 int32_t maximum);
  // A divisor of 0 switches the divisibility test off.
  int32_t CheckCharacters(std::string_view s) const override;
  void ReportError(int32_t status) override;

  uint32_t Divisor() const { return divisor_; }
  void SetDivisor(uint32_t divisor) { divisor_ = divisor; }

 private:
  uint32_t divisor_ = 1;
};

// A value that must be one of a list ("0,4,8,12"); the value is the text.
class ValueListField : public Field {
 public:
  // maxLength 0 takes the length of the longest entry.
  ValueListField(ui::Window* control, int maxLength, const char* name, const std::string& list,
                 bool allowEmpty);
  int32_t CheckCharacters(std::string_view s) const override;
  const std::vector<std::string>& Entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

// Stands for another field: shares its texts and values and passes updates
// on, optionally showing them in a control of its own.
class GhostField : public Field {
 public:
  explicit GhostField(Field& owner, ui::Window* control = nullptr);

  // Texts go to the owner, which keeps the buffers and the values.
  void SetText(std::string_view s, int row) override;
  // Shows the owner's file row (not its screen row) in the ghost's control.
  void Show(int selStart, int selEnd, std::optional<std::string_view> s = std::nullopt) override;
  // The owner loads and saves itself under its own key; a ghost has none.
  bool SaveToIni(const std::string& section, bool commit) override;
  bool LoadFromIni(const std::string& section, bool show) override;
  bool IsEnabled(int row) const override;
  void Update(std::string_view s, int row, bool strict, bool keepReport) override;
  int32_t CheckRow(int row) override;
  int32_t Validate(std::string& s) override;

  Field& Owner() const { return owner_; }

 private:
  Field& owner_;
};

// --- Combo-box helpers ------------------------------------------------------------
// The first list item begins with an apostrophe: the value is the item text.
bool HasComboMarker(const ui::ComboBox* combo);
bool HasComboMarker(const std::vector<std::string>& items);
// Removes the apostrophe from the first item (re-inserting it at position 0);
// true when there was one.
bool StripComboMarker(ui::ComboBox* combo);
bool StripComboMarker(std::vector<std::string>& items);
// With the marker, the longest item (measured with the apostrophe); without,
// the digits of the largest index: count / 10 + 1.
int ComboValueLength(const ui::ComboBox* combo);
int ComboValueLength(const std::vector<std::string>& items);

}  // namespace orn
