// The settings store: registry-style reads and writes over its ini file, and
// where that file lives.
#include "platform/settings_store.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/prompter.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace orn::platform {
namespace {

namespace fs = std::filesystem;

// Restores one environment variable when the test ends.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive this object; a string literal
  // does.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      // The old value is copied into a string before the change below, because setenv and unsetenv
      // may overwrite or free the storage that getenv points into.
      old_ = old;
    }
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // An empty optional means the variable did not exist, which is not the same as existing with
    // an empty value, so it is removed again rather than set to "".
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path would make file_ relative to the working directory. A fatal failure in SetUp
    // keeps the test body from running.
    ASSERT_FALSE(folder_.Path().empty());
    // Neither "config" nor "orn62xx" is created here; the first write has to make them, and
    // FirstWriteCreatesAPrivateFolder relies on that.
    file_ = (dir_ / "config/orn62xx/settings.ini").string();
    SetSettingsFile(file_);
  }

  // The chosen path outlives the fixture, so it is cleared here, or a later test would still point
  // into a deleted folder.
  void TearDown() override { SetSettingsFile(""); }

  std::string Contents() const { return orn::testing::ReadFile(file_); }

  orn::testing::TempFolder folder_{"orn-settings"};
  // Members are initialised in declaration order, so folder_ must stay above dir_.
  fs::path dir_ = folder_.Path();
  std::string file_;
};

TEST_F(SettingsStoreTest, OneStoredAsAStringOfTwoBytes) {
  ASSERT_TRUE(WriteRegistryValue(kUtilitySettingsKey, "TestDevice", "1"));
  char buffer[8];
  // The 0xCC fill shows afterwards which bytes the read has touched.
  std::memset(buffer, 0xCC, sizeof buffer);
  uint32_t type = 0;
  uint32_t size = sizeof buffer;
  ASSERT_TRUE(ReadRegistryValue(kUtilitySettingsKey, "TestDevice", buffer, &type, &size));
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 2u);
  // The third byte is still 0xCC, so just '1' and its terminator were written. The length of 3 is
  // needed because the literal contains a null.
  EXPECT_EQ(std::string(buffer, 3), std::string("1\0\xCC", 3));
}

TEST_F(SettingsStoreTest, SubKeyWithItsBackslashesIsTheSection) {
  ASSERT_TRUE(WriteRegistryValue(kUtilitySettingsKey, "IPAddress", "192.168.1.100"));
  ASSERT_TRUE(WriteRegistryValue(kUtilitySettingsKey, "Loop", "0"));
  EXPECT_EQ(Contents(),
            "[SOFTWARE\\Korvane\\ORN6200Utility]\r\nIPAddress=192.168.1.100\r\nLoop=0\r\n");
  // Both the section and the value name are found regardless of case.
  EXPECT_EQ(ReadRegistryString("software\\korvane\\orn6200utility", "ipaddress"), "192.168.1.100");
}

TEST_F(SettingsStoreTest, MissingStoreOrValueReadsFalse) {
  uint32_t size = 8;
  char buffer[8];
  // Nothing has been written yet, so the settings file itself does not exist at this point.
  EXPECT_FALSE(ReadRegistryValue(kUtilitySettingsKey, "Loop", buffer, nullptr, &size));
  ASSERT_TRUE(WriteRegistryValue(kUtilitySettingsKey, "Loop", "1"));
  EXPECT_FALSE(ReadRegistryValue(kUtilitySettingsKey, "StopOnFail", buffer, nullptr, &size));
  EXPECT_FALSE(ReadRegistryValue("SOFTWARE\\Other", "Loop", buffer, nullptr, &size));
  EXPECT_EQ(ReadRegistryString(kUtilitySettingsKey, "StopOnFail"), std::nullopt);
}

