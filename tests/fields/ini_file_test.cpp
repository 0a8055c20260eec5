// The configuration file's name, change record and older-key step.
#include "fields/ini_file.h"

#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fields_test_support.h"

namespace orn {
namespace {

using testsupport::FieldModelTest;
using testsupport::ReadFile;
using testsupport::WriteFile;

struct PathRow {
  const char* name;
  int32_t code;
  // The file name alone; the test puts the station folder in front of it.
  const char* file;
};

// Failing rows print by their name.
void PrintTo(const PathRow& row, std::ostream* os) {
  *os << row.name;
}

// The reset before each row empties the path, which the test relies on when it expects no path
// before MakeIniPath.
class MakeIniPathTest : public FieldModelTest, public ::testing::WithParamInterface<PathRow> {};

// MakeIniPath joins the station folder and the session's device code, so both have to be set
// before the call.
TEST_P(MakeIniPathTest, NamesTheFileByTheCodeInUpperCaseHexInTheStationFolder) {
  SetExeFolder("/station/folder");
  SetSessionDevice(GetParam().code);
  EXPECT_TRUE(IniFilePath().empty());
  MakeIniPath();
  EXPECT_EQ(IniFilePath(), std::string("/station/folder/") + GetParam().file);
}

// 6200A is the one code with a letter among its digits, so it is the row that would catch
// lower-case hex.
INSTANTIATE_TEST_SUITE_P(EveryCode, MakeIniPathTest,
                         ::testing::Values(PathRow{"ORN6200", kDevice6200, "6200eep.ini"},
                                           PathRow{"ORN6200A", kDevice6200A, "6200Aeep.ini"},
                                           PathRow{"ORN6221", kDevice6221, "6221eep.ini"},
                                           PathRow{"ORN6224", kDevice6224, "6224eep.ini"},
                                           PathRow{"ORN6250", kDevice6250, "6250eep.ini"},
                                           PathRow{"ORN6450", kDevice6450, "6450eep.ini"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A folder given with its separator must yield one slash, not two. Folder and code are passed as
// arguments, so nothing process-wide is set.
TEST(IniPathForTest, DoesNotDoubleATrailingSeparator) {
  EXPECT_EQ(IniPathFor("/opt/orn/", kDevice6224), "/opt/orn/6224eep.ini");
}

// These tests rest on three answers from IniChangedSinceRecorded: 0 for the recorded version, 1
// for another version or no record, and -1 when the file cannot be read.
class IniChangeTest : public FieldModelTest {
 protected:
  // Sets the file's modification time to the given second and nanosecond.
  static void SetModified(const std::string& path, time_t seconds, long nanoseconds) {
    // The first entry is the access time, the second the modification time. Fixed times free the
    // tests from the clock, but the call itself still moves the file's status change time to the
    // present.
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
};

// The file is never created. Recording reports failure, and the answer is -1 instead of "changed",
// so a caller can tell a missing file from an edited one.
TEST_F(IniChangeTest, AMissingFileCannotBeRecordedAndReadsAsMinusOne) {
  SetIniFilePath(folder_.File("missing.ini"));
  EXPECT_FALSE(RecordIniTime());
  EXPECT_EQ(IniChangedSinceRecorded(), -1);
}

// The reset leaves no record, and without one the file has to be treated as new.
TEST_F(IniChangeTest, AFileNeverRecordedCountsAsChanged) {
  UseIniFile("[MacAddress]\r\n");
  EXPECT_EQ(IniChangedSinceRecorded(), 1);
}

TEST_F(IniChangeTest, TheRecordedVersionIsUnchanged) {
  UseIniFile("[MacAddress]\r\n");
  ASSERT_TRUE(RecordIniTime());
  EXPECT_EQ(IniChangedSinceRecorded(), 0);
  // Asked twice on purpose: the question must not alter the record.
  EXPECT_EQ(IniChangedSinceRecorded(), 0);
}

TEST_F(IniChangeTest, KeepsTheModificationTimeToTheNanosecond) {
  std::string path = UseIniFile("[MacAddress]\r\n");
  SetModified(path, 1700000000, 123456789);
  auto stamp = ReadIniFileStamp(path);
  ASSERT_TRUE(stamp.has_value());
  // The sum is 1700000000123456789, which fits a signed 64-bit integer but is beyond what a double
  // holds exactly.
  EXPECT_EQ(stamp->modifiedNs, 1700000000LL * 1000000000LL + 123456789LL);
}

TEST_F(IniChangeTest, SeesAnOutsideWriteInTheSameSecondAsOurOwn) {
  std::string path = UseIniFile("[MacAddress]\r\nCurrentMacAddress=02:00:00:00:00:01\r\n");
  SetModified(path, 1700000000, 100);
  ASSERT_TRUE(RecordIniTime());
  // Same length, same second: only the nanoseconds tell the versions apart.
  WriteFile(path, "[MacAddress]\r\nCurrentMacAddress=02:00:00:00:00:02\r\n");
  // Set after the write, as writing gives the file the current time and would undo it.
  SetModified(path, 1700000000, 200);
  EXPECT_EQ(IniChangedSinceRecorded(), 1);
}

// Compares the stamps directly, without a file. They differ by 100 nanoseconds in the first value
// and agree in the rest, and that has to be enough.
TEST_F(IniChangeTest, StampsThatDifferOnlyInNanosecondsAreDifferentVersions) {
  IniFileStamp ours{1700000000LL * 1000000000LL + 100, 5, 40, 1, 2};
  IniFileStamp theirs = ours;
  theirs.modifiedNs += 100;
  EXPECT_FALSE(ours == theirs);
  EXPECT_TRUE(ours == IniFileStamp(ours));
}

// The restored file is 100 seconds older than the record. A test for "newer than recorded" would
// miss it, so a difference in either direction has to count.
TEST_F(IniChangeTest, SeesAFilePutBackWithAnOlderTime) {
  std::string path = UseIniFile("[SerialNumber]\r\nCurrentSerialNumber=0002\r\n");
  SetModified(path, 1700000100, 0);
  ASSERT_TRUE(RecordIniTime());
  WriteFile(path, "[SerialNumber]\r\nCurrentSerialNumber=0001\r\n");
  SetModified(path, 1700000000, 0);
  EXPECT_EQ(IniChangedSinceRecorded(), 1);
}

TEST_F(IniChangeTest, AFailedRecordKeepsThePreviousOne) {
  std::string path = UseIniFile("[MacAddress]\r\n");
  ASSERT_TRUE(RecordIniTime());
  // Keeps a copy to compare with, since the failing call below might replace or clear the record.
  auto before = RecordedIniStamp();
  SetIniFilePath(folder_.File("missing.ini"));
  EXPECT_FALSE(RecordIniTime());
  ASSERT_TRUE(RecordedIniStamp().has_value());
  EXPECT_TRUE(*RecordedIniStamp() == *before);
  // Back at the first file, the old record still matches. Changing the path does not drop it.
  SetIniFilePath(path);
  EXPECT_EQ(IniChangedSinceRecorded(), 0);
}

// A folder does exist at this path, so a check for existence alone would accept it. It cannot be
// read as a file and must give the same answers as a missing one.
TEST_F(IniChangeTest, AFolderInPlaceOfTheFileCannotBeOpened) {
  SetIniFilePath(folder_.Path());
  EXPECT_FALSE(RecordIniTime());
  EXPECT_EQ(IniChangedSinceRecorded(), -1);
}

// The check that runs before every build answers from one stat() while the
// file is the version recorded; these are the ways it must still see that the
// file is gone, replaced or no longer readable.
TEST_F(IniChangeTest, ARecordedFileThatIsGoneReadsAsMinusOne) {
  std::string path = UseIniFile("[MacAddress]\r\n");
  ASSERT_TRUE(RecordIniTime());
  // A removed file must read as -1, not as 1, although a record exists.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_EQ(IniChangedSinceRecorded(), -1);
}

TEST_F(IniChangeTest, AFolderPutInPlaceOfTheRecordedFileReadsAsMinusOne) {
  std::string path = UseIniFile("[MacAddress]\r\n");
  ASSERT_TRUE(RecordIniTime());
  // The file has to go first, because mkdir fails on a name that is in use.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  EXPECT_EQ(IniChangedSinceRecorded(), -1);
}

// Contents, length and modification time all match the record. Still, both files exist at the same
// time before the rename, so the copy is a different file with its own inode number, and it has to
// count as a change.
TEST_F(IniChangeTest, AnIdenticalCopyRenamedOverTheRecordedFileCountsAsChanged) {
  const std::string contents = "[SerialNumber]\r\nCurrentSerialNumber=0001\r\n";
  std::string path = UseIniFile(contents);
  SetModified(path, 1700000000, 0);
  ASSERT_TRUE(RecordIniTime());
  std::string copy = folder_.File("copy.ini");
  WriteFile(copy, contents);
  SetModified(copy, 1700000000, 0);
  ASSERT_EQ(::rename(copy.c_str(), path.c_str()), 0);
  EXPECT_EQ(IniChangedSinceRecorded(), 1);
}

TEST_F(IniChangeTest, ARecordedFileMadeUnreadableReadsAsMinusOne) {
  // Permission bits do not stop the superuser from opening the file, so the expected -1 could not
  // occur.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "the superuser opens any file";
  }
  std::string path = UseIniFile("[MacAddress]\r\n");
  ASSERT_TRUE(RecordIniTime());
  // Taking the permissions away leaves contents, size and modification time as they were. The file
  // still looks like the recorded one in those, yet it must read as -1.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_EQ(IniChangedSinceRecorded(), -1);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  // Readable again, but its status changed since the record.
  EXPECT_EQ(IniChangedSinceRecorded(), 1);
}

using IniKeyTest = FieldModelTest;

TEST_F(IniKeyTest, ALongValueReadsAsItsFirst255Characters) {
  UseIniFile("[String]\r\nProductString=" + std::string(300, 'p') + "\r\n");
  EXPECT_EQ(ReadIniKey("String", "ProductString"), std::string(255, 'p'));
}

// A missing key and a missing section both give an empty text, so the result alone does not tell
// them from a key without a value.
TEST_F(IniKeyTest, AMissingKeyReadsAsEmpty) {
  UseIniFile("[String]\r\n");
  EXPECT_EQ(ReadIniKey("String", "ProductString"), "");
  EXPECT_EQ(ReadIniKey("Nowhere", "ProductString"), "");
}

// The reset leaves the path empty and the test sets none, so there is nowhere to write and the
// call must return false.
TEST_F(IniKeyTest, WritingWithoutAPathFails) {
  EXPECT_FALSE(WriteIniKey("String", "ProductString", "x"));
}

// The older key lacks the "r" before "Enable". Its value is copied, not moved, so both spellings
// are present afterwards.
TEST_F(IniKeyTest, TheOlderEnableKeyIsCopiedToTheCurrentSpelling) {
  std::string path = UseIniFile("[String]\r\nManufactureEnable=0\r\n");
  EXPECT_TRUE(CopyOlderManufacturerEnableKey());
  EXPECT_EQ(ReadIniKey("String", "ManufacturerEnable"), "0");
  EXPECT_EQ(ReadIniKey("String", "ManufactureEnable"), "0");
}

// With both keys present, the older one's 0 replaces the 1 under the current spelling.
TEST_F(IniKeyTest, TheOlderEnableKeyWinsOverTheCurrentOne) {
  UseIniFile("[String]\r\nManufacturerEnable=1\r\nManufactureEnable=0\r\n");
  EXPECT_TRUE(CopyOlderManufacturerEnableKey());
  EXPECT_EQ(ReadIniKey("String", "ManufacturerEnable"), "0");
}

TEST_F(IniKeyTest, WithoutTheOlderKeyNothingIsWritten) {
  std::string contents = "[String]\r\nManufacturerEnable=1\r\n";
  std::string path = UseIniFile(contents);
  EXPECT_FALSE(CopyOlderManufacturerEnableKey());
  // Comparing the whole file shows that it was left alone, which reading the key back would not.
  EXPECT_EQ(ReadFile(path), contents);
}

TEST_F(IniKeyTest, FindsTheOlderKeyBehindALongListOfKeys) {
  std::string contents = "[String]\r\n";
  // The hundred names add up to 2290 characters, and the wanted key comes after them all. A search
  // through a short, cut-off list of keys would not reach it.
  for (int i = 0; i < 100; ++i) {
    contents += "SomeRatherLongKeyName" + std::to_string(i) + "=x\r\n";
  }
  contents += "ManufactureEnable=0\r\n";
  UseIniFile(contents);
  EXPECT_TRUE(CopyOlderManufacturerEnableKey());
  EXPECT_EQ(ReadIniKey("String", "ManufacturerEnable"), "0");
}

// The opposite direction: the flag passed in goes under the older spelling, which the file did not
// have before.
TEST_F(IniKeyTest, TheEnableFlagIsWrittenBackUnderTheOlderKey) {
  UseIniFile("[String]\r\nManufacturerEnable=1\r\n");
  EXPECT_TRUE(WriteOlderManufacturerEnableKey("1"));
  EXPECT_EQ(ReadIniKey("String", "ManufactureEnable"), "1");
}

// "Körvane" as a Linux editor saves it, and as an older system's code page.
const std::string kUtf8Name = "K\xC3\xB6rvane";
// In Latin-1 the "ö" is the single byte F6, in UTF-8 the pair C3 B6. F6 followed by "r" is not
// valid UTF-8, so a file with this name cannot be taken for UTF-8.
const std::string kLatin1Name = "K\xF6rvane";

TEST_F(IniKeyTest, AUtf8FileReadsAsItWasTyped) {
  UseIniFile("[String]\r\nManufacturerString=" + kUtf8Name + "\r\n");
  EXPECT_EQ(IniFileEncoding(IniFilePath()), platform::TextEncoding::kUtf8);
  EXPECT_EQ(ReadIniKey("String", "ManufacturerString"), kUtf8Name);
}

// Values are handed out and taken in as UTF-8 whatever the file holds. The "ü" goes in as C3 BC
// and is stored as FC, and the manufacturer's line keeps its byte F6.
TEST_F(IniKeyTest, ALatin1FileReadsAsBeforeAndIsWrittenBackInLatin1) {
  UseIniFile("[String]\r\nManufacturerString=" + kLatin1Name + "\r\nProductString=x\r\n");
  EXPECT_EQ(IniFileEncoding(IniFilePath()), platform::TextEncoding::kLatin1);
  EXPECT_EQ(ReadIniKey("String", "ManufacturerString"), kUtf8Name);
  // The literal is split because "f" is a hex digit: written in one piece, it would become part of
  // the escape before it.
  ASSERT_TRUE(WriteIniKey("String", "ProductString",
                          "Pr\xC3\xBC"
                          "fstand"));
  EXPECT_EQ(ReadFile(IniFilePath()), "[String]\r\nManufacturerString=" + kLatin1Name +
                                         "\r\nProductString=Pr\xFC"
                                         "fstand\r\n");
}

// "Ş" is U+015E and "€" is U+20AC, both above the Latin-1 limit of U+00FF. The whole file has to
// change over, including the manufacturer's F6, which becomes C3 B6; a file with both encodings
// mixed could not be read back correctly.
TEST_F(IniKeyTest, ACharacterLatin1CannotHoldTurnsTheFileIntoUtf8WithNothingLost) {
  UseIniFile("[String]\r\nManufacturerString=" + kLatin1Name + "\r\nProductString=x\r\n");
  // "Şirket€": neither character has a Latin-1 byte.
  const std::string typed = "\xC5\x9Eirket\xE2\x82\xAC";
  ASSERT_TRUE(WriteIniKey("String", "ProductString", typed));
  EXPECT_EQ(ReadFile(IniFilePath()),
            "[String]\r\nManufacturerString=" + kUtf8Name + "\r\nProductString=" + typed + "\r\n");
  EXPECT_EQ(ReadIniKey("String", "ManufacturerString"), kUtf8Name);
  EXPECT_EQ(ReadIniKey("String", "ProductString"), typed);
}

// Writing a list of keys follows the same rule as writing one: Latin-1 is kept while the new value
// fits it, and the euro sign then turns the whole file into UTF-8.
TEST_F(IniKeyTest, SeveralKeysAtOnceKeepTheFilesEncodingToo) {
  UseIniFile("[String]\r\nManufacturerString=" + kLatin1Name + "\r\nProductString=x\r\n");
  ASSERT_TRUE(WriteIniKeys({{"String", "ProductString",
                             "Pr\xC3\xBC"
                             "f"}}));
  EXPECT_EQ(ReadFile(IniFilePath()), "[String]\r\nManufacturerString=" + kLatin1Name +
                                         "\r\nProductString=Pr\xFC"
                                         "f\r\n");
  ASSERT_TRUE(WriteIniKeys({{"String", "ProductString", "\xE2\x82\xAC"}}));
  EXPECT_EQ(ReadFile(IniFilePath()),
            "[String]\r\nManufacturerString=" + kUtf8Name + "\r\nProductString=\xE2\x82\xAC\r\n");
}

// This name would fit Latin-1 as well, but a file that is already UTF-8 is not converted back. The
// new key goes to the end of its section.
TEST_F(IniKeyTest, AUtf8FileStaysUtf8) {
  UseIniFile("[String]\r\nManufacturerString=" + kUtf8Name + "\r\n");
  ASSERT_TRUE(WriteIniKey("String", "ProductString", kUtf8Name));
  EXPECT_EQ(ReadFile(IniFilePath()), "[String]\r\nManufacturerString=" + kUtf8Name +
                                         "\r\nProductString=" + kUtf8Name + "\r\n");
}

TEST_F(IniKeyTest, TheCutAt255CountsCharactersAndNeverSplitsOne) {
  std::string value;
  for (int i = 0; i < 300; ++i) {
    value += "\xC3\xB6";
  }
  UseIniFile("[String]\r\nProductString=" + value + "\r\n");
  const std::string read = ReadIniKey("String", "ProductString");
  // 255 characters of two bytes each make 510 bytes. A cut at 255 bytes would keep 127 characters
  // and half of the next, which is no longer valid UTF-8.
  EXPECT_EQ(read, value.substr(0, 2 * 255));
  EXPECT_TRUE(platform::IsValidUtf8(read));
}

// Inside a read scope every key comes from one read of the file, so a load
// sees one version of it; a write of ours is seen by the next read, and
// outside the scope every read goes to the file.
TEST_F(IniChangeTest, AReadScopeReadsTheFileOnceUntilAWrite) {
  const std::string path = folder_.File("scope.ini");
  SetIniFilePath(path);
  WriteFile(path, "[S]\r\nA=1\r\nB=1\r\n");
  {
    const IniReadScope scope;
    EXPECT_EQ(ReadIniKey("S", "A"), "1");
    // Stands for another program's write. The scope does not notice it, so B still reads as 1 and
    // belongs to the same version as A.
    WriteFile(path, "[S]\r\nA=2\r\nB=2\r\n");
    EXPECT_EQ(ReadIniKey("S", "B"), "1");
    // A write through WriteIniKey ends the use of the first read. It adds C to the file as it now
    // stands, so the next read also brings in the other program's A=2.
    ASSERT_TRUE(WriteIniKey("S", "C", "3"));
    EXPECT_EQ(ReadIniKey("S", "A"), "2");
    EXPECT_EQ(ReadIniKey("S", "C"), "3");
    EXPECT_EQ(ReadIniKey("S", "Missing"), "");
  }
  WriteFile(path, "[S]\r\nA=4\r\n");
  EXPECT_EQ(ReadIniKey("S", "A"), "4");
  const IniReadScope missing;
  // The path changes inside an open scope, and the missing file reads as empty. Nothing from the
  // file read earlier may show through.
  SetIniFilePath(folder_.File("missing.ini"));
  EXPECT_EQ(ReadIniKey("S", "A"), "");
}

}  // namespace
}  // namespace orn
