// The process-wide prompter slot and its fallback, which prints to standard error.
#include "platform/prompter.h"

#include <cstdio>

namespace orn::platform {

namespace {

class StderrPrompter final : public Prompter {
 public:
  Answer MessageBox(const std::string& text, const std::string& caption, Buttons buttons,
                    Icon) override {
    // The separator is printed only with a caption: caption "Save" and text "Done" give "Save:
    // Done", an empty caption gives just "Done".
    std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
    return SafeAnswer(buttons);
  }
  std::optional<std::string> SaveFile(const SaveFileRequest&) override { return std::nullopt; }
};

Prompter* g_prompter = nullptr;

}  // namespace

Answer SafeAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::kOk:
      return Answer::kOk;
    case Buttons::kYesNo:
    case Buttons::kYesNoDefaultNo:
      return Answer::kNo;
    case Buttons::kOkCancel:
    case Buttons::kYesNoCancel:
      break;
  }
  return Answer::kCancel;
}

Prompter& GetPrompter() {
  static StderrPrompter fallback;
  return g_prompter != nullptr ? *g_prompter : fallback;
}

// nullptr brings the fallback back. A reference taken earlier from GetPrompter still names the
// previous prompter.
void SetPrompter(Prompter* prompter) {
  g_prompter = prompter;
}

}  // namespace orn::platform
