// Shared pieces of the field model tests: a temporary station folder, a
// fixture that puts every process-wide value of the field model back, and a
// stand-in for the contents editor page.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fields/ethernet_config.h"
#include "fields/field.h"
#include "fields/group.h"
#include "fields/ini_file.h"
#include "session/session.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/testing.h"

namespace orn::testsupport {

using orn::testing::TempFolder;

using orn::testing::ReadFile;
using orn::testing::WriteFile;

// Every test starts and ends with the field model as a fresh process has it.
class FieldModelTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
  void TearDown() override { ResetAll(); }

  static void ResetAll() {
    ResetFieldState();
    ResetIniFileState();
    SetContentsPageLink(nullptr);
    SetStringSpaceWatcher(nullptr);
    SetStringBudget(30);
    ResetSession();
  }

  // Points IniFilePath at a file of the temporary folder with these contents.
  std::string UseIniFile(const std::string& contents, const std::string& name = "test.ini") {
    std::string path = folder_.File(name);
    WriteFile(path, contents);
    SetIniFilePath(path);
    return path;
  }

  TempFolder folder_;
  // The session's Ethernet configuration, made afresh for every test.
  EthernetConfig ethernet;
};

// The contents editor page as fields see it.
class FakeContentsPage final : public ContentsPageLink {
 public:
  ui::Window* LoadFromIniButton() override { return button; }
  void ConfirmLoadContents() override { ++confirmations; }
  bool IsActivePage() override { return active; }
  void ShowRefusal(const std::string& line) override { refusalLine = line; }

  ui::Window* button = nullptr;
  std::string refusalLine;
  bool active = true;
  int confirmations = 0;
};

// A created dialog that counts the field notifications it receives.
class NotifiedDialog : public ui::Dialog {
 public:
  NotifiedDialog() {
    OnMessage(FieldChangedMessage(), [this](ui::WParam, ui::LParam) {
      ++changed;
      return 0;
    });
    OnMessage(FieldErrorMessage(), [this](ui::WParam, ui::LParam) {
      ++errors;
      return 0;
    });
    Create();
  }
  int changed = 0;
  int errors = 0;
};

}  // namespace orn::testsupport
