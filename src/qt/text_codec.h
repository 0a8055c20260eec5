// The model's texts as widgets show them: UTF-8, as the program keeps all
// text and as Linux names files, and the "\r\n" line ends of multi-line
// texts as "\n", with positions (model bytes, shown UTF-16 units) mapped
// both ways.
#pragma once

#include <string>

#include <QString>

namespace orn::qt {

QString ToQt(const std::string& text);
std::string FromQt(const QString& text);

// With `multiline` the model's "\r\n" shows as "\n" and comes back as it was.
QString ToDisplay(const std::string& text, bool multiline);
std::string FromDisplay(const QString& shown, bool multiline);
// A label as assistive technology reads it: mnemonic marks ("&") taken out
// ("&&" is one "&"), line breaks and runs of blanks made one blank, blanks
// at either end and a trailing colon dropped.
QString AccessibleText(const std::string& label);

// A model position (a byte offset) in the shown text, and back.
int DisplayPos(const std::string& text, int pos, bool multiline);
int ModelPos(const std::string& text, int shownPos, bool multiline);

}  // namespace orn::qt
