// Where test operations write their lines: a page's message list, its status
// line and the activity log, as the caller's flags say; and a writer that
// records them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orn {

// The lines a page's message list keeps on screen, at least: some hundreds
// of burns to scroll back through (a burn writes a few dozen at most). The
// activity log and the history log keep every line. More would cost every
// new line time: the list widget lays out all its rows for each one.
inline constexpr int kMessageListLines = 10000;

class MessageWriter {
 public:
  virtual ~MessageWriter() = default;
  // The base writes nowhere: a page without a list of its own keeps it.
  virtual void Write(std::string_view text, bool toList, bool toStatus, bool toLog) {
    (void)text, (void)toList, (void)toStatus, (void)toLog;
  }
};

// The two routings the tests use: a result line goes to the message list and
// the log; a driver failure detail goes to the log alone.
inline void ToListAndLog(MessageWriter& writer, std::string_view text) {
  writer.Write(text, true, false, true);
}
inline void ToLog(MessageWriter& writer, std::string_view text) {
  writer.Write(text, false, false, true);
}

// Keeps every line with its targets, for tests and for callers that show the
// lines later.
class RecordingWriter : public MessageWriter {
 public:
  struct Line {
    std::string text;
    bool toList = false;
    bool toStatus = false;
    bool toLog = false;
    bool operator==(const Line&) const = default;
  };

  void Write(std::string_view text, bool toList, bool toStatus, bool toLog) override {
    lines.push_back(Line{std::string(text), toList, toStatus, toLog});
  }
  // The texts alone, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Line& line : lines) {
      texts.push_back(line.text);
    }
    return texts;
  }

  std::vector<Line> lines;
};

}  // namespace orn
