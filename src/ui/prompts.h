// The user's questions and the desktop services the pages use: message
// boxes and the save-file dialog through platform::Prompter, and opening a
// file in the desktop's viewer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/prompter.h"

namespace orn::ui {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

// A message box through the process-wide prompter.
Answer MessageBox(const std::string& text, Buttons buttons = Buttons::kOk, Icon icon = Icon::kNone,
                  const std::string& caption = {});

// Splits a filter text "Binary Files (*.bin)|*.bin|All Files (*.*)|*.*||"
// into (description, patterns) pairs. An odd trailing part is dropped.
std::vector<std::pair<std::string, std::string>> ParseFileFilter(const std::string& filter);

// The save-file dialog: the chosen path, or an empty text when cancelled.
// `defaultExtension` is without the dot; no overwrite question is asked for.
std::string SaveFileDialog(const std::string& defaultExtension, const std::string& initialName,
                           const std::string& filter, const std::string& title = {});

// What the pages say when a file they show (View Ini File, History Log)
// could not be shown at all; %s is the file's path.
inline constexpr const char* kFileNotShownFormat =
    "The file %s could not be shown: no program to show it could be started, and it cannot be "
    "read.";

// Opens a file in the desktop's handler for its type. The callers do not
// check the result; it says whether the handler could be started.
class FileOpener {
 public:
  virtual ~FileOpener() = default;
  virtual bool Open(const std::string& path) = 0;
};

// Starts `xdg-open` (or another program) with the path as its one argument,
// through fork and exec, never a shell. A relative path is made absolute
// first, so no file name can read as an option.
class XdgOpener final : public FileOpener {
 public:
  // With waitForExit the call returns when the program has finished (tests);
  // otherwise it is left running on its own and never becomes a zombie.
  explicit XdgOpener(std::string program = "xdg-open", bool waitForExit = false);
  bool Open(const std::string& path) override;

 private:
  std::string program_;
  bool wait_;
};

// Records the paths asked for; tests install it.
class RecordingOpener final : public FileOpener {
 public:
  bool Open(const std::string& path) override {
    opened_.push_back(path);
    return true;
  }
  const std::vector<std::string>& Opened() const { return opened_; }

 private:
  std::vector<std::string> opened_;
};

// The process-wide opener: an XdgOpener until another is installed (null
// restores it). The caller keeps it alive.
FileOpener& GetFileOpener();
void SetFileOpener(FileOpener* opener);

}  // namespace orn::ui
