// Bytes to Latin-1 characters and back, and line ends between the model and
// the widgets.
#include "qt/text_codec.h"

#include <QByteArray>

namespace orn::qt {

namespace {

// A '\r' at the very end, or one with no '\n' after it, is no pair and counts as a character of
// its own. `i` must lie inside the text.
bool IsPair(const std::string& text, size_t i) {
  return text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
}

}  // namespace

QString ToQt(const std::string& text) {
  // The explicit size keeps zero bytes inside the text from ending it early.
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) {
  QByteArray bytes = text.toLatin1();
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

// Counts the characters before `pos`, skipping the '\r' of a pair: in "a\r\nb" position 3 gives 2,
// and 2, inside the pair, gives 1. A position past the end gives the shown length.
int DisplayPos(const std::string& text, int pos, bool multiline) {
  if (!multiline) {
    return pos;
  }
  int shown = 0;
  for (size_t i = 0; i < text.size() && static_cast<int>(i) < pos; ++i) {
    if (!IsPair(text, i)) {
      ++shown;
    }
  }
  return shown;
}

// Steps over a pair whole, so the result never falls inside one: in "a\r\nb" shown position 2
// gives 3.
int ModelPos(const std::string& text, int shownPos, bool multiline) {
  if (!multiline) {
    return shownPos;
  }
  size_t i = 0;
  for (int shown = 0; i < text.size() && shown < shownPos; ++shown) {
    i += IsPair(text, i) ? 2 : 1;
  }
  return static_cast<int>(i);
}

}  // namespace orn::qt
