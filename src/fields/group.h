// Groups: named sets of fields loaded, checked and saved together, the name
// being their section of the configuration file; the Ethernet group classes
// with their cross-field rules, and the USB strings with their shared space.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fields/field.h"
#include "fields/mac_address_field.h"
#include "fields/numeric_fields.h"

namespace orn {

namespace ui {
class CheckBox;
class ComboBox;
class Edit;
}  // namespace ui

class Group {
 public:
  // count is the number of fields the derived constructor adds.
  Group(int count, std::string name);
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
  virtual ~Group();

  // Every field loads (all of them, even after a failure); true when all
  // texts are valid and the group's rule holds for the file row.
  virtual bool LoadFromIni(bool show);
  // With a text: Update on the screen row; without: the field reads its control.
  virtual void SetFromControl(int index, std::optional<std::string_view> text);
  virtual void SetEnabled(bool flag, int row);
  // Every field writes its key; true when every write succeeded.
  virtual bool SaveToIni(bool commit);
  // The number of failing fields of the row (a rule may add its own count).
  virtual int CheckRows(int row);

  void ShowAll();
  // The field's check box was clicked: its state goes into the screen row.
  void CheckBoxClicked(int index);
  // Field index, or null when there is no such field.
  Field* FieldAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= fields_.size()) {
      return nullptr;
    }
    return fields_[static_cast<size_t>(index)];
  }
  int Count() const { return static_cast<int>(fields_.size()); }
  const std::string& Name() const { return name_; }

  // Lives as long as the group, for the handlers bound to its controls.
  std::weak_ptr<const void> Liveness() const;

 protected:
  // Appends a field the group owns; returns it for the caller's set-up.
  template <class T>
  T& AddField(std::unique_ptr<T> field) {
    T& result = *field;
    fields_.push_back(field.get());
    owned_.push_back(std::move(field));
    return result;
  }
  // Appends a field that belongs to someone else.
  void AddSharedField(Field& field) { fields_.push_back(&field); }

 private:
  std::string name_;
  std::vector<Field*> fields_;
  std::vector<std::unique_ptr<Field>> owned_;
  mutable std::shared_ptr<const void> liveness_;
};

// Current value, maximum value and increment, in that order.
class IncrementingValueGroup : public Group {
 public:
  Field& Current() const { return *FieldAt(0); }
  Field& Maximum() const { return *FieldAt(1); }
  NumericField& Increment() const { return static_cast<NumericField&>(*FieldAt(2)); }

 protected:
  explicit IncrementingValueGroup(std::string name) : Group(3, std::move(name)) {}
  // The fields' own checks, then: the current value must not exceed the
  // maximum (as unsigned 64-bit numbers).
  int CheckCurrentNotAboveMaximum(int row);
};

class MacAddressGroup : public IncrementingValueGroup {
 public:
  MacAddressGroup(ui::Edit* currentEdit, ui::Edit* maximumEdit, ui::ComboBox* incrementCombo);
  int CheckRows(int row) override;
  MacAddressField& CurrentMac() const { return static_cast<MacAddressField&>(Current()); }
  MacAddressField& MaximumMac() const { return static_cast<MacAddressField&>(Maximum()); }
};

class SerialNumberGroup : public IncrementingValueGroup {
 public:
  SerialNumberGroup(ui::Edit* currentEdit, ui::Edit* maximumEdit, ui::ComboBox* incrementCombo);
  int CheckRows(int row) override;
};

class PollingIntervalGroup : public Group {
 public:
  PollingIntervalGroup(ui::Edit* highSpeedEdit, ui::Edit* fullSpeedEdit);
};

class USBIDGroup : public Group {
 public:
  // edit0 gets the first key.
  USBIDGroup(ui::Edit* edit0, ui::Edit* edit1, ui::Edit* edit2, std::string sectionName = "ID",
             std::vector<std::string> keyNames = {"ProductID", "VendorID", "BcdDevice"});
};

class PowerGroup : public Group {
 public:
  PowerGroup(ui::CheckBox* busPowerBox, ui::CheckBox* remoteWakeupBox, ui::Edit* maxPowerEdit);
  // The fields' own checks, then the power limits of the power mode: 2 to 500
  // mA bus-powered, 0 to 100 self-powered (returns 2 when they fail).
  int CheckRows(int row) override;
  // LoadFromIni without showing, then the two boxes and the edit from the
  // file rows.
  bool LoadAndShowPower();

  Field& BusPower() const { return *FieldAt(0); }
  Field& RemoteWakeup() const { return *FieldAt(1); }
  Field& MaxPower() const { return *FieldAt(2); }
};

