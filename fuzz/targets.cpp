// Fuzz target bodies over the decoder, the ini reader and the frame reader.
#include "targets.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/text_output.h"
#include "eeprom/burn_record.h"
#include "eeprom/eeprom_image.h"
#include "platform/profile.h"
#include "platform/text_encoding.h"
#include "platform/unix_socket_device.h"
#include "session/session.h"

namespace orn::fuzz {

namespace {

constexpr size_t kNamesRead = 8;

// A broken promise of the code under test: reported as a crash.
void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// One in-memory file for the whole run, rewritten for every input, so the
// reader goes through its real open, fstat and read of a path.
const std::string& MemoryFilePath() {
  static const std::string path = [] {
    const int fd = ::memfd_create("orn-fuzz-profile", MFD_CLOEXEC);
    Require(fd >= 0);
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

void PutMemoryFile(const uint8_t* data, size_t size) {
  const std::string& path = MemoryFilePath();
  const int fd = std::atoi(path.c_str() + std::strlen("/proc/self/fd/"));
  Require(::ftruncate(fd, 0) == 0);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    Require(n > 0);
    done += static_cast<size_t>(n);
  }
}

// The names of a null-separated list that ends in two nulls.
std::vector<std::string> Names(const char* list, uint32_t length) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < length;) {
    const std::string name(list + i);
    if (name.empty()) {
      break;
    }
    names.push_back(name);
    i += static_cast<uint32_t>(name.size()) + 1;
  }
  return names;
}

}  // namespace

int FuzzImageDecoder(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  static constexpr std::array<int32_t, 6> kCodes = {kDevice6200, kDevice6200A, kDevice6221,
                                                    kDevice6224, kDevice6250,  kDevice6450};
  static constexpr std::array<int32_t, 3> kSizes = {128, 256, 512};
  ResetSession();
  SetSessionDevice(kCodes[data[0] % kCodes.size()]);
  SetEepromSize(kSizes[(data[0] / kCodes.size()) % kSizes.size()]);
  {
    EepromImage image;
    image.ResetImage();
    const size_t length = std::min(size - 1, kImageSize);
    std::copy(data + 1, data + 1 + length, image.Bytes().begin());
    image.DecodeEthernet();
    image.DecodeHubBlock();
    std::string report;
    image.CheckStringLengths(report);
    std::vector<std::string> lines = BurnRecordLines(image.ethernet);
    Require(!lines.empty());
    // Every string must leave as JSON and as terminal text.
    for (const std::string& text : image.ethernet.strings) {
      Require(platform::IsValidUtf8(text));
      const std::string json = nlohmann::json(text).dump();
      Require(!json.empty());
      const std::string shown = cli::EscapeControls(text);
      size_t at = 0;
      while (at < shown.size()) {
        const std::optional<char32_t> c = platform::NextCodePoint(shown, at);
        Require(c && *c >= 0x20 && *c != 0x7F && !(*c >= 0x80 && *c < 0xA0));
      }
    }
  }
  ResetSession();
  return 0;
}

int FuzzProfileReader(const uint8_t* data, size_t size) {
  PutMemoryFile(data, size);
  const std::string& path = MemoryFilePath();
  std::vector<char> big(size * 2 + 64);
  const auto bigSize = static_cast<uint32_t>(big.size());
  const uint32_t sections =
      platform::GetPrivateProfileString(nullptr, nullptr, "", big.data(), bigSize, path);
  Require(sections < bigSize);
  // Each read parses the whole file again: a few sections and keys of each
  // cover the lookups without making a run quadratic in the input.
  std::vector<std::string> sectionNames = Names(big.data(), sections);
  sectionNames.resize(std::min<size_t>(sectionNames.size(), kNamesRead));
  for (const std::string& section : sectionNames) {
    std::vector<char> keys(bigSize);
    const uint32_t keyLength =
        platform::GetPrivateProfileString(section.c_str(), nullptr, "", keys.data(), bigSize, path);
    Require(keyLength < bigSize);
    std::vector<std::string> keyNames = Names(keys.data(), keyLength);
    keyNames.resize(std::min<size_t>(keyNames.size(), kNamesRead));
    for (const std::string& key : keyNames) {
      for (uint32_t bufferSize : {1u, 2u, 7u, 256u}) {
        std::vector<char> value(bufferSize, '\xCC');
        const uint32_t n = platform::GetPrivateProfileString(section.c_str(), key.c_str(), "d",
                                                             value.data(), bufferSize, path);
        Require(n < bufferSize && value[n] == '\0');
      }
      (void)platform::FindProfileValue(section, key, path);
    }
  }
  // A listing cut by a small buffer stays inside it and still ends in a null.
  char small[5];
  const uint32_t cut =
      platform::GetPrivateProfileString(nullptr, nullptr, "", small, sizeof small, path);
  Require(cut < sizeof small && small[cut] == '\0');
  return 0;
}

int FuzzFrameReader(const uint8_t* data, size_t size) {
  std::vector<uint8_t> stream(data, data + size);
  uint8_t kind = 0;
  std::vector<uint8_t> payload;
  size_t taken = 0;
  for (;;) {
    const size_t before = stream.size();
    const platform::wire::Take take = platform::wire::TakeFrame(stream, kind, payload);
    if (take != platform::wire::Take::kFrame) {
      Require(take == platform::wire::Take::kMalformed || stream.size() == before);
      break;
    }
    Require(stream.size() < before);
    const size_t frameLength = before - stream.size();
    std::vector<uint8_t> again;
    platform::wire::AppendFrame(again, kind, payload.data(), payload.size());
    Require(again.size() == frameLength);
    Require(std::equal(again.begin(), again.end(), data + taken));
    taken += frameLength;
  }
  return 0;
}

}  // namespace orn::fuzz
