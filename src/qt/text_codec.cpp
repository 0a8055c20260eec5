// UTF-8 model texts to Qt's strings and back, and line ends between the model and
// the widgets.
#include "qt/text_codec.h"

#include <optional>

#include <QByteArray>

#include "platform/text_encoding.h"

namespace orn::qt {

namespace {

// A '\r' at the very end, or one with no '\n' after it, is no pair and counts as a character of
// its own. `i` must lie inside the text.
bool IsPair(const std::string& text, size_t i) {
  return text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
}

}  // namespace

QString ToQt(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) {
  QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString ToDisplay(const std::string& text, bool multiline) {
  QString shown = ToQt(text);
  if (multiline) {
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  }
  return shown;
}

std::string FromDisplay(const QString& shown, bool multiline) {
  std::string text = FromQt(shown);
  if (!multiline) {
    return text;
  }
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      result += '\r';
    }
    result += c;
  }
  return result;
}

QString AccessibleText(const std::string& label) {
  QString text = ToQt(label);
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  out = out.simplified();
  while (out.endsWith(QLatin1Char(':'))) {
    out.chop(1);
    out = out.trimmed();
  }
  return out;
}

namespace {

// Steps over the model character at i; returns how many UTF-16 units it
// shows as (0 for the "\r" of a "\r\n" pair in a multi-line text).
int StepShown(const std::string& text, size_t& i, bool multiline) {
  if (multiline && IsPair(text, i)) {
    ++i;
    return 0;
  }
  std::optional<char32_t> c = platform::NextCodePoint(text, i);
  return c && *c > 0xFFFF ? 2 : 1;
}

}  // namespace

int DisplayPos(const std::string& text, int pos, bool multiline) {
  int shown = 0;
  size_t i = 0;
  while (i < text.size() && static_cast<int>(i) < pos) {
    shown += StepShown(text, i, multiline);
  }
  return shown;
}

int ModelPos(const std::string& text, int shownPos, bool multiline) {
  size_t i = 0;
  int shown = 0;
  while (i < text.size() && shown < shownPos) {
    shown += StepShown(text, i, multiline);
  }
  return static_cast<int>(i);
}

}  // namespace orn::qt
