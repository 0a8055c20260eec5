// orn62xx decode, read and erase: an EEPROM image from a file or the attached
// device, shown as the burn record lines.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/text_output.h"
#include "eeprom/burn_record.h"
#include "eeprom/eeprom_image.h"
#include "ethernet/programming_parent_dlg.h"
#include "platform/files.h"
#include "session/models.h"
#include "session/session.h"

namespace orn::cli {

namespace {

// What the programmer page says for an image whose signature byte is not
// 0xA5, one line each; its fields stay empty.
constexpr const char* kSignatureInvalidLines[] = {
    "Signature byte invalid.",
    "This EEPROM may have been erased,",
    "leaving all fields empty.",
};
constexpr uint8_t kValidSignature = 0xA5;
// What the activity log puts before the hub dump.
constexpr const char* kHubFieldsHeading = "*** HUB FIELDS FOLLOW ***";

bool IsEepromSize(uintmax_t size) {
  return size <= static_cast<uintmax_t>(kEepromSizes.back()) &&
         IsModelEepromSize(static_cast<int32_t>(size));
}

// The string names CheckStringLengths appends, one per line, without the
// line breaks it puts before each.
std::vector<std::string> SplitNames(const std::string& report) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find("\r\n", start);
    if (end == std::string::npos) {
      end = report.size();
    }
    if (end > start) {
      names.push_back(report.substr(start, end - start));
    }
    start = end + 2;
  }
  return names;
}

nlohmann::json ValuesJson(const EthernetValues& v, const std::vector<std::string>& badStrings) {
  return {
      {"macAddress", v.macText},
      {"highSpeedInterval", v.highSpeedInterval},
      {"fullSpeedInterval", v.fullSpeedInterval},
      {"manufacturerString", v.manufacturerText()},
      {"productString", v.productText()},
      {"serialNumber", v.serialText()},
      {"configurationString", v.configurationText()},
      {"interfaceString", v.interfaceText()},
      {"busPowered", v.busPowered != 0},
      {"remoteWakeup", v.remoteWakeup != 0},
      {"maxPower", v.maxPowerMilliamps},
      {"productId", v.productId},
      {"vendorId", v.vendorId},
      {"bcdDevice", v.bcdDevice},
      {"signature", v.signature},
      {"stringLengthsVerified", badStrings.empty()},
      {"unverifiedStrings", badStrings},
  };
}

// The dump's "Name:\tvalue" lines without their line ends.
std::vector<std::pair<std::string, std::string>> HubDumpLines(const EepromImage& image) {
  std::string dump;
  image.HubFieldsText(dump);
  std::vector<std::pair<std::string, std::string>> lines;
  size_t start = 0;
  while (start < dump.size()) {
    size_t end = dump.find("\r\n", start);
    if (end == std::string::npos) {
      end = dump.size();
    }
    const std::string line = dump.substr(start, end - start);
    const size_t tab = line.find(":\t");
    if (tab != std::string::npos) {
      lines.emplace_back(line.substr(0, tab), line.substr(tab + 2));
    }
    start = end + 2;
  }
  return lines;
}

// The identifiers keep their four hexadecimal digits; every other value is
// a number.
nlohmann::json HubJson(const EepromImage& image) {
  nlohmann::json hub = nlohmann::json::object();
  for (const auto& [name, value] : HubDumpLines(image)) {
    if (name == "HubVendorID" || name == "HubProductID" || name == "HubDeviceID") {
      hub[name] = value;
    } else {
      hub[name] = std::strtol(value.c_str(), nullptr, 10);
    }
  }
  return hub;
}

