// The hub field groups: one class per kind of hub section, the per-port key
// names, the process-wide hub group registry by which the hub pages reach each
// other's groups, and loading, saving and checking a range of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fields/group.h"
#include "fields/numeric_fields.h"

namespace orn {

namespace ui {
class Window;
}

// The number field of the hub groups: a ModNumberField whose limits the
// smaller hub model narrows after the groups exist, and which can take a
// corrected text into both rows with the status that text checks to.
class HubNumberField : public ModNumberField {
 public:
  HubNumberField(ui::Window* control, int maxLength, const char* name, int32_t minimum,
                 int32_t maximum, uint32_t divisor);

  void SetMinimum(int32_t minimum) { minimum_ = minimum; }
  void SetMaximum(int32_t maximum) { maximum_ = maximum; }
  // Both rows take the text; a row whose text was refused before does not
  // keep reporting the old refusal. Reports only when the text itself fails.
  void Correct(std::string_view text);
};

// The key of the field for port position `position` (1 to 4, the second to
// fifth port) of a group whose first key is `firstKey`: every occurrence of
// the key's first decimal digit becomes the digit of position + 1. Nothing
// when the key has no digit.
std::optional<std::string> PortKeyName(std::string_view firstKey, int position);

// --- The registry --------------------------------------------------------------
inline constexpr int kHubGroupCapacity = 50;

class HubContentsGroup;

// One table of group references and a count: every hub group appends itself
// when it is built, and a destroyed group clears its entry (the count is not
// lowered, so the positions of the others never move).
class HubGroupRegistry {
 public:
  // Null for an empty or cleared position and for one outside the table.
  static HubContentsGroup* At(int position);
  static int Count();
  // Forgets every entry and starts again at position 0 (tests).
  static void Reset();

 private:
  friend class HubContentsGroup;
  // The group's position; -1 when the table is full.
  static int Register(HubContentsGroup* group);
  static void Clear(int position, const HubContentsGroup* group);
};

// What every hub group adds to Group: control-level enabling and showing, the
// flags that say whether it takes part in loading and saving the file, and
// its file rows as numbers.
class HubContentsGroup : public Group {
 public:
  ~HubContentsGroup() override;

  // Rows 0, 1 and 2 as Group; -1 enables or disables every field's control,
  // -2 shows or hides them; in both negative cases the group's enabled flag
  // becomes `flag`.
  void SetEnabled(bool flag, int row) override;
  // The integer of each field's file-row text, one per value, as far as
  // there is room.
  virtual void GetFileValues(std::span<int32_t> values) const;

  int Position() const { return position_; }
  bool Enabled() const { return enabled_; }
  bool Stored() const { return stored_; }
  void SetStored(bool stored) { stored_ = stored; }
  bool ShowOnLoad() const { return showOnLoad_; }
  void SetShowOnLoad(bool show) { showOnLoad_ = show; }
  bool IsGhost() const { return ghost_; }

 protected:
  HubContentsGroup(int count, std::string section);
  void SetGhost() { ghost_ = true; }
  void SetEnabledFlag(bool flag) { enabled_ = flag; }

 private:
  int position_ = -1;
  bool enabled_ = true;
  bool stored_ = true;
  bool showOnLoad_ = true;
  bool ghost_ = false;
};

// One 0..1 field per key, bound to consecutive check boxes (or radio buttons).
class ButtonGroup : public HubContentsGroup {
 public:
  ButtonGroup(std::string section, const std::vector<std::string>& keys,
              const std::vector<ui::Window*>& controls);

  HubNumberField& NumberAt(int index) const {
    return static_cast<HubNumberField&>(*FieldAt(index));
  }

 protected:
  // For the port groups, which add their own fields.
  explicit ButtonGroup(int count, std::string section)
      : HubContentsGroup(count, std::move(section)) {}
};

// One field per port, the first given, the others of the same kind, limits
// and length, each with its generated key and the next control. A combo box
// whose first item carries the apostrophe marker loses it, and its field then
// holds the item text. A first key without a digit builds the first field only.
class SequentialFieldGroupN : public ButtonGroup {
 public:
  SequentialFieldGroupN(int count, std::string section, std::unique_ptr<HubNumberField> firstField,
                        const std::vector<ui::Window*>& controls);

