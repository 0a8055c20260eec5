// The field base: rows, checks, the error report, the update path with its
// refusal feedback, control binding and configuration-file access.
#include "fields/field.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <tuple>
#include <utility>

#include "fields/ini_file.h"
#include "platform/text_encoding.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/dispatcher.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace orn {

namespace {

std::string g_errorReport;
bool g_updateGuard = false;
int g_refusals = 0;
// The control whose refused value the contents page's line names.
ui::Window* g_refusedControl = nullptr;
// Null when no page is installed, so each use tests it first. Nothing here deletes the page.
ContentsPageLink* g_contentsPage = nullptr;
StringSpaceWatcher* g_stringSpaceWatcher = nullptr;

// A field reads at most 255 characters of its control's text.
constexpr size_t kControlTextLimit = 255;
// Refusals beyond this many show the error report instead of a beep.
constexpr int kBeepsBeforeBox = 3;

// Holds the update guard for the rest of an update, however it ends.
class UpdateGuard {
 public:
  UpdateGuard() { g_updateGuard = true; }
  ~UpdateGuard() { g_updateGuard = false; }
  UpdateGuard(const UpdateGuard&) = delete;
  UpdateGuard& operator=(const UpdateGuard&) = delete;
};

// Sets the field's updating flag while it writes into its own control.
class UpdatingScope {
 public:
  explicit UpdatingScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~UpdatingScope() { flag_ = false; }
  UpdatingScope(const UpdatingScope&) = delete;
  UpdatingScope& operator=(const UpdatingScope&) = delete;

 private:
  // A reference to the field's own flag, so the field must outlive the scope.
  bool& flag_;
};

// Anything but a letter or digit yields 99, which is above every radix up to 36, so one comparison
// with the radix rejects both foreign characters and digits that are too large. For example 'f'
// gives 15, which passes for radix 16 and stops the reading for radix 10.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'Z') {
    return c - 'A' + 10;
  }
  return 99;
}

// Radio buttons count as check boxes here because both are read and set through ui::CheckBox.
bool IsCheckBoxKind(ui::Kind kind) {
  return kind == ui::Kind::kCheckBox || kind == ui::Kind::kRadioButton;
}

// The dialog a field's notifications go to: the page holding the control.
ui::Window* NotificationTarget(ui::Window* control) {
  if (control == nullptr) {
    return nullptr;
  }
  if (ui::Dialog* dialog = control->OwningDialog()) {
    return dialog;
  }
  return control->Parent();
}

}  // namespace

const char* StatusText(int32_t status) {
  switch (status) {
    case kStatusNoError:
      return " no error";
    case kStatusCouldNotLoad:
      return " could not load from ini";
    case kStatusEmpty:
      return " field cannot be empty";
    case kStatusTooManyCharacters:
      return " too many characters";
    case kStatusOutOfRange:
      return " value out of range";
    case kStatusInvalidCharacters:
      return " invalid characters";
    case kStatusInvalidFormat:
      return " invalid format";
    case kStatusTooSmall:
      return " value too small";
    case kStatusTooLarge:
      return "value too large";
    case kStatusInvalidValue:
      return "invalid value";
    default:
      return "";
  }
}

const std::string& ErrorReport() {
  return g_errorReport;
}

void ClearErrorReport() {
  g_errorReport.clear();
}

void AppendErrorReport(std::string_view text) {
  g_errorReport.append(text);
}

// Formats twice: the first pass only measures, the second writes into a string of exactly that
// size. The first pass uses up its argument list, hence the copy made beforehand. A length of zero
// or below appends nothing.
void AppendErrorReportF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    // One character more than the length, because vsnprintf also writes a terminating zero; the
    // resize below drops it again.
    std::string entry(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(entry.data(), entry.size(), format, again);
    entry.resize(static_cast<size_t>(length));
    g_errorReport += entry;
  }
  va_end(again);
}

void PrependErrorReport(std::string_view heading) {
  g_errorReport.insert(0, heading);
}

ui::MessageId FieldChangedMessage() {
  // Registered on the first call only; later calls return the stored id.
  static const ui::MessageId id = ui::RegisterWindowMessage(kFieldChangedMessageName);
  return id;
}

ui::MessageId FieldErrorMessage() {
  static const ui::MessageId id = ui::RegisterWindowMessage(kFieldErrorMessageName);
  return id;
}

void SetContentsPageLink(ContentsPageLink* link) {
  g_contentsPage = link;
}

ContentsPageLink* GetContentsPageLink() {
  return g_contentsPage;
}

