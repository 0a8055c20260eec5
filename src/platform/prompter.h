// Questions to the user: message boxes and the save-file dialog. The desktop
// program shows real ones; tests script the answers; the command-line front end
// prints the text and answers as its options say.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orn::platform {

// kYesNoDefaultNo: Yes and No with No the default, for a question whose Yes
// loses or overwrites data.
enum class Buttons { kOk, kOkCancel, kYesNo, kYesNoCancel, kYesNoDefaultNo };
enum class Icon { kNone, kInformation, kWarning, kError, kQuestion };
// Fixed numbers, so code that stores an answer can compare it later.
enum class Answer { kOk = 1, kCancel = 2, kYes = 6, kNo = 7 };

struct SaveFileRequest {
  std::string title;
  std::string initialName;
  std::string defaultExtension;                              // without the dot, e.g. "bin"
  std::vector<std::pair<std::string, std::string>> filters;  // {"Binary Files (*.bin)", "*.bin"}
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual Answer MessageBox(const std::string& text, const std::string& caption, Buttons buttons,
                            Icon icon) = 0;
  // The chosen path, or nothing when the user cancelled.
  virtual std::optional<std::string> SaveFile(const SaveFileRequest& request) = 0;
};

// The process-wide prompter. Until a front end installs one, message boxes are
// written to standard error and answered with the choice that changes nothing
// (OK for a plain box, else Cancel or No), and save dialogs are cancelled. The caller keeps it
// alive.
Prompter& GetPrompter();
void SetPrompter(Prompter* prompter);

// The answer that changes nothing: OK for a plain box, else No or Cancel.
// Used wherever a question cannot be put to a person.
Answer SafeAnswer(Buttons buttons);

// Shows a box with only an OK button; the common case.
inline void ShowMessage(const std::string& text, const std::string& caption = {},
                        Icon icon = Icon::kNone) {
  GetPrompter().MessageBox(text, caption, Buttons::kOk, icon);
}

}  // namespace orn::platform
