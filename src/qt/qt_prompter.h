// The desktop's questions and services: real message boxes, the save-file
// dialog, and opening a file with the desktop's handler for its type.
#pragma once

#include <optional>
#include <string>

#include "platform/prompter.h"
#include "ui/prompts.h"

class QWidget;

namespace orn::qt {

// Boxes and dialogs are modal to the window the question comes from (the
// innermost modal run, else the active window), so windows no modal run
// belongs to stay usable.
// The program's name as it calls itself: the title of its message boxes.
inline constexpr const char* kProgramDisplayName = "ORN62xx Utility";

class QtPrompter final : public platform::Prompter {
 public:
  // OK, OK/Cancel, Yes/No and Yes/No/Cancel. A box that goes away without a
  // button (its owner ended) answers with the choice that changes nothing.
  platform::Answer MessageBox(const std::string& text, const std::string& caption,
                              platform::Buttons buttons, platform::Icon icon) override;
  std::optional<std::string> SaveFile(const platform::SaveFileRequest& request) override;
};

// The file's local URL to the desktop's handler; never through a shell, and
// a file name can never read as an option.
class QtFileOpener final : public ui::FileOpener {
 public:
  bool Open(const std::string& path) override;
};

// The window a question belongs to, or null.
QWidget* QuestionOwner();

// A save dialog's name filter from a filter text's description and pattern
// ("All Files (*.*)", "*.*" gives "All Files (*)"); for tests.
std::string NameFilter(const std::string& description, const std::string& patterns);

}  // namespace orn::qt
