// orn62xx map and diff: an image shown as bytes with the region of each byte,
// and two images (files, the attached EEPROM or the configuration's image)
// compared setting by setting.
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/commands.h"
#include "cli/map_output.h"
#include "cli/page_host.h"
#include "eeprom/byte_map.h"
#include "eeprom/eeprom_image.h"
#include "ethernet/contents_parent_dlg.h"
#include "fields/ini_file.h"
#include "platform/files.h"
#include "session/session.h"

namespace orn::cli {

namespace {

// The most bytes a map reads from a file: more than any EEPROM, so that an
// oversized file is still shown (and reported) rather than refused.
constexpr size_t kMaxMappedFile = 4096;

bool ReadAnyImageFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::string contents;
  switch (platform::ReadRegularFile(path, contents, kMaxMappedFile)) {
    case platform::FileRead::kRead:
      bytes.assign(contents.begin(), contents.end());
      return true;
    case platform::FileRead::kNotRegular:
      std::fprintf(stderr, "Cannot read \"%s\": not a regular file.\n", path.c_str());
      return false;
    case platform::FileRead::kTooLarge:
      std::fprintf(stderr, "\"%s\" is larger than %zu bytes: not an EEPROM image.\n", path.c_str(),
                   kMaxMappedFile);
      return false;
    case platform::FileRead::kMissing:
    case platform::FileRead::kFailed:
      break;
  }
  std::fprintf(stderr, "Cannot read \"%s\": not a readable file.\n", path.c_str());
  return false;
}

bool UseColour(bool noColour) {
  if (noColour || ::isatty(STDOUT_FILENO) == 0) {
    return false;
  }
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string(term) != "dumb" && std::getenv("NO_COLOR") == nullptr;
}

struct MapOptions {
  std::string path;
  bool noColour = false;
};

int RunMap(Context& context, const MapOptions& options) {
  const int32_t code = ParseDeviceCode(context.Options().device);
  if (code == 0) {
    std::fprintf(stderr, "map needs --device: the image's layout depends on the device type.\n");
    return kExitUsage;
  }
  std::vector<uint8_t> bytes;
  if (!ReadAnyImageFile(options.path, bytes)) {
    return kExitFailed;
  }
  const size_t eepromSize = context.Options().eepromSize > 0
                                ? static_cast<size_t>(context.Options().eepromSize)
                                : bytes.size();
  const ByteMap map = MapImage(code, eepromSize, bytes);
  if (context.Json()) {
    Context::PrintJson(MapJson(map));
  } else {
    std::fputs(MapText(map, bytes, UseColour(options.noColour)).c_str(), stdout);
  }
  return kExitOk;
}

// Where one side of a comparison comes from.
enum class Source { kFile, kDevice, kConfig };

Source SourceOf(const std::string& word) {
  if (word == "device") {
    return Source::kDevice;
  }
  if (word == "config") {
    return Source::kConfig;
  }
  return Source::kFile;
}

struct DiffOptions {
  std::string a;
  std::string b;
};

// The attached EEPROM, read once, and the configuration's image, built once,
// as the two words of a comparison ask for them.
class Sides {
 public:
  explicit Sides(Context& context) : context_(context) {}

  // Fixes the session from the device or from --device; an exit code.
  int Prepare(bool needDevice, bool needConfig) {
    if (needDevice) {
      return context_.FixSession();
    }
    const int32_t code = ParseDeviceCode(context_.Options().device);
    if (code == 0) {
      std::fprintf(stderr,
                   "diff needs --device (or the word device): the images' layout depends on the "
                   "device type.\n");
      return kExitUsage;
    }
    SetSessionDevice(code);
    if (needConfig || context_.Options().eepromSize > 0) {
      SetEepromSize(context_.Options().eepromSize > 0 ? context_.Options().eepromSize : 256);
    }
    return kExitOk;
  }

  bool Get(const std::string& word, std::vector<uint8_t>& bytes) {
    switch (SourceOf(word)) {
      case Source::kDevice:
        if (!device_) {
          device_ = std::make_unique<EepromImage>();
          if (!device_->ReadE2p()) {
            std::fprintf(stderr, "Reading the EEPROM failed.\n");
            return false;
          }
        }
        bytes.assign(device_->Bytes().begin(), device_->Bytes().begin() + EepromSize());
        return true;
      case Source::kConfig:
        if (!config_ && !BuildConfig()) {
          return false;
        }
        bytes.assign(config_->Bytes().begin(), config_->Bytes().begin() + EepromSize());
        return true;
      case Source::kFile:
        if (!ReadAnyImageFile(word, bytes)) {
          return false;
        }
        if (EepromSize() <= 0 || context_.Options().eepromSize <= 0) {
          SetEepromSize(static_cast<int32_t>(bytes.size()));
        }
        return true;
    }
    return false;
  }

 private:
  bool BuildConfig() {
    PromptAnswers answers;
    answers.quiet = true;
    host_ = std::make_unique<PageHost>(context_, answers);
    if (host_->Open() != kExitOk || !host_->Contents().ContentsValid()) {
      std::fprintf(stderr, "The configuration file \"%s\" has errors; run check to see them.\n",
                   IniFilePath().c_str());
      return false;
    }
    config_ = std::make_unique<EepromImage>();
    if (!host_->Contents().BuildBinaryImage(*config_)) {
      std::fprintf(stderr, "The configuration's image could not be built; run image to see why.\n");
      return false;
    }
    return true;
  }

  Context& context_;
  std::unique_ptr<PageHost> host_;
  std::unique_ptr<EepromImage> device_;
  std::unique_ptr<EepromImage> config_;
};

int RunDiff(Context& context, const DiffOptions& options) {
  const bool needDevice =
      SourceOf(options.a) == Source::kDevice || SourceOf(options.b) == Source::kDevice;
  const bool needConfig =
      SourceOf(options.a) == Source::kConfig || SourceOf(options.b) == Source::kConfig;
  Sides sides(context);
  if (int prepared = sides.Prepare(needDevice, needConfig); prepared != kExitOk) {
    return context.Finish(prepared);
  }
  std::vector<uint8_t> a;
  std::vector<uint8_t> b;
  if (!sides.Get(options.a, a) || !sides.Get(options.b, b)) {
    return context.Finish(kExitFailed);
  }
  const ImageDifferences differences =
      CompareImages(DeviceCode(), static_cast<size_t>(EepromSize()), a, b);
  if (context.Json()) {
    Context::PrintJson(DifferencesJson(differences));
  } else {
    std::fputs(DifferencesText(differences).c_str(), stdout);
  }
  return context.Finish(differences.Same() ? kExitOk : kExitFailed);
}

}  // namespace

Command MapCommand() {
  return {"map", "Show a binary image as bytes with the setting each byte holds (needs --device)",
          [](CLI::App& sub) {
            auto options = std::make_shared<MapOptions>();
            sub.add_option("FILE", options->path, "The image file")->required();
            sub.add_flag("--no-color", options->noColour,
                         "A marker column instead of colours (also when piped)");
            return [options](Context& context) { return RunMap(context, *options); };
          }};
}

Command DiffCommand() {
  return {"diff",
          "Compare two images setting by setting: files, the attached EEPROM (device) or the "
          "configuration's image (config); exit 0 same, 1 different",
          [](CLI::App& sub) {
            auto options = std::make_shared<DiffOptions>();
            sub.add_option("A", options->a, "An image file, device or config")->required();
            sub.add_option("B", options->b, "An image file, device or config")->required();
            return [options](Context& context) { return RunDiff(context, *options); };
          }};
}

}  // namespace orn::cli