  // The screen row of a disabled group is not checked.
  int CheckRows(int row) override;
};

// The remap of the physical ports to logical ports, with the duplicate
// warning while choosing and the duplicate check of a row. The remap-enable
// field belongs to another group.
class UniquePortRemapGroupN : public SequentialFieldGroupN {
 public:
  // `fullRemapPorts`: the ports whose controls follow the remap-enable flag
  // when loading (all of them on the larger hub, three on the smaller).
  UniquePortRemapGroupN(int count, std::string section, std::unique_ptr<HubNumberField> firstField,
                        Field& enableField, const std::vector<ui::Window*>& controls,
                        int fullRemapPorts = 5);

  // The remap-enable flag's file row decides the controls first; the load's
  // check of the file row runs the duplicate check.
  bool LoadFromIni(bool show) override;
  // Warns of a value another port's control already shows (a beep, and every
  // fourth time a message box), then takes the value as Group does.
  void SetFromControl(int index, std::optional<std::string_view> text) override;
  // The fields' own checks, then: no two enabled ports of the row may map to
  // the same nonzero logical port.
  int CheckRows(int row) override;

  bool RemapEnabled(int row) const;
  Field& EnableField() const { return enableField_; }

 private:
  Field& enableField_;
  int fullRemapPorts_;
};

inline constexpr const char* kDuplicateValueText = "Duplicate value not allowed";
// Duplicate warnings since the last message box, across the process.
int DuplicateWarningCount();

// The hub identifiers: vendor and product ID in hexadecimal (the product ID
// not 0) and the device ID as four decimal digits (BCD in the block).
class HUBIDGroup : public HubContentsGroup {
 public:
  HUBIDGroup(const std::vector<ui::Window*>& controls, const std::vector<std::string>& keys,
             std::string section);
};

// The power values in even mA or ms: self-powered 0..100, bus-powered 2..500,
// the power-on time 0..510, by the key's place (self, bus, self, bus, time).
class HubPowerGroup : public HubContentsGroup {
 public:
  HubPowerGroup(std::string section, const std::vector<std::string>& keys,
                const std::vector<ui::Window*>& controls);

  bool SaveToIni(bool commit) override;
  // Shows the controls of the power mode's two fields and hides the other
  // two; with setFlags their screen rows are enabled the same way.
  void ShowForPowerMode(bool self, bool setFlags);
};

// Stands for another hub group in another page's controls: it shows the
// mirrored fields' file rows, and a value taken from its controls goes into
// those file rows unchecked-for-strictness, keeping the error report.
class HubContentsGhost : public HubContentsGroup {
 public:
  HubContentsGhost(HubContentsGroup& mirrored, const std::vector<ui::Window*>& controls);

  // index -1: every field. With a text the mirrored field takes it; without,
  // the ghost's control is read.
  void SetFromControl(int index, std::optional<std::string_view> text) override;

  HubContentsGroup& Mirrored() const { return mirrored_; }

 private:
  HubContentsGroup& mirrored_;
};

// One field per combo box, shaped by its list (Group's combo rule); loading
// always shows the values. itemsWithoutControl[i] stands for a missing combo.
class ComboxGroup : public HubContentsGroup {
 public:
  ComboxGroup(std::string section, const std::vector<std::string>& keys,
              const std::vector<ui::Window*>& combos,
              const std::vector<std::vector<std::string>>& itemsWithoutControl = {});

  bool LoadFromIni(bool show) override;
};

// --- Operations over a range of registry positions (missing ones skipped) --------
// Ghosts show their values; other stored groups load. True when every load was
// clean; all run.
bool LoadHubGroups(int first, int last);
// Every stored group writes its keys; true when every write succeeded.
bool SaveHubGroups(int first, int last, bool commit);
// The bitwise OR of the groups' checks of the row; all run.
int CheckHubGroups(int row, int first, int last);

// Puts the registry, the duplicate warning counter and nothing else back
// (tests).
void ResetHubGroupState();

}  // namespace orn
