// The scripted prompter of the tests.
#include "ui/scripted_prompter.h"

#include <cstdio>
#include <cstdlib>

namespace orn::ui {

namespace {

using platform::Answer;
using platform::Buttons;

// Stands in for the user: message boxes and save dialogs take their replies from two first-in,
// first-out queues that chained calls fill beforehand. A request is recorded before its reply is
// looked up, so one that fails still shows in the history. MessageBox takes the front entry, runs
// its action, compares its text and checks the reply against the box's buttons; anything
// unscripted or mismatched goes to Fail.
bool Offers(Buttons buttons, Answer answer) {
  switch (buttons) {
    case Buttons::kOk:
      return answer == Answer::kOk;
    case Buttons::kOkCancel:
      return answer == Answer::kOk || answer == Answer::kCancel;
    case Buttons::kYesNo:
    case Buttons::kYesNoDefaultNo:
      return answer == Answer::kYes || answer == Answer::kNo;
    case Buttons::kYesNoCancel:
      return answer == Answer::kYes || answer == Answer::kNo || answer == Answer::kCancel;
  }
  return false;
}

const char* AnswerName(Answer answer) {
  switch (answer) {
    case Answer::kOk:
      return "OK";
    case Answer::kCancel:
      return "Cancel";
    case Answer::kYes:
      return "Yes";
    case Answer::kNo:
      return "No";
  }
  return "?";
}

}  // namespace

ScriptedPrompter::ScriptedPrompter() = default;

ScriptedPrompter& ScriptedPrompter::Answer(platform::Answer answer) {
  answers_.push_back(Entry{answer, std::nullopt, {}});
  return *this;
}

ScriptedPrompter& ScriptedPrompter::Expect(const std::string& text, platform::Answer answer) {
  answers_.push_back(Entry{answer, text, {}});
  return *this;
}

// Attaches to the entry queued last, so it must follow its Answer or Expect directly; a second
// call replaces the first action.
ScriptedPrompter& ScriptedPrompter::WhileShown(std::function<void()> act) {
  if (answers_.empty()) {
    Fail("WhileShown without an answer to attach it to");
  } else {
    answers_.back().whileShown = std::move(act);
  }
  return *this;
}

ScriptedPrompter& ScriptedPrompter::AnswerSave(std::optional<std::string> path) {
  saveAnswers_.push_back(std::move(path));
  return *this;
}

platform::Answer ScriptedPrompter::MessageBox(const std::string& text, const std::string& caption,
                                              platform::Buttons buttons, platform::Icon icon) {
  asked_.push_back(Question{text, caption, buttons, icon});
  bool okOnly = buttons == Buttons::kOk;
  // An OK at the front of the script is still used up, even in automatic mode. With kYes at the
  // front, an OK-only box returns kOk here and kYes stays for the next question.
  if (okOnly && autoOk_ && (answers_.empty() || answers_.front().answer != Answer::kOk)) {
    return Answer::kOk;
  }
  if (answers_.empty()) {
    Fail("unscripted message box: \"" + text + "\"");
    return platform::SafeAnswer(buttons);
  }
  // Copied and removed before the action runs: the action may open another box, which must take
  // the entry after this one.
  Entry entry = answers_.front();
  answers_.pop_front();
  if (entry.whileShown) {
    entry.whileShown();
  }
  // When the failure handler returns, a wrong text does not change the reply; the scripted answer
  // is still given if the buttons offer it.
  if (entry.text && *entry.text != text) {
    Fail("message box: expected \"" + *entry.text + "\", asked \"" + text + "\"");
  }
  if (!Offers(buttons, entry.answer)) {
    Fail(std::string("message box does not offer ") + AnswerName(entry.answer) + ": \"" + text +
         "\"");
    return platform::SafeAnswer(buttons);
  }
  return entry.answer;
}

std::optional<std::string> ScriptedPrompter::SaveFile(const platform::SaveFileRequest& request) {
  saves_.push_back(request);
  if (saveAnswers_.empty()) {
    Fail("unscripted save dialog");
    return std::nullopt;
  }
  auto answer = saveAnswers_.front();
  saveAnswers_.pop_front();
  return answer;
}

std::vector<std::string> ScriptedPrompter::AskedTexts() const {
  std::vector<std::string> texts;
  texts.reserve(asked_.size());
  for (const Question& question : asked_) {
    texts.push_back(question.text);
  }
  return texts;
}

// The automatic OK setting and the failure handler stay as they were.
void ScriptedPrompter::Clear() {
  answers_.clear();
  saveAnswers_.clear();
  asked_.clear();
  saves_.clear();
}

// With a handler that returns, the caller goes on to its fallback reply; without one this never
// returns.
void ScriptedPrompter::Fail(const std::string& what) {
  if (failure_) {
    failure_(what);
    return;
  }
  std::fprintf(stderr, "prompter: %s\n", what.c_str());
  std::abort();
}

}  // namespace orn::ui
