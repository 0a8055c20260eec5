// Whole files for tests: read into a string and written from one, as bytes,
// and one key's line of a configuration text changed.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace orn::testing {

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file made or replaced with exactly these bytes; false when they could
// not all be written.
inline bool WriteFile(const std::filesystem::path& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  out.close();
  return !out.fail();
}

// The first line of a configuration text that starts with "key=" given
// this value (the rest of the line replaced, its line end kept); false when
// no line has the key.
inline bool SetKeyLine(std::string& text, std::string_view key, std::string_view value) {
  const std::string prefix = std::string(key) + "=";
  size_t at = text.compare(0, prefix.size(), prefix) == 0 ? 0 : text.find("\n" + prefix);
  if (at == std::string::npos) {
    return false;
  }
  if (text[at] == '\n') {
    ++at;
  }
  const size_t end = text.find_first_of("\r\n", at);
  text.replace(at, end == std::string::npos ? std::string::npos : end - at,
               prefix + std::string(value));
  return true;
}

// The same in a file, written back whole; false when the key is missing or
// the file could not be written.
inline bool SetKeyInFile(const std::filesystem::path& path, std::string_view key,
                         std::string_view value) {
  std::string text = ReadFile(path);
  return SetKeyLine(text, key, value) && WriteFile(path, text);
}

}  // namespace orn::testing
