// How device text leaves the command line: UTF-8 on the terminal and in
// JSON, with its control characters made visible on the terminal.
#pragma once

#include <string>
#include <string_view>

namespace orn::cli {

// The text (UTF-8, as the program keeps all text) with every control
// character (U+0000-U+001F, U+007F, U+0080-U+009F) shown as "\xNN", every
// byte that is not UTF-8 as "\xNN" too, and a backslash shown as "\\", so a
// string read from an image can neither move the cursor nor retitle or clear
// the terminal, and the escaped form cannot be mistaken for the text itself.
// Every other character is kept as it is.
std::string EscapeControls(std::string_view text);

// Text for JSON, which must be UTF-8: the program's texts are, and anything
// else (bytes taken from a file as they are) is read as Latin-1.
std::string JsonText(std::string_view text);

}  // namespace orn::cli