// The store is read once and kept; any change of the file on disk (another
// program's write of the same size, a removal, this program's own write) is
// read again.
TEST_F(SettingsStoreTest, AKeptReadFollowsEveryChangeOfTheFile) {
  ASSERT_TRUE(WriteRegistryValue(kUtilitySettingsKey, "Loop", "0"));
  EXPECT_EQ(ReadRegistryString(kUtilitySettingsKey, "Loop"), "0");
  EXPECT_EQ(ReadRegistryString(kUtilitySettingsKey, "Loop"), "0");
  std::string text = Contents();
  text.replace(text.find("Loop=0"), 6, "Loop=1");
  std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
  EXPECT_EQ(ReadRegistryString(kUtilitySettingsKey, "Loop"), "1");
  fs::remove(file_);
  EXPECT_EQ(ReadRegistryString(kUtilitySettingsKey, "Loop"), std::nullopt);
  ASSERT_TRUE(WriteRegistryValue(kUtilitySettingsKey, "Loop", "2"));
  EXPECT_EQ(ReadRegistryString(kUtilitySettingsKey, "Loop"), "2");
  const std::string other = (dir_ / "other.ini").string();
  std::ofstream(other, std::ios::binary) << "[SOFTWARE\\Korvane\\ORN6200Utility]\r\nLoop=3\r\n";
  SetSettingsFile(other);
  EXPECT_EQ(ReadRegistryString(kUtilitySettingsKey, "Loop"), "3");
}

TEST_F(SettingsStoreTest, TooSmallBufferFailsWithTheNeededSizeAndStaysUntouched) {
  ASSERT_TRUE(WriteRegistryValue(kUtilitySettingsKey, "IPAddress", "10.0.0.1"));
  char buffer[16];
  std::memset(buffer, 0xCC, sizeof buffer);
  uint32_t size = 8;
  EXPECT_FALSE(ReadRegistryValue(kUtilitySettingsKey, "IPAddress", buffer, nullptr, &size));
  EXPECT_EQ(size, 9u);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(16, '\xCC'));
  // The failed call left 9 in size, so the same variable serves for the retry, and the text now
  // fits.
  EXPECT_TRUE(ReadRegistryValue(kUtilitySettingsKey, "IPAddress", buffer, nullptr, &size));
  EXPECT_EQ(size, 9u);
  EXPECT_EQ(std::string(buffer, 10), std::string("10.0.0.1\0\xCC", 10));
}

TEST_F(SettingsStoreTest, NullBufferOnlyReportsTheSize) {
  ASSERT_TRUE(WriteRegistryValue(kUtilitySettingsKey, "IPAddress", "10.0.0.1"));
  uint32_t type = 0;
  uint32_t size = 0;
  EXPECT_TRUE(ReadRegistryValue(kUtilitySettingsKey, "IPAddress", nullptr, &type, &size));
  EXPECT_EQ(size, 9u);
  EXPECT_EQ(type, kRegSz);
  char buffer[16];
  // Without a size the capacity of the buffer is unknown, so the read is refused even though the
  // value exists.
  EXPECT_FALSE(ReadRegistryValue(kUtilitySettingsKey, "IPAddress", buffer, &type, nullptr));
}

TEST_F(SettingsStoreTest, EveryStringReadsBackAsWritten) {
  // These are values that trimming blanks, stripping quotes, splitting at '=' or cutting at ';'
  // would damage on the way back.
  for (const std::string value :
       {"", " lead", "trail ", "\"quoted\"", "'single'", "\"", "a=b", "x ; y", "\"\"", " \" "}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(WriteRegistryValue(kUtilitySettingsKey, "Value", value));
    EXPECT_EQ(ReadRegistryString(kUtilitySettingsKey, "Value"), value);
  }
}

TEST_F(SettingsStoreTest, ValueThatAnIniLineCannotHoldIsRefused) {
  ASSERT_TRUE(WriteRegistryValue(kUtilitySettingsKey, "Loop", "1"));
  const std::string before = Contents();
  // Written as is, the line breaks would end the Loop line and begin a section of their own.
  EXPECT_FALSE(WriteRegistryValue(kUtilitySettingsKey, "Loop", "0\n[Evil]\nLoop=1"));
  EXPECT_FALSE(WriteRegistryValue(kUtilitySettingsKey, "Loop", "0\r"));
  // The explicit length keeps the null inside the string; built from the bare literal it would be
  // just "0", a valid value.
  EXPECT_FALSE(WriteRegistryValue(kUtilitySettingsKey, "Loop", std::string("0\0x", 3)));
  // A line "Lo=op=0" would read back as a value named "Lo", so '=' is refused in names though it
  // is allowed in values.
  EXPECT_FALSE(WriteRegistryValue(kUtilitySettingsKey, "Lo=op", "0"));
  EXPECT_EQ(Contents(), before);
}