// One USB string: its text and its enable flag, in section "String".
class OptionalString : public Group {
 public:
  // Keys name + "String" and name + "Enable".
  OptionalString(ui::Edit* textEdit, ui::CheckBox* enableBox, const std::string& name);

  // Loads both fields, then shows the text and matches the edit and the text
  // field's enabled flags to the enable flag.
  virtual bool LoadAndShow();

  Field& TextField() const { return *FieldAt(0); }
  Field& EnableField() const { return *FieldAt(1); }
  // The enable field's row text reads as a nonzero number.
  bool IsOn(int row) const;
  // The text edit loses the focus: its text is checked; a refusal shows the
  // bare status text in a message box and returns false.
  bool CommitText();
  // A decoded string goes in: the text, its enabled flags and the enable
  // flag all follow whether the text is empty.
  void SetString(std::string_view text, int row, bool strict, bool keepReport);

 protected:
  // For the ghost, which supplies its own fields.
  explicit OptionalString(std::string groupName) : Group(2, std::move(groupName)) {}
};

// The serial number as the third USB string: its text is the current serial
// number and it is always on. Nothing of it is written to the file.
class OptionalStringGhost : public OptionalString {
 public:
  // Over the current serial number field: an own ghost of it and an own
  // enable field that is always "1".
  explicit OptionalStringGhost(Field& field);
  // Over an existing string, whose two fields it uses without owning them.
  explicit OptionalStringGhost(OptionalString& source);

  // Sets the enable flag to "1" in both rows; loads nothing.
  bool LoadAndShow() override;
  // The texts belong to the serial number group or to the source string,
  // which load and save them under their own keys.
  bool LoadFromIni(bool show) override;
  bool SaveToIni(bool commit) override;

  OptionalString* Source() const { return source_; }
  bool Shares() const { return shares_; }

 private:
  OptionalString* source_ = nullptr;
  bool shares_ = false;
};

// The 16-bit words of EEPROM all USB strings share:
// (EepromSize - 2 x StringAreaWordOffset) / 2; 30 until first computed.
int StringBudget();
void SetStringBudget(int words);
int ComputeStringBudget(int eepromSize, int stringAreaWordOffset);

// The USB strings in image order; it owns neither them nor their fields.
class StringGroup {
 public:
  StringGroup(std::string name, std::vector<OptionalString*> strings);
  StringGroup(const StringGroup&) = delete;
  StringGroup& operator=(const StringGroup&) = delete;
  virtual ~StringGroup();

  // One word per string header plus one per character, over the strings on.
  int UsedWords(int row) const;
  // 0 within StringBudget; otherwise a report entry and 1.
  int CheckBudget(int row) const;
  // LoadAndShow on every member; true when all loaded clean and fit.
  bool LoadAll();
  // Member index's enable box was clicked; a box that would overflow the
  // budget is unchecked again.
  void OnEnableClicked(int index);

  const std::string& Name() const { return name_; }
  int Count() const { return static_cast<int>(strings_.size()); }
  OptionalString* Member(int index) const;

 private:
  std::string name_;
  std::vector<OptionalString*> strings_;
};

// One ModNumberField (divisor 1, 0..1) per check box.
class CButtonGroup : public Group {
 public:
  CButtonGroup(std::string name, const std::vector<std::string>& keyNames,
               const std::vector<ui::CheckBox*>& checkBoxes);
};

// The field for a combo box: with the apostrophe marker a ValueListField of
// the item texts, otherwise a NumericField of the item index. Without a
// control, `items` stands for the combo's list.
std::unique_ptr<Field> FieldFromCombo(ui::ComboBox* combo, const std::vector<std::string>& items,
                                      const std::string& key);

// One field per combo box. itemsWithoutControl[i] is used where combos[i] is
// missing or null.
class CComboxGroup : public Group {
 public:
  CComboxGroup(std::string name, const std::vector<std::string>& keyNames,
               const std::vector<ui::ComboBox*>& combos,
               const std::vector<std::vector<std::string>>& itemsWithoutControl = {});
};

// An enable flag (field 0, a check box) followed by one field per combo box.
class CEnableComboxGroup : public Group {
 public:
  CEnableComboxGroup(std::string name, const std::vector<std::string>& keyNames,
                     ui::CheckBox* enableBox, const std::vector<ui::ComboBox*>& combos,
                     const std::vector<std::vector<std::string>>& itemsWithoutControl = {});
  // Also sets the enable flag's screen row and enables the combo boxes.
  void SetEnabled(bool flag, int row) override;
};

}  // namespace orn
