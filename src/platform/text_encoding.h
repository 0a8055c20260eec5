// Text encodings at the edges of the program: the program keeps every text in
// UTF-8, files written elsewhere may be Latin-1, and USB string descriptors
// hold 16-bit characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orn::platform {

enum class TextEncoding { kUtf8, kLatin1 };

// True when every byte sequence of text is well-formed UTF-8 (no overlong
// forms, no surrogates, nothing above U+10FFFF). Plain ASCII is UTF-8.
bool IsValidUtf8(std::string_view text);

// UTF-8 when the bytes are valid UTF-8, else Latin-1: a file saved by a
// Linux editor reads as it was typed, one written on another system keeps
// one character a byte.
TextEncoding DetectEncoding(std::string_view bytes);

// Every byte becomes the code point of the same number.
std::string Latin1ToUtf8(std::string_view text);
// Back to one byte a character; nothing when a character is above U+00FF or
// the text is not valid UTF-8.
std::optional<std::string> Utf8ToLatin1(std::string_view text);

// Reads the code point at text[at] and advances at past it. A byte that
// begins no well-formed sequence is taken alone and gives nothing.
std::optional<char32_t> NextCodePoint(std::string_view text, size_t& at);
void AppendUtf8(std::string& out, char32_t codePoint);

// Characters, not bytes: each well-formed sequence counts one, each stray
// byte one.
size_t CharacterCount(std::string_view text);
// The first `characters` characters, never cutting a character in two.
std::string_view CharacterPrefix(std::string_view text, size_t characters);
// The byte offset of the character with index `character` (the text's size
// when there are fewer), and the character index of a byte offset.
size_t ByteOffsetOfCharacter(std::string_view text, size_t character);
size_t CharacterIndexOfByte(std::string_view text, size_t byteOffset);

// The first character a 16-bit string descriptor cannot hold (above U+FFFF,
// or a byte that is not UTF-8), as the text shows it; nothing when all fit.
std::optional<std::string> FirstCharacterBeyond16Bits(std::string_view text);

}  // namespace orn::platform
