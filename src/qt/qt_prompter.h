// The desktop's questions and services: real message boxes, the save-file
// dialog, and opening a file with the desktop's handler for its type.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QString>
#include <QUrl>
#include <QWidget>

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
// Without a program for the file's type, the file is shown in a window of
// its own: read-only, scrollable, in a fixed-pitch font, its path in the
// title; false only when it cannot be read either.
class QtFileOpener final : public ui::FileOpener {
 public:
  bool Open(const std::string& path) override;

  // Hands the URL to the desktop; QDesktopServices::openUrl unless a test
  // says otherwise.
  std::function<bool(const QUrl&)> launch;
};

// The window that shows a file's text when no program can: null when the
// file cannot be read.
QWidget* ShowFileInViewer(const QString& path);

// The window a question belongs to, or null.
QWidget* QuestionOwner();

// A save dialog's name filter from a filter text's description and pattern
// ("All Files (*.*)", "*.*" gives "All Files (*)"); for tests.
std::string NameFilter(const std::string& description, const std::string& patterns);

}  // namespace orn::qt
