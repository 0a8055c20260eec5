// The model's texts as widgets show them: bytes as Latin-1 characters, and
// the "\r\n" line ends of multi-line texts as "\n", with positions mapped
// both ways.
#pragma once

#include <string>

#include <QString>

namespace orn::qt {

// One byte, one character: nothing a file held changes by being shown, and
// positions stay byte positions.
QString ToQt(const std::string& text);
std::string FromQt(const QString& text);

// With `multiline` the model's "\r\n" shows as "\n" and comes back as it was.
QString ToDisplay(const std::string& text, bool multiline);
std::string FromDisplay(const QString& shown, bool multiline);
// A model position in the shown text, and back.
int DisplayPos(const std::string& text, int pos, bool multiline);
int ModelPos(const std::string& text, int shownPos, bool multiline);

}  // namespace orn::qt
