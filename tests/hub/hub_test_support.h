// Shared pieces of the hub tests: a fixture that puts every process-wide value
// the hub groups touch back, and configuration files made from the samples
// with some keys changed.
#pragma once

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fields/field.h"
#include "fields/ini_file.h"
#include "hub/hub_groups.h"
#include "hub/hub_settings.h"
#include "session/session.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "ui/testing.h"

namespace orn::hubtest {

using orn::testing::ReadFile;
using orn::testing::WriteFile;

inline std::string SampleText(int32_t deviceCode) {
  const char* name = deviceCode == kDevice6221 ? "/6221eep.ini" : "/6224eep.ini";
  return ReadFile(std::string(ORN_SAMPLES_DIR) + name);
}

// A key's new value; nothing removes the key's line.
using KeyChange = std::pair<const char*, std::optional<const char*>>;

// The text with each "Key=..." line replaced (keys are unique in the samples).
inline std::string WithKeys(std::string text, std::initializer_list<KeyChange> changes) {
  for (const auto& [key, value] : changes) {
    const std::string prefix = std::string("\n") + key + "=";
    size_t at = text.find(prefix);
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) {
      continue;
    }
    size_t end = text.find('\n', at + 1);
    std::string line = value ? prefix + *value : std::string();
    text.replace(at, end - at, line);
  }
  return text;
}

// The model's sample with some keys changed.
inline std::string SampleWith(int32_t deviceCode, const std::vector<KeyChange>& changes) {
  std::string text = SampleText(deviceCode);
  for (const KeyChange& change : changes) {
    text = WithKeys(text, {change});
  }
  return text;
}

// A round trip from a sample with some keys changed, named for its test.
struct RoundTripCase {
  const char* name;
  int32_t deviceCode;
  std::vector<KeyChange> changes;
};

inline void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.name;
}

class HubTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
  void TearDown() override {
    settings_.reset();
    ResetAll();
  }

  static void ResetAll() {
    ResetHubGroupState();
    ResetFieldState();
    ResetIniFileState();
    SetContentsPageLink(nullptr);
    ResetSession();
  }

  // The session's device, and the hub settings built for it without controls.
  HubSettings& Settings(int32_t deviceCode, const HubControls& controls = {}) {
    SetSessionDevice(deviceCode);
    settings_ = std::make_unique<HubSettings>();
    settings_->Initialise(deviceCode, controls);
    return *settings_;
  }

  std::string UseIniFile(const std::string& contents) {
    std::string path = folder_.File("hub.ini");
    WriteFile(path, contents);
    SetIniFilePath(path);
    return path;
  }

  // The field of a key in the editor's groups; null when there is none.
  static Field* FieldOf(const std::string& section, const std::string& key) {
    for (int position = 0; position < kHubGroupsPerPage; ++position) {
      HubContentsGroup* group = HubGroupRegistry::At(position);
      if (group == nullptr || group->Name() != section) {
        continue;
      }
      for (int i = 0; i < group->Count(); ++i) {
        if (group->FieldAt(i)->Name() == key) {
          return group->FieldAt(i);
        }
      }
    }
    return nullptr;
  }

  ui::testing::Harness ui_;
  orn::testing::TempFolder folder_;
  std::unique_ptr<HubSettings> settings_;
};

}  // namespace orn::hubtest