// Prints the decoded contents of an image that DecodeEthernet (and, for the
// hub models, DecodeHubBlock) has filled.
// An image without a valid signature is shown as the programmer page shows it:
// the remark and no fields (JSON keeps the values, marked as not valid).
void PrintImage(const Context& context, const EepromImage& image,
                nlohmann::json extra = nlohmann::json::object()) {
  const bool signatureValid = image.ethernet.signature == kValidSignature;
  std::vector<std::string> badStrings;
  if (signatureValid) {
    std::string report;
    image.CheckStringLengths(report);
    badStrings = SplitNames(report);
  }
  if (context.Json()) {
    nlohmann::json out = ValuesJson(image.ethernet, badStrings);
    out["device"] = DeviceName(DeviceCode());
    out["eepromSize"] = EepromSize();
    out["signatureValid"] = signatureValid;
    if (SessionModel().HasHubBlock()) {
      out["hub"] = HubJson(image);
    }
    if (!signatureValid) {
      std::string remark;
      for (const char* line : kSignatureInvalidLines) {
        remark += remark.empty() ? line : std::string("\n") + line;
      }
      out["message"] = remark;
    }
    out.update(extra);
    Context::PrintJson(out);
    return;
  }
  if (!signatureValid) {
    for (const char* line : kSignatureInvalidLines) {
      std::printf("%s\n", line);
    }
    std::printf("Signature: 0x%02X\n", image.ethernet.signature);
    return;
  }
  // The strings come from the image: shown with their control characters
  // escaped (the log and the configuration file keep them as they are).
  EthernetValues shown = image.ethernet;
  for (std::string& text : shown.strings) {
    text = EscapeControls(text);
  }
  for (const auto& line : BurnRecordLines(shown)) {
    std::printf("%s\n", line.c_str());
  }
  std::printf("Signature: 0x%02X\n", image.ethernet.signature);
  if (!badStrings.empty()) {
    std::printf("The following string lengths did not verify.\n");
    for (const auto& name : badStrings) {
      std::printf("%s\n", name.c_str());
    }
  }
  if (SessionModel().HasHubBlock()) {
    std::printf("%s\n", kHubFieldsHeading);
    for (const auto& [name, value] : HubDumpLines(image)) {
      std::printf("%s:\t%s\n", name.c_str(), value.c_str());
    }
  }
}

std::string NotAnImage(const std::string& path) {
  return "\"" + path + "\" is not an EEPROM image: its length must be 128, 256 or 512 bytes.\n";
}

// Reads a binary image file of 128, 256 or 512 bytes. On failure prints why.
// The file is opened without blocking and must be a regular file, so a FIFO
// or a device given as the image can neither hang nor feed the command.
bool ReadImageFile(const std::string& path, int32_t requiredSize, std::vector<uint8_t>& bytes) {
  std::string contents;
  switch (platform::ReadRegularFile(path, contents, kImageSize)) {
    case platform::FileRead::kRead:
      break;
    case platform::FileRead::kNotRegular:
      std::fprintf(stderr, "Cannot read \"%s\": not a regular file.\n", path.c_str());
      return false;
    case platform::FileRead::kTooLarge:
      std::fprintf(stderr, "%s", NotAnImage(path).c_str());
      return false;
    case platform::FileRead::kMissing:
    case platform::FileRead::kFailed:
      std::fprintf(stderr, "Cannot read \"%s\": not a readable file.\n", path.c_str());
      return false;
  }
  if (!IsEepromSize(contents.size())) {
    std::fprintf(stderr, "%s", NotAnImage(path).c_str());
    return false;
  }
  if (requiredSize != 0 && contents.size() != static_cast<size_t>(requiredSize)) {
    std::fprintf(stderr, "\"%s\" holds %zu bytes, but the EEPROM size is %d.\n", path.c_str(),
                 contents.size(), requiredSize);
    return false;
  }
  bytes.assign(contents.begin(), contents.end());
  return true;
}

int RunDecode(Context& context, const std::string& path) {
  int32_t code = ParseDeviceCode(context.Options().device);
  if (code == 0) {
    std::fprintf(stderr, "decode needs --device: the image's layout depends on the device type.\n");
    return kExitUsage;
  }
  std::vector<uint8_t> bytes;
  if (!ReadImageFile(path, context.Options().eepromSize, bytes)) {
    return kExitFailed;
  }
  SetSessionDevice(code);
  SetEepromSize(static_cast<int32_t>(bytes.size()));
  EepromImage image;
  image.ResetImage();
  std::copy(bytes.begin(), bytes.end(), image.Bytes().begin());
  image.DecodeEthernet();
  image.DecodeHubBlock();
  PrintImage(context, image);
  return kExitOk;
}

