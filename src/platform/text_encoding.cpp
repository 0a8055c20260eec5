// UTF-8 checks and conversions, without the locale: the bytes decide.
#include "platform/text_encoding.h"

namespace orn::platform {

// Decodes and writes UTF-8 one code point at a time; NextCodePoint is the step that the validity
// check, the conversion to Latin-1 and the character counting all repeat. It needs at <
// text.size(), which each loop here tests first. It moves at forward even when it returns nothing,
// so these loops end on malformed text too.
std::optional<char32_t> NextCodePoint(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  size_t length = 0;
  char32_t value = 0;
  char32_t lowest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    lowest = 0x10000;
  } else {
    // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot lead. Skipping just one
    // byte lets the next call find a good sequence right behind it.
    ++at;
    return std::nullopt;
  }
  if (at + length > text.size()) {
    ++at;
    return std::nullopt;
  }
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return std::nullopt;
    }
    // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and (3 << 6) | 0x29 gives
    // 0xE9.
    value = (value << 6) | (next & 0x3F);
  }
  // The range can be judged only once all bits are in: C0 80 has the right shape but gives 0,
  // below the 0x80 that two bytes must reach.
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++at;
    return std::nullopt;
  }
  at += length;
  return value;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    if (!NextCodePoint(text, at)) {
      return false;
    }
  }
  return true;
}

TextEncoding DetectEncoding(std::string_view bytes) {
  return IsValidUtf8(bytes) ? TextEncoding::kUtf8 : TextEncoding::kLatin1;
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    // Without the cast, a byte such as 0xE9 would be negative where char is signed and turn into a
    // huge code point.
    AppendUtf8(out, static_cast<unsigned char>(c));
  }
  return out;
}

std::optional<std::string> Utf8ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    std::optional<char32_t> c = NextCodePoint(text, at);
    if (!c || *c > 0xFF) {
      return std::nullopt;
    }
    out.push_back(static_cast<char>(*c));
  }
  return out;
}

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  size_t at = 0;
  while (at < text.size()) {
    NextCodePoint(text, at);
    ++count;
  }
  return count;
}

size_t ByteOffsetOfCharacter(std::string_view text, size_t character) {
  size_t at = 0;
  for (size_t i = 0; i < character && at < text.size(); ++i) {
    NextCodePoint(text, at);
  }
  return at;
}

size_t CharacterIndexOfByte(std::string_view text, size_t byteOffset) {
  size_t count = 0;
  size_t at = 0;
  // An offset inside a character counts that character as passed: in a text that starts with C3
  // A9, offsets 1 and 2 both give 1.
  while (at < text.size() && at < byteOffset) {
    NextCodePoint(text, at);
    ++count;
  }
  return count;
}

std::string_view CharacterPrefix(std::string_view text, size_t characters) {
  return text.substr(0, ByteOffsetOfCharacter(text, characters));
}

std::optional<std::string> FirstCharacterBeyond16Bits(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = at;
    std::optional<char32_t> c = NextCodePoint(text, at);
    if (!c || *c > 0xFFFF) {
      // at already stands past the character, so start to at covers its whole sequence, or the
      // single stray byte.
      return std::string(text.substr(start, at - start));
    }
  }
  return std::nullopt;
}

}  // namespace orn::platform
