// Field: one validated configuration value with a file row and a screen row,
// bound to at most one dialog control and to one key of the configuration
// file; the status codes, the error report and the field notifications.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/messages.h"

namespace orn {

namespace ui {
class Window;
}

// Row arguments: operations that store take all three, those that read 0 or 1.
inline constexpr int kFileRow = 0;
inline constexpr int kScreenRow = 1;
inline constexpr int kBothRows = 2;

// Status of a row's text.
inline constexpr int32_t kStatusUnchecked = -1;
inline constexpr int32_t kStatusNoError = 0;
inline constexpr int32_t kStatusCouldNotLoad = 1;  // reserved, no check produces it
inline constexpr int32_t kStatusEmpty = 2;
inline constexpr int32_t kStatusTooManyCharacters = 3;
inline constexpr int32_t kStatusOutOfRange = 4;
inline constexpr int32_t kStatusInvalidCharacters = 5;
inline constexpr int32_t kStatusInvalidFormat = 6;
inline constexpr int32_t kStatusTooSmall = 7;
inline constexpr int32_t kStatusTooLarge = 8;
inline constexpr int32_t kStatusInvalidValue = 9;

// The fixed text of a status code ("" for -1 and unknown codes). Codes 0 to 7
// begin with a blank, 8 and 9 do not.
const char* StatusText(int32_t status);

// --- The error report: one text every failed check appends an entry to ---------
const std::string& ErrorReport();
void ClearErrorReport();
void AppendErrorReport(std::string_view text);
// Appends a printf-formatted entry.
void AppendErrorReportF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Puts a heading in front of the report (the pages' "The following errors...").
void PrependErrorReport(std::string_view heading);

// --- Registered notifications ------------------------------------------------
inline constexpr const char* kFieldChangedMessageName = "WM_FIELDCHANGED";
inline constexpr const char* kFieldErrorMessageName = "WM_FIELDERROR";
ui::MessageId FieldChangedMessage();
ui::MessageId FieldErrorMessage();

// --- What fields need of the contents editor page ----------------------------
// The page implements this and installs itself; without one, no button is
// captured, nothing is confirmed and the page is never the active one (so
// screen-row refusals are silent, as in the command-line front end).
class ContentsPageLink {
 public:
  virtual ~ContentsPageLink() = default;
  // The "Load From Ini" button, to tell whether the user is pressing it.
  virtual ui::Window* LoadFromIniButton() = 0;
  // Asks "Are you sure you want to load the data from the ini file?" and
  // reloads everything on Yes.
  virtual void ConfirmLoadContents() = 0;
  // The page is the active page of the top-level sheet.
  virtual bool IsActivePage() = 0;
  // Shows the line that names a refused value on the page ("" takes it
  // away once the value is accepted).
  virtual void ShowRefusal(const std::string& line) { (void)line; }
};
void SetContentsPageLink(ContentsPageLink* link);
ContentsPageLink* GetContentsPageLink();

// The Ethernet contents editor's "Characters remaining" line, which the
// serial number fields refresh while the number is typed (it is a USB string).
class StringSpaceWatcher {
 public:
  virtual ~StringSpaceWatcher() = default;
  virtual void RefreshRemaining() = 0;
};
void SetStringSpaceWatcher(StringSpaceWatcher* watcher);
StringSpaceWatcher* GetStringSpaceWatcher();

// Refusals of screen-row input since the last message box, across all fields.
int RefusalCount();
// A field's update is under way: its refusal box may be open, and any other
// update made now (a timer's count-up) would be dropped.
bool FieldUpdateInProgress();
// Clears the error report, the refusal counter and the update guard (tests).
void ResetFieldState();

// Number readers shared by the kinds: leading blanks and a sign are taken,
// reading stops at the first character that does not belong, an empty text
// is 0, and an overflow saturates.
int64_t LeadingDecimal(std::string_view text);
// Unsigned digits of `radix` from the start only (no blanks, sign or prefix).
uint64_t LeadingUnsigned(std::string_view text, int radix);

class Field {
 public:
  // control may be null; maxLength 0 makes a field that borrows another
  // field's rows (GhostField); name null gives an empty name.
  Field(ui::Window* control, int maxLength, const char* name, bool allowEmpty);
  // Copies updating, allowEmpty, capacity, maxLength and name; texts, statuses,
  // enabled flags, allowed characters, control and combo mode start afresh.
  Field(const Field& other);
  Field& operator=(const Field&) = delete;
  virtual ~Field();

  // File-row comparisons; the value ones mean something only for the
  // numeric kinds.
  virtual bool EqualsValue(uint64_t v) const;
  virtual bool TextEquals(std::string_view s) const;
  virtual bool MatchesValue(uint64_t v) const;
  virtual bool ValueAtMost(uint64_t v) const;
  virtual bool ValueAbove(uint64_t v) const;
  virtual bool ValueBelow(uint64_t v) const;
  virtual bool ValueDiffers(uint64_t v) const;
  virtual bool TextDiffers(std::string_view s) const;

  // Stores s in row 0, 1 or both (2), cut to capacity - 1 characters.
  virtual void SetText(std::string_view s, int row);
  // Puts s (or, when absent, the screen-row text) into the control.
  virtual void Show(int selStart, int selEnd, std::optional<std::string_view> s = std::nullopt);
  // The page's reaction to an edit control's change notification: a refused
  // character brings back the last accepted text.
  virtual void OnEditChange();
  // Writes the file-row text (after taking the screen row when commit).
  virtual bool SaveToIni(const std::string& section, bool commit);
  // Reads the key into both rows, checks it, and shows it when show.
  virtual bool LoadFromIni(const std::string& section, bool show);
  virtual bool IsEnabled(int row) const;
  // The one way user input and programmatic values enter a row.
  virtual void Update(std::string_view s, int row, bool strict, bool keepReport);
  // Status of the row, checking it when it was never checked.
  virtual int32_t CheckRow(int row);
  // Full check of s; reports a failure. A kind may rewrite s into its
  // canonical form (the MAC address).
  virtual int32_t Validate(std::string& s);
  virtual void ReportError(int32_t status);
  virtual int32_t CheckCharacters(std::string_view s) const;
  virtual int32_t CheckRange(std::string_view s) const;

  // Reads the control and passes the text on to Update.
  void ReadControl(int row, bool strict, bool keepReport);

  // The file row as it stands, to put back when a save that took the
  // screen row into it could not be written.
  struct FileRowCopy {
    std::string text;
    int32_t status = kStatusUnchecked;
    bool enabled = true;
  };
  FileRowCopy CopyFileRow() const { return {GetText(kFileRow), status_[0], enabled_[0]}; }
  void RestoreFileRow(const FileRowCopy& copy) {
    SetText(copy.text, kFileRow);
    status_[0] = copy.status;
    enabled_[0] = copy.enabled;
  }

  const std::string& GetText(int row) const;
  const std::string& FileText() const { return GetText(kFileRow); }
  bool IsEmpty(int row) const { return GetText(row).empty(); }
  void SetRowEnabled(bool flag, int row);
  int32_t Status(int row) const { return status_[RowIndex(row)]; }
  // The row's number (numeric kinds; 0 for the others).
  uint64_t Value(int row) const { return rows_->value[RowIndex(row)]; }

  const std::string& Name() const { return name_; }
  int MaxLength() const { return maxLength_; }
  int Capacity() const { return capacity_; }
  bool AllowEmpty() const { return allowEmpty_; }
  const std::string& AllowedCharacters() const { return allowedCharacters_; }
  bool IsUpdating() const { return updating_; }

  ui::Window* Control() const { return control_; }
  void SetControl(ui::Window* control) { control_ = control; }
  bool ComboTextMode() const { return comboTextMode_; }
  void SetComboTextMode(bool on) { comboTextMode_ = on; }

  // Lives as long as the field: the handlers its control runs for it hold
  // it, so that they do nothing once the field is gone.
  std::weak_ptr<const void> Liveness() const;

 protected:
  // The two rows' texts and numbers; a ghost points at its owner's.
  struct Rows {
    std::array<std::string, 2> text;
    std::array<uint64_t, 2> value{};
  };

  static size_t RowIndex(int row) { return row <= 0 ? 0 : 1; }
  // Both indexes a storing row argument stands for.
  static bool CoversRow(int row, size_t index) {
    return row == kBothRows || RowIndex(row) == index;
  }
  void SetStatus(int row, int32_t status);
  void ShareRows(Field& owner) { rows_ = owner.rows_; }
  // The control's current text as ReadControl sees it.
  std::string ControlText() const;
  // The text of an edit control (or a combo box's edit part), with the
  // selection; false when the control has no edit.
  bool ReadEdit(std::string& text, int& selStart, int& selEnd) const;
  // The field as the page names it: its label, without the colon.
  std::string Title() const;
  // A refusal in the page's words (label and problem) and in the box's
  // (the label over the whole report, which names the key).
  struct RefusalWords {
    std::string line;
    std::string box;
  };
  RefusalWords DescribeRefusal(const std::string& report) const;
  // A value accepted or shown anew: the control's refusal mark goes.
  void ClearRefusalMark();
  // The notifications to the dialog that holds the control.
  void NotifyChanged(int row);
  void NotifyError();

  std::array<bool, 2> enabled_{true, true};
  bool updating_ = false;
  bool allowEmpty_ = false;
  std::array<int32_t, 2> status_{kStatusUnchecked, kStatusUnchecked};
  std::string allowedCharacters_;
  ui::Window* control_ = nullptr;
  bool comboTextMode_ = false;
  Rows ownRows_;
  Rows* rows_ = &ownRows_;
  int capacity_ = 2;
  int maxLength_ = 0;
  std::string name_;
  mutable std::shared_ptr<const void> liveness_;
};

}  // namespace orn
