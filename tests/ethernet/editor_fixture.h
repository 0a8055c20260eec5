// The bench of the Ethernet page tests: the headless toolkit with scripted
// message boxes, a station folder holding the sample configuration of the
// model under test, and a top-level sheet with the contents page and a
// second page to leave to.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ethernet/contents_parent_dlg.h"
#include "ethernet/ethernet_contents_dlg.h"
#include "fields/ethernet_config.h"
#include "fields/field.h"
#include "fields/group.h"
#include "fields/ini_file.h"
#include "hub/hub_groups.h"
#include "session/session.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "ui/property_sheet.h"
#include "ui/testing.h"

namespace orn::testsupport {

using orn::testing::ReadFile;
using orn::testing::WriteFile;

// A sample configuration file of samples/, by its name ("6250eep.ini").
inline std::string SampleText(const std::string& name) {
  return ReadFile(std::string(ORN_SAMPLES_DIR) + "/" + name);
}

// The session set to the model and its EEPROM size, with the station folder
// holding the model's configuration file: its sample, or `ini`. Returns the
// file's path.
inline std::string PrepareStation(const std::string& folder, int32_t code, int32_t eepromSize,
                                  const std::string* ini = nullptr) {
  SetExeFolder(folder);
  SetSessionDevice(code);
  SetEepromSize(eepromSize);
  const std::string path = IniPathFor(folder, code);
  if (ini != nullptr) {
    WriteFile(path, *ini);
  } else {
    WriteFile(path, SampleText(std::filesystem::path(path).filename().string()));
  }
  return path;
}

class EditorTest : public ::testing::Test {
 public:
  // Every process-wide value the page and its fields touch, as a fresh
  // process has it.
  static void Reset() {
    ResetHubGroupState();
    ResetFieldState();
    ResetIniFileState();
    SetContentsPageLink(nullptr);
    SetStringSpaceWatcher(nullptr);
    SetStringBudget(30);
    ResetSession();
  }

 protected:
  EditorTest() { Reset(); }
  ~EditorTest() override {
    CloseSheet();
    Reset();
  }

  // The station's configuration file for the model: its sample, or `ini`.
  std::string Station(int32_t code, int32_t eepromSize, const std::string* ini = nullptr) {
    return PrepareStation(folder.Path(), code, eepromSize, ini);
  }

  // Builds and creates the sheet: the contents page (whose editor loads the
  // file) and a page to leave to.
  void OpenSheet() {
    contents = std::make_unique<CContentsParentDlg>(ethernet);
    other = std::make_unique<ui::PropertyPage>("Other");
    sheet = std::make_unique<ui::PropertySheet>("Sheet");
    sheet->AddPage(*contents);
    sheet->AddPage(*other);
    ui.Act([this] { sheet->Create(); });
  }

  void CloseSheet() {
    if (sheet) {
      sheet->DestroyWindow();
    }
    sheet.reset();
    contents.reset();
    other.reset();
  }

  CEthernetContentsDlg& Editor() { return contents->EthernetEditor(); }

  std::string Key(const std::string& section, const std::string& key) {
    return ReadIniKey(section, key);
  }

  orn::testing::TempFolder folder;
  ui::testing::Harness ui;
  // The session's Ethernet configuration, as the page builder owns it.
  EthernetConfig ethernet;
  std::unique_ptr<CContentsParentDlg> contents;
  std::unique_ptr<ui::PropertyPage> other;
  std::unique_ptr<ui::PropertySheet> sheet;
};

}  // namespace orn::testsupport
