// The visible form of control characters on the terminal.
#include "cli/text_output.h"

#include <cstdio>
#include <optional>

#include "platform/text_encoding.h"

namespace orn::cli {

// Prepares device text for output: JsonText converts the whole string from Latin-1 if any part is
// invalid UTF-8, while EscapeControls goes through it one code point at a time.
std::string JsonText(std::string_view text) {
  return platform::IsValidUtf8(text) ? std::string(text) : platform::Latin1ToUtf8(text);
}

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = at;
    const std::optional<char32_t> c = platform::NextCodePoint(text, at);
    const bool control = c && (*c < 0x20 || *c == 0x7F || (*c >= 0x80 && *c < 0xA0));
    if (!c || control) {
      char escaped[8];
      // Escaped code points end at 0x9F, so two digits suffice. An invalid byte is read as
      // unsigned, otherwise 0xFF could print as FFFFFFFF.
      std::snprintf(escaped, sizeof escaped, "\\x%02X",
                    c ? static_cast<unsigned>(*c) : static_cast<unsigned char>(text[start]));
      out += escaped;
    } else if (*c == '\\') {
      out += "\\\\";
    } else {
      out.append(text.substr(start, at - start));
    }
  }
  return out;
}

}  // namespace orn::cli