TEST_F(SettingsStoreTest, FirstWriteCreatesAPrivateFolder) {
  ASSERT_TRUE(WriteRegistryValue(kUtilitySettingsKey, "Loop", "1"));
  for (const fs::path& folder : {dir_ / "config", dir_ / "config/orn62xx"}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: full access for the owner, none
    // for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

TEST_F(SettingsStoreTest, UnwritableLocationFailsAndReadsFalse) {
  // The temporary stream closes at the end of this statement, so the file exists before a path is
  // laid through it. A plain file as a parent blocks folder creation even for root, which
  // permission bits would not.
  std::ofstream(dir_ / "plainfile") << "not a folder";
  SetSettingsFile((dir_ / "plainfile/orn62xx/settings.ini").string());
  EXPECT_FALSE(WriteRegistryValue(kUtilitySettingsKey, "Loop", "1"));
  EXPECT_EQ(ReadRegistryString(kUtilitySettingsKey, "Loop"), std::nullopt);
  // Here the parent folder is fine, but a directory occupies the place of the settings file
  // itself.
  fs::create_directory(dir_ / "store.ini");
  SetSettingsFile((dir_ / "store.ini").string());
  EXPECT_FALSE(WriteRegistryValue(kUtilitySettingsKey, "Loop", "1"));
}

TEST(SettingsFileLocation, OptionThenXdgConfigHomeThenHome) {
  // Both guards save the original values up front, so the direct setenv and unsetenv calls further
  // down are undone as well.
  ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
  ScopedEnv home("HOME", "/home/tester");
  SetSettingsFile("/option/settings.ini");
  EXPECT_EQ(SettingsFile(), "/option/settings.ini");
  SetSettingsFile("");
  EXPECT_EQ(SettingsFile(), "/xdg/orn62xx/settings.ini");
  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
  // A relative XDG_CONFIG_HOME is ignored as if unset. The answer changes without another
  // SetSettingsFile call, so the environment is consulted each time.
  EXPECT_EQ(SettingsFile(), "/home/tester/.config/orn62xx/settings.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SettingsFile(), "/home/tester/.config/orn62xx/settings.ini");
  ::unsetenv("HOME");
  // The fallback without HOME is left open; the check is just that the earlier home folder is not
  // remembered.
  EXPECT_NE(SettingsFile(), "/home/tester/.config/orn62xx/settings.ini");
}

// Keeps the texts of the boxes shown.
class RecordingPrompter : public Prompter {
 public:
  Answer MessageBox(const std::string& text, const std::string&, Buttons buttons, Icon) override {
    shown.push_back(text);
    return SafeAnswer(buttons);
  }
  std::optional<std::string> SaveFile(const SaveFileRequest&) override { return std::nullopt; }
  std::vector<std::string> shown;
};

TEST_F(SettingsStoreTest, AStoreThatCannotBeWrittenIsSaidOnceWithItsPlaceAndCause) {
  RecordingPrompter prompter;
  SetPrompter(&prompter);
  // A plain file where the store's folder would be: no one can write there.
  std::ofstream(dir_ / "plain") << "x";
  const std::string file = (dir_ / "plain/settings.ini").string();
  SetSettingsFile(file);
  EXPECT_FALSE(WriteRegistryValue(kUtilitySettingsKey, "TestDevice", "0"));
  EXPECT_FALSE(WriteRegistryValue(kUtilitySettingsKey, "LinkCheck10hd", "1"));
  SetPrompter(nullptr);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0], "Settings cannot be saved in \"" + file +
                                   "\": not a folder.\nSettings changed now are lost when the "
                                   "program ends.");
}

TEST_F(SettingsStoreTest, WithoutAPlaceForTheStoreThatIsSaidToo) {
  RecordingPrompter prompter;
  SetPrompter(&prompter);
  SetSettingsFile("");
  ScopedEnv xdg("XDG_CONFIG_HOME", "relative/ignored");
  ScopedEnv home("HOME", "");
  if (!SettingsFile().empty()) {
    SetPrompter(nullptr);
    GTEST_SKIP() << "the account's home folder stands in for $HOME";
  }
  const bool written = WriteRegistryValue(kUtilitySettingsKey, "TestDevice", "0");
  SetPrompter(nullptr);
  EXPECT_FALSE(written);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_NE(prompter.shown[0].find("Give one with --settings FILE."), std::string::npos);
}

}  // namespace
}  // namespace orn::platform
