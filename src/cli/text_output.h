// How device text leaves the command line: as UTF-8 in JSON and with its
// control characters made visible on the terminal.
#pragma once

#include <string>
#include <string_view>

namespace orn::cli {

// Device strings are 8-bit text, one byte one character: every byte becomes
// the code point of the same number, so any string is valid UTF-8 afterwards.
std::string Latin1ToUtf8(std::string_view text);

// The text with every control character (0x00-0x1F, 0x7F, 0x80-0x9F) shown as
// "\xNN" and a backslash shown as "\\", so a string read from an image can
// neither move the cursor nor retitle or clear the terminal, and the escaped
// form cannot be mistaken for the text itself. Other bytes are kept.
std::string EscapeControls(std::string_view text);

}  // namespace orn::cli
