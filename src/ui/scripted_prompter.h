// A prompter for tests: answers message boxes and save dialogs from a
// script, records every question, and reports a question nobody scripted.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/prompter.h"

namespace orn::ui {

class ScriptedPrompter final : public platform::Prompter {
 public:
  using FailureHandler = std::function<void(const std::string& what)>;

  struct Question {
    std::string text;
    std::string caption;
    platform::Buttons buttons = platform::Buttons::kOk;
    platform::Icon icon = platform::Icon::kNone;
  };

  ScriptedPrompter();

  // The next message box gets this answer. A box with only OK may also be
  // answered by AnswerOkBoxes; an answer its buttons do not offer fails.
  ScriptedPrompter& Answer(platform::Answer answer);
  // As Answer, and the box's text must equal `text`.
  ScriptedPrompter& Expect(const std::string& text, platform::Answer answer);
  // What the user does while the box of the last Answer or Expect is open,
  // before answering: time passing (`clock.Advance`) is the usual one.
  ScriptedPrompter& WhileShown(std::function<void()> act);
  // Boxes with only an OK button are answered without a script entry.
  void AnswerOkBoxes(bool automatic) { autoOk_ = automatic; }
  // The next save dialog chooses this path (nothing: cancelled).
  ScriptedPrompter& AnswerSave(std::optional<std::string> path);

  platform::Answer MessageBox(const std::string& text, const std::string& caption,
                              platform::Buttons buttons, platform::Icon icon) override;
  std::optional<std::string> SaveFile(const platform::SaveFileRequest& request) override;

  const std::vector<Question>& Asked() const { return asked_; }
  std::vector<std::string> AskedTexts() const;
  const std::vector<platform::SaveFileRequest>& SaveRequests() const { return saves_; }
  // Script entries not used yet.
  size_t Unanswered() const { return answers_.size() + saveAnswers_.size(); }
  void Clear();

  // The default prints on standard error and aborts.
  void SetFailureHandler(FailureHandler handler) { failure_ = std::move(handler); }

 private:
  struct Entry {
    platform::Answer answer;
    std::optional<std::string> text;
    std::function<void()> whileShown;
  };
  void Fail(const std::string& what);
  std::deque<Entry> answers_;
  std::deque<std::optional<std::string>> saveAnswers_;
  std::vector<Question> asked_;
  std::vector<platform::SaveFileRequest> saves_;
  bool autoOk_ = false;
  FailureHandler failure_;
};

}  // namespace orn::ui