int RunRead(Context& context, const std::string& out) {
  if (int fixed = context.FixSession(); fixed != kExitOk) {
    return fixed;
  }
  EepromImage image;
  if (!image.ReadE2p()) {
    std::fprintf(stderr, "Reading the EEPROM failed.\n");
    return kExitFailed;
  }
  if (!out.empty() && !image.SaveBinaryImage(out)) {
    std::fprintf(stderr, "Saving the image to \"%s\" failed.\n", out.c_str());
    return kExitFailed;
  }
  PrintImage(context, image,
             out.empty() ? nlohmann::json::object() : nlohmann::json{{"file", out}});
  return kExitOk;
}

// Reads one line from standard input; true for "y" or "yes" in any case.
bool ReadYes() {
  char line[64];
  if (std::fgets(line, sizeof line, stdin) == nullptr) {
    return false;
  }
  std::string answer(line);
  while (!answer.empty() &&
         (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' ')) {
    answer.pop_back();
  }
  for (char& c : answer) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return answer == "y" || answer == "yes";
}

// Erasing takes the device's MAC address away for good: with --yes it goes
// ahead, on a terminal the user is asked (naming the address the device
// holds), and otherwise nothing is erased.
bool ConfirmErase(const EepromImage& current, bool readOk, bool yes) {
  if (yes) {
    return true;
  }
  const bool valid = readOk && current.Bytes()[0] == kValidSignature;
  const std::string question = EraseQuestion(valid ? current.ethernet.macText : "", !readOk);
  if (::isatty(STDIN_FILENO) == 0) {
    std::fprintf(stderr, "%s\nNot erased: give --yes to erase without being asked.\n",
                 question.c_str());
    return false;
  }
  std::fprintf(stderr, "%s [y/N] ", question.c_str());
  std::fflush(stderr);
  if (!ReadYes()) {
    std::fprintf(stderr, "Not erased.\n");
    return false;
  }
  return true;
}

int RunErase(Context& context, bool yes) {
  if (int fixed = context.FixSession(); fixed != kExitOk) {
    return fixed;
  }
  EepromImage image;
  // The address is read only to be named in the question.
  const bool readOk = !yes && image.ReadE2p();
  if (!ConfirmErase(image, readOk, yes)) {
    if (context.Json()) {
      const bool valid = readOk && image.Bytes()[0] == kValidSignature;
      Context::PrintJson({{"erased", false},
                          {"device", DeviceName(DeviceCode())},
                          {"macAddress", valid ? nlohmann::json(image.ethernet.macText)
                                               : nlohmann::json(nullptr)}});
    }
    return kExitFailed;
  }
  if (!image.EraseE2p()) {
    std::fprintf(stderr, "Erasing the EEPROM failed.\n");
    return kExitFailed;
  }
  if (context.Json()) {
    Context::PrintJson(
        {{"erased", true}, {"device", DeviceName(DeviceCode())}, {"eepromSize", EepromSize()}});
  } else {
    std::printf("EEPROM erased.\n");
  }
  return kExitOk;
}

}  // namespace

Command DecodeCommand() {
  return {"decode", "Show the contents of a binary EEPROM image file (needs --device)",
          [](CLI::App& sub) {
            auto path = std::make_shared<std::string>();
            sub.add_option("FILE", *path, "Image of 128, 256 or 512 bytes")->required();
            return [path](Context& context) { return RunDecode(context, *path); };
          }};
}

Command ReadCommand() {
  return {"read", "Read the attached device's EEPROM, show it and optionally save it",
          [](CLI::App& sub) {
            auto out = std::make_shared<std::string>();
            sub.add_option("--out", *out, "Save the binary image to this file");
            return [out](Context& context) { return RunRead(context, *out); };
          }};
}

Command EraseCommand() {
  return {"erase",
          "Erase the attached device's EEPROM (every byte 0xFF); asks first, naming the MAC "
          "address it takes away",
          [](CLI::App& sub) {
            auto yes = std::make_shared<bool>(false);
            sub.add_flag("--yes", *yes,
                         "Erase without asking (needed when standard input is no terminal)");
            return [yes](Context& context) { return RunErase(context, *yes); };
          }};
}

}  // namespace orn::cli
