// A prompter for tests that records the text of every message box and
// answers OK; save dialogs are cancelled.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/prompter.h"

namespace orn::testing {

class RecordingPrompter final : public platform::Prompter {
 public:
  platform::Answer MessageBox(const std::string& text, const std::string&, platform::Buttons,
                              platform::Icon) override {
    boxes.push_back(text);
    return platform::Answer::kOk;
  }
  std::optional<std::string> SaveFile(const platform::SaveFileRequest&) override {
    return std::nullopt;
  }
  std::vector<std::string> boxes;
};

}  // namespace orn::testing