void SetStringSpaceWatcher(StringSpaceWatcher* watcher) {
  g_stringSpaceWatcher = watcher;
}

StringSpaceWatcher* GetStringSpaceWatcher() {
  return g_stringSpaceWatcher;
}

bool FieldUpdateInProgress() {
  return g_updateGuard;
}

int RefusalCount() {
  return g_refusals;
}

void ResetFieldState() {
  g_errorReport.clear();
  g_updateGuard = false;
  g_refusals = 0;
  g_refusedControl = nullptr;
}

// Reads as far as the digits go: " -12x" gives -12, and "x" gives 0.
int64_t LeadingDecimal(std::string_view text) {
  size_t i = 0;
  // No locale counts a digit as a blank; the usual text starts with one and
  // then costs no isspace() call (the image build reads flags this way).
  while (i < text.size() && (text[i] < '0' || text[i] > '9') &&
         std::isspace(static_cast<unsigned char>(text[i])) != 0) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // Tested before multiplying, so the signed value cannot overflow. The lowest int64_t also ends
    // here: at its last digit 8 the limit is 922337203685477579, the value is one more, and the
    // saturated result is exactly that number.
    if (value > (kMax - digit) / 10) {
      return negative ? std::numeric_limits<int64_t>::min() : kMax;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// With radix 16, "1fg" goes from 1 to 31 and stops at 'g'. A text that starts with no valid digit
// gives 0.
uint64_t LeadingUnsigned(std::string_view text, int radix) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (char c : text) {
    int digit = DigitValue(c);
    if (digit >= radix) {
      break;
    }
    auto d = static_cast<uint64_t>(digit);
    auto r = static_cast<uint64_t>(radix);
    if (value > (kMax - d) / r) {
      return kMax;
    }
    value = value * r + d;
  }
  return value;
}

// --- Field ----------------------------------------------------------------------

Field::Field(ui::Window* control, int maxLength, const char* name, bool allowEmpty)
    : allowEmpty_(allowEmpty),
      control_(control),
      capacity_(std::max(maxLength, 0) + 2),
      maxLength_(std::max(maxLength, 0)),
      name_(name != nullptr ? name : "") {}

// The row pointer is deliberately not copied: its default aims at the new object's own rows, so
// the copy does not write into the original's. The liveness token starts empty too, so handlers
// guarded by the original do not follow the copy.
Field::Field(const Field& other)
    : updating_(other.updating_),
      allowEmpty_(other.allowEmpty_),
      capacity_(other.capacity_),
      maxLength_(other.maxLength_),
      name_(other.name_) {}

// Dropping the liveness token here is what expires the weak pointers handed out by Liveness.
Field::~Field() = default;

// The token is made on the first request, which is why the member is mutable. Its content means
// nothing; only the field holds a strong reference, so the weak pointer expires with the field.
std::weak_ptr<const void> Field::Liveness() const {
  if (liveness_ == nullptr) {
    liveness_ = std::make_shared<char>(0);
  }
  return liveness_;
}

bool Field::EqualsValue(uint64_t v) const {
  return rows_->value[0] == v;
}

bool Field::TextEquals(std::string_view s) const {
  return FileText() == s;
}

bool Field::MatchesValue(uint64_t v) const {
  return rows_->value[0] == v;
}

bool Field::ValueAtMost(uint64_t v) const {
  return rows_->value[0] <= v;
}

bool Field::ValueAbove(uint64_t v) const {
  return rows_->value[0] > v;
}

bool Field::ValueBelow(uint64_t v) const {
  return rows_->value[0] < v;
}

bool Field::ValueDiffers(uint64_t v) const {
  // Goes through the virtual EqualsValue, so a kind that overrides the comparison keeps both
  // answers consistent. TextDiffers does the same with TextEquals.
  return !EqualsValue(v);
}

bool Field::TextDiffers(std::string_view s) const {
  return !TextEquals(s);
}

const std::string& Field::GetText(int row) const {
  return rows_->text[RowIndex(row)];
}

void Field::SetText(std::string_view s, int row) {
  // Capacity counts characters: a UTF-8 text is never cut inside one.
  std::string_view cut = platform::CharacterPrefix(s, static_cast<size_t>(capacity_ - 1));
  for (size_t i = 0; i < 2; ++i) {
    if (CoversRow(row, i)) {
      rows_->text[i].assign(cut);
    }
  }
}

void Field::SetRowEnabled(bool flag, int row) {
  for (size_t i = 0; i < 2; ++i) {
    if (CoversRow(row, i)) {
      enabled_[i] = flag;
    }
  }
}

void Field::SetStatus(int row, int32_t status) {
  for (size_t i = 0; i < 2; ++i) {
    if (CoversRow(row, i)) {
      status_[i] = status;
    }
  }
}

bool Field::IsEnabled(int row) const {
  return enabled_[RowIndex(row)];
}

int32_t Field::CheckCharacters(std::string_view s) const {
  // An empty list of allowed characters means no restriction.
  if (!allowedCharacters_.empty() && s.find_first_not_of(allowedCharacters_) != s.npos) {
    return kStatusInvalidCharacters;
  }
  return kStatusNoError;
}

int32_t Field::CheckRange(std::string_view /*s*/) const {
  return kStatusNoError;
}

int32_t Field::Validate(std::string& s) {
  int32_t status;
  if (s.empty() && !allowEmpty_) {
    status = kStatusEmpty;
  } else if (platform::CharacterCount(s) > static_cast<size_t>(maxLength_)) {
    status = kStatusTooManyCharacters;
  } else {
    status = CheckCharacters(s);
    if (status == kStatusNoError) {
      status = CheckRange(s);
    }
  }
  ReportError(status);
  return status;
}

void Field::ReportError(int32_t status) {
  switch (status) {
    case kStatusNoError:
      return;
    case kStatusTooManyCharacters:
      AppendErrorReportF("%s: %s\n   <max %d>\n", name_.c_str(), StatusText(status), maxLength_);
      return;
    case kStatusInvalidCharacters:
      AppendErrorReportF("%s: %s\n   <only \"%s\" allowed>\n", name_.c_str(), StatusText(status),
                         allowedCharacters_.c_str());
      return;
    default:
      AppendErrorReportF("%s: %s\n", name_.c_str(), StatusText(status));
      return;
  }
}

// A disabled row counts as correct without a look at its text. Otherwise a failing row adds one
// entry per call: Validate reports it on the first check, and the stored status is reported on
// later ones.
int32_t Field::CheckRow(int row) {
  if (!IsEnabled(row)) {
    return kStatusNoError;
  }
  size_t index = RowIndex(row);
  if (status_[index] == kStatusUnchecked) {
    // A copy, because Validate may rewrite it and the result is compared with the row afterwards.
    std::string text = GetText(row);
    status_[index] = Validate(text);
    // The check may give the text its canonical form (a MAC address); the
    // row keeps that form, as it does after a load or an update.
    if (text != GetText(row)) {
      // Uses the index and not the row argument: a 2 is read as the screen row above, but would
      // make SetText overwrite both rows.
      SetText(text, static_cast<int>(index));
    }
    return status_[index];
  }
  if (status_[index] > 0) {
    AppendErrorReportF("%s: %s\n", name_.c_str(), StatusText(status_[index]));
  }
  return status_[index];
}

void Field::Update(std::string_view s, int row, bool strict, bool keepReport) {
  // Focus changes and message boxes raised by an update send messages that
  // come back here; only the outermost update acts.
  if (g_updateGuard) {
    return;
  }
  // The user is pressing "Load From Ini": the focus left this control for the
  // button, and the values are about to be replaced from the file anyway.
  if (g_contentsPage != nullptr) {
    ui::Window* button = g_contentsPage->LoadFromIniButton();
    if (button != nullptr && button->HasCapture()) {
      g_contentsPage->ConfirmLoadContents();
      return;
    }
  }
  bool unchanged = true;
  for (size_t i = 0; i < 2; ++i) {
    if (CoversRow(row, i) && (rows_->text[i] != s || status_[i] != kStatusNoError)) {
      unchanged = false;
    }
  }
  if (unchanged) {
    return;
  }

  UpdateGuard guard;
  if (!keepReport) {
    ClearErrorReport();
  }
  std::string text(s);
  int32_t status = Validate(text);
  SetStatus(row, status);
  if (status == kStatusNoError || !strict) {
    SetText(text, row);
    if (CoversRow(row, RowIndex(kScreenRow))) {
      ClearRefusalMark();
    }
    NotifyChanged(row);
    return;
  }
  // Refused: the row keeps its old text. Only the user's own typing on the
  // page being shown gets feedback; programmatic and file-row values do not.
  if (row != kScreenRow || g_contentsPage == nullptr || !g_contentsPage->IsActivePage()) {
    return;
  }
  ++g_refusals;
  // Shown as well as heard: the control framed, and the page's line names
  // the field by its label and the problem until a value is accepted.
  const RefusalWords words = DescribeRefusal(g_errorReport);
  if (control_ != nullptr) {
    control_->SetMarked(true);
  }
  g_refusedControl = control_;
  g_contentsPage->ShowRefusal(words.line);
  if (g_refusals > kBeepsBeforeBox) {
    ui::MessageBox(words.box);
    g_refusals = 0;
  } else {
    ui::Beep();
  }
  if (control_ != nullptr) {
    control_->SetFocus();
  }
  NotifyError();
}

std::string Field::Title() const {
  if (control_ == nullptr) {
    return {};
  }
  // The control's label, or the text just before it in the dialog; and the
  // group box it comes after, for a label of one word ("Current").
  std::string label;
  std::string group;
  if (control_->LabelWindow() != nullptr) {
    label = control_->LabelWindow()->Text();
  }
  if (const ui::Window* parent = control_->Parent(); parent != nullptr) {
    std::string before;
    for (const ui::Window* sibling : parent->Children()) {
      if (sibling == control_) {
        break;
      }
      if (sibling->GetKind() == ui::Kind::kGroupBox) {
        group = sibling->Text();
      }
      before = sibling->GetKind() == ui::Kind::kStatic ? sibling->Text() : std::string();
    }
    if (label.empty()) {
      label = before;
    }
  }
  // "Vendor ID   (hex)" and " Current:" as one reads them.
  std::string title;
  for (char c : label) {
    if (c == ' ' && (title.empty() || title.back() == ' ')) {
      continue;
    }
    title += c;
  }
  while (!title.empty() && (title.back() == ' ' || title.back() == ':')) {
    title.pop_back();
  }
  if (!title.empty() && !group.empty() && title.find(' ') == std::string::npos) {
    title = group + " " + title;
  }
  return title;
}

Field::RefusalWords Field::DescribeRefusal(const std::string& report) const {
  // The report's first line is "Key: problem"; the rest explains it.
  const std::string first = report.substr(0, report.find('\n'));
  std::string problem = first;
  if (first.rfind(name_ + ":", 0) == 0) {
    problem = first.substr(name_.size() + 1);
  }
  const size_t start = problem.find_first_not_of(' ');
  problem = start == std::string::npos ? std::string() : problem.substr(start);
  const std::string title = Title();
  RefusalWords words;
  words.line = (title.empty() ? name_ : title) + ": " + problem;
  // The box: the label over the report, whose lines start with the key.
  words.box = title.empty() ? report : title + "\n" + report;
  return words;
}

void Field::ClearRefusalMark() {
  if (control_ == nullptr || !control_->IsMarked()) {
    return;
  }
  control_->SetMarked(false);
  if (g_refusedControl == control_) {
    g_refusedControl = nullptr;
    if (g_contentsPage != nullptr) {
      g_contentsPage->ShowRefusal("");
    }
  }
}

void Field::NotifyChanged(int row) {
  // Storing to both rows is silent too, because 2 is not the screen row.
  if (row != kScreenRow) {
    return;
  }
  if (ui::Window* target = NotificationTarget(control_)) {
    target->Post(FieldChangedMessage(), 0, 0);
  }
}

void Field::NotifyError() {
  if (ui::Window* target = NotificationTarget(control_)) {
    target->Send(FieldErrorMessage(), 0, 0);
  }
}

// Returns the control's state in the form the rows store: a check box as its state number, a combo
// box as its text or item position, other controls as their text.
std::string Field::ControlText() const {
  if (control_ == nullptr) {
    return {};
  }
  ui::Kind kind = control_->GetKind();
  if (IsCheckBoxKind(kind)) {
    return std::to_string(static_cast<const ui::CheckBox*>(control_)->GetCheck());
  }
  if (kind == ui::Kind::kComboBox) {
    const auto* combo = static_cast<const ui::ComboBox*>(control_);
    std::string text = combo->GetWindowText().substr(0, kControlTextLimit);
    if (!comboTextMode_) {
      // Outside text mode the row holds the item's position, so the third item is stored as "2".
      text = std::to_string(combo->FindStringExact(-1, text));
    }
    return text;
  }
  return control_->Text().substr(0, kControlTextLimit);
}

// On false the three outputs are left untouched. A combo box without an edit part ends that way
// too.
bool Field::ReadEdit(std::string& text, int& selStart, int& selEnd) const {
  const ui::Edit* edit = nullptr;
  if (control_ != nullptr && control_->GetKind() == ui::Kind::kEdit) {
    edit = static_cast<const ui::Edit*>(control_);
  } else if (control_ != nullptr && control_->GetKind() == ui::Kind::kComboBox) {
    edit = static_cast<const ui::ComboBox*>(control_)->EditPart();
  }
  if (edit == nullptr) {
    return false;
  }
  text = edit->Text().substr(0, kControlTextLimit);
  std::tie(selStart, selEnd) = edit->GetSel();
  return true;
}

void Field::ReadControl(int row, bool strict, bool keepReport) {
  if (control_ == nullptr) {
    return;
  }
  std::string text = ControlText();
  if (text.empty()) {
    std::fputs("found empty string\n", stderr);
  }
  // An empty text is passed on as well; whether it is accepted depends on the field's allowEmpty
  // setting.
  Update(text, row, strict, keepReport);
}

void Field::Show(int selStart, int selEnd, std::optional<std::string_view> s) {
  if (control_ == nullptr) {
    return;
  }
  // Writing to the control can raise its change notification; the flag makes OnEditChange ignore
  // it.
  UpdatingScope scope(updating_);
  std::string text(s ? *s : GetText(kScreenRow));
  ui::Kind kind = control_->GetKind();
  if (IsCheckBoxKind(kind)) {
    int64_t state = LeadingDecimal(text);
    auto* box = static_cast<ui::CheckBox*>(control_);
    // A text without a leading number reads as 0 and clears the box. Any number other than 0 and
    // the indeterminate state checks it.
    box->SetCheck(state == 0 ? ui::kUnchecked
                             : (state == ui::kIndeterminate ? ui::kIndeterminate : ui::kChecked));
  } else if (kind == ui::Kind::kComboBox) {
    auto* combo = static_cast<ui::ComboBox*>(control_);
    std::string item = text;
    if (!comboTextMode_) {
      int64_t index = LeadingDecimal(text);
      // Valid positions run from 0 to the count minus 1, so with 4 items the text "4" gives an
      // empty item.
      item = (index >= 0 && index < combo->GetCount()) ? combo->GetLBText(static_cast<int>(index))
                                                       : std::string();
    }
    // An empty text is a prefix of every item; an index past the list must
    // not show as the first item.
    if (item.empty() || combo->SelectString(-1, item) < 0) {
      // An edit part can show a text that is not in the list; without one, the selection is
      // cleared.
      if (combo->HasEditPart()) {
        combo->SetText(item);
      } else {
        combo->SetCurSel(ui::kNoItem);
      }
    }
  } else if (kind == ui::Kind::kEdit) {
    auto* edit = static_cast<ui::Edit*>(control_);
    edit->SetText(text);
    edit->SetSel(selStart, selEnd);
    edit->ScrollCaret();
  } else {
    control_->SetText(text);
  }
}

void Field::OnEditChange() {
  if (updating_) {
    return;
  }
  std::string text;
  int start = 0;
  int end = 0;
  if (!ReadEdit(text, start, end)) {
    return;
  }
  // Nothing is stored while the user types; a refused character only takes
  // the control back to the last accepted text.
  if (CheckCharacters(text) == kStatusNoError) {
    return;
  }
  ui::Beep();
  ReadEdit(text, start, end);
  // Shows the stored screen-row text and moves the selection back over the refused character. If
  // "12" is stored and an 'x' typed in the middle makes "1x2" with the caret at 2, "12" returns
  // with the caret at 1. The lower bound keeps the position from going negative.
  Show(std::max(start - 1, 0), std::max(end - 1, 0));
}

// A failing text is still stored in both rows with its status, so the page can show what the file
// holds. The report is not cleared, so loading several fields collects all their errors.
bool Field::LoadFromIni(const std::string& section, bool show) {
  std::string text = ReadIniKey(section, name_);
  int32_t status = kStatusNoError;
  // With the file row disabled the text is stored unchecked, the statuses stay as they were and
  // the load counts as clean.
  if (enabled_[0]) {
    // Runs before SetText, so the length check sees the uncut text and the rows receive any
    // canonical form.
    status = Validate(text);
    status_ = {status, status};
  }
  SetText(text, kBothRows);
  if (show) {
    Show(-1, 0);
  }
  return status == kStatusNoError;
}

// A commit copies status, text and enabled flag from the screen row, so the two rows agree
// afterwards. Without it the file row is written as it stands. Nothing is validated here; that is
// left to CheckRow.
bool Field::SaveToIni(const std::string& section, bool commit) {
  if (commit) {
    status_[0] = status_[1];
    std::string screen = GetText(kScreenRow);
    SetText(screen, kFileRow);
    enabled_[0] = enabled_[1];
  }
  return WriteIniKey(section, name_, FileText());
}

}  // namespace orn
