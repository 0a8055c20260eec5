// The ini calls: reads, listings and writes with their counts, cuts and
// line ends, hostile files, and the atomic replacement.
#include "platform/profile.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/file_text.h"
#include "support/temp_folder.h"

namespace orn::platform {
namespace {

namespace fs = std::filesystem;

using namespace std::string_literals;

// Table rows name their own test cases.
template <typename Row>
std::string RowLabel(const ::testing::TestParamInfo<Row>& row) {
  return row.param.label;
}

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }

  std::string Path(const std::string& name = "test.ini") const { return (dir_ / name).string(); }

  void Put(const std::string& bytes, const std::string& name = "test.ini") const {
    ASSERT_TRUE(orn::testing::WriteFile(Path(name), bytes));
  }

  std::string Contents(const std::string& name = "test.ini") const {
    return orn::testing::ReadFile(Path(name));
  }

  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (auto& entry : fs::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::string Get(const char* section, const char* key, const char* defaultValue = "<default>",
                  const std::string& name = "test.ini") const {
    return ReadProfileString(section, key, defaultValue == nullptr ? "" : defaultValue, Path(name),
                             1024);
  }

  orn::testing::TempFolder folder_{"orn-profile"};
  fs::path dir_ = folder_.Path();
};

// The example file of the behaviour tables.
const std::string kExample =
    "[section1]\r\nname1=val1\r\nname2=\"val2\"\r\nname3\r\nname4=a\r\n[section2]\r\n";

struct ReadCase {
  const char* label;
  const char* section;
  const char* key;
  const char* defaultValue;
  uint32_t size;
  uint32_t result;
  std::string buffer;  // the leading bytes of the buffer; the rest must stay 0xCC
};

class ExampleFileReads : public ProfileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ExampleFileReads, ReturnTheCountAndFillOnlyTheirPartOfTheBuffer) {
  const ReadCase& c = GetParam();
  Put(kExample);
  std::vector<char> buffer(c.size, '\xCC');
  uint32_t n =
      GetPrivateProfileString(c.section, c.key, c.defaultValue, buffer.data(), c.size, Path());
  EXPECT_EQ(n, c.result);
  ASSERT_LE(c.buffer.size(), buffer.size());
  EXPECT_EQ(std::string(buffer.data(), c.buffer.size()), c.buffer);
  for (size_t i = c.buffer.size(); i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], '\xCC') << "stale byte overwritten at " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExampleFileReads,
    ::testing::Values(
        ReadCase{"ValueCutToSizeMinusOne", "section1", "name1", "default", 4, 3, "val\0"s},
        ReadCase{"ValueWithRoomForTerminator", "section1", "name1", "default", 5, 4, "val1\0"s},
        ReadCase{"KeyMatchedWithoutCase", "section1", "NaMe1", "default", 10, 4, "val1\0"s},
        ReadCase{"SectionMatchedWithoutCase", "SECTION1", "name1", "default", 10, 4, "val1\0"s},
        ReadCase{"BlanksAroundCallerNamesIgnored", "  section1 ", " name1  ", "default", 10, 4,
                 "val1\0"s},
        ReadCase{"QuotesRemoved", "section1", "name2", "default", 10, 4, "val2\0"s},
        ReadCase{"QuotedValueCut", "section1", "name2", "default", 3, 2, "va\0"s},
        ReadCase{"LineWithoutEqualsIsNoKey", "section1", "name3", "default", 10, 7, "default\0"s},
        ReadCase{"OneCharacter", "section1", "name4", "default", 10, 1, "a\0"s},
        ReadCase{"OneCharacterWithoutRoom", "section1", "name4", "default", 1, 0, "\0"s},
        ReadCase{"MissingSectionGivesDefault", "nosuch", "name1", "default", 10, 7, "default\0"s},
        ReadCase{"MissingKeyGivesDefault", "section1", "nosuch", "default", 10, 7, "default\0"s},
        ReadCase{"DefaultLosesTrailingBlanks", "section1", "nosuch", "one two  \t", 20, 7,
                 "one two\0"s},
        ReadCase{"DefaultKeepsLeadingBlanks", "section1", "nosuch", "  x", 20, 3, "  x\0"s},
        ReadCase{"DefaultCut", "section1", "nosuch", "default", 4, 3, "def\0"s},
        ReadCase{"NullDefaultIsEmpty", "section1", "nosuch", nullptr, 10, 0, "\0"s},
        ReadCase{"EmptySectionNameGivesDefault", "", "name1", "default", 10, 7, "default\0"s},
        ReadCase{"EmptyKeyNameGivesDefault", "section1", "", "default", 10, 7, "default\0"s},
        ReadCase{"KeyListing", "section1", nullptr, "", 100, 18, "name1\0name2\0name4\0\0"s},
        ReadCase{"KeyListingExactFit", "section1", nullptr, "", 19, 18, "name1\0name2\0name4\0\0"s},
        ReadCase{"KeyListingCut", "section1", nullptr, "default", 16, 14, "name1\0name2\0na\0\0"s},
        ReadCase{"KeyListingCutAtANameEnd", "section1", nullptr, "", 14, 12, "name1\0name2\0\0\0"s},
        ReadCase{"KeyListingInTwoBytes", "section1", nullptr, "", 2, 0, "\0\0"s},
        ReadCase{"KeyListingOfEmptySection", "section2", nullptr, "", 10, 0, "\0\0"s},
        ReadCase{"KeyListingOfMissingSectionGivesDefault", "nosuch", nullptr, "dflt", 10, 4,
                 "dflt\0\0"s},
        ReadCase{"SectionListing", nullptr, nullptr, "", 100, 18, "section1\0section2\0\0"s},
        ReadCase{"SectionListingCut", nullptr, "name1", "default", 16, 14, "section1\0secti\0\0"s}),
    RowLabel<ReadCase>);

TEST_F(ProfileTest, SizeZeroReturnsZeroAndLeavesTheBufferAlone) {
  Put(kExample);
  char buffer[4] = {'\xCC', '\xCC', '\xCC', '\xCC'};
  EXPECT_EQ(GetPrivateProfileString("section1", "name1", "d", buffer, 0, Path()), 0u);
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "d", buffer, 0, Path()), 0u);
  EXPECT_EQ(std::string(buffer, 4), "\xCC\xCC\xCC\xCC");
  EXPECT_EQ(GetPrivateProfileString("section1", "name1", "d", nullptr, 10, Path()), 0u);
}

TEST_F(ProfileTest, ValueOfThreeHundredCharactersReadsAsItsFirst255) {
  const std::string value(300, 'p');
  Put("[String]\r\nProductString=" + value + "\r\n");
  EXPECT_EQ(ReadProfileString("String", "ProductString", "", Path()), value.substr(0, 255));
  char buffer[256];
  EXPECT_EQ(GetPrivateProfileString("String", "ProductString", "", buffer, 256, Path()), 255u);
  EXPECT_EQ(buffer[255], '\0');
  EXPECT_EQ(FindProfileValue("String", "ProductString", Path()), value);
}

struct ParseCase {
  const char* label;
  std::string file;
  const char* section;
  const char* key;
  const char* value;  // "<default>" when the key is not found
};

class LineParsing : public ProfileTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(LineParsing, FindsTheValueOfTheKey) {
  const ParseCase& c = GetParam();
  Put(c.file);
  EXPECT_EQ(Get(c.section, c.key), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineParsing,
    ::testing::Values(
        ParseCase{"BlanksInsideBracketsTrimmed", "[ section1 ]\nk=v\n", "section1", "k", "v"},
        ParseCase{"BlanksAroundKeyEqualsAndValueTrimmed", "[s]\n  Key1  =  value one  \n", "s",
                  "key1", "value one"},
        ParseCase{"TabsAreBlanks", "[s]\n\tk\t=\tv\t\n", "s", "k", "v"},
        ParseCase{"ValueIsAllAfterTheFirstEquals", "[s]\na==b=c\n", "s", "a", "=b=c"},
        ParseCase{"SingleQuotesRemoved", "[s]\nname2='val2'\n", "s", "name2", "val2"},
        ParseCase{"QuotesInsideBlanksRemoved", "[s]\nq = \" x \" \n", "s", "q", " x "},
        ParseCase{"OnlyOnePairOfQuotesRemoved", "[s]\nq=\"\"x\"\"\n", "s", "q", "\"x\""},
        ParseCase{"UnmatchedQuoteKept", "[s]\nq=\"abc\n", "s", "q", "\"abc"},
        ParseCase{"LoneQuoteKept", "[s]\nq=\"\n", "s", "q", "\""},
        ParseCase{"EmptyQuotesGiveEmptyText", "[s]\nq=\"\"\n", "s", "q", ""},
        ParseCase{"DifferentQuotesKept", "[s]\nq=\"a'\n", "s", "q", "\"a'"},
        ParseCase{"NoInlineComments", "[s]\ninl=val ; trailing\n", "s", "inl", "val ; trailing"},
        ParseCase{"EmptyValueIsNotTheDefault", "[s]\nkey=\n", "s", "key", ""},
        ParseCase{"FirstOfTwoEqualKeysWins", "[s]\nk=first\nK=second\n", "s", "k", "first"},
        ParseCase{"OnlyFirstOfTwoEqualSectionsSearched", "[s]\na=1\n[t]\n[S]\nb=2\n", "s", "b",
                  "<default>"},
        ParseCase{"LaterSectionFound", "[s]\na=1\n[t]\nb=2\n", "t", "b", "2"},
        ParseCase{"KeyBeforeAnySectionBelongsToNone", "k=v\n[s]\n", "s", "k", "<default>"},
        ParseCase{"TextAfterClosingBracketIgnored", "[s] ; note\nk=v\n", "s", "k", "v"},
        ParseCase{"LastBracketClosesTheName", "[a]b]\nk=v\n", "a]b", "k", "v"},
        ParseCase{"BracketWithoutCloseIsNoSection", "[s]\n[broken\nk=v\n", "s", "k", "v"},
        ParseCase{"CommentKeyIsReadableByName", "[s]\n;c=1\n", "s", ";c", "1"},
        ParseCase{"LfLineEnds", "[s]\na=1\nb=2\n", "s", "b", "2"},
        ParseCase{"CrLineEnds", "[s]\ra=1\rb=2\r", "s", "b", "2"},
        ParseCase{"CrLfLineEnds", "[s]\r\na=1\r\nb=2\r\n", "s", "b", "2"},
        ParseCase{"MixedLineEnds", "[s]\ra=1\nb=2\r\nc=3", "s", "c", "3"},
        ParseCase{"LastLineWithoutLineEnd", "[s]\nb=2", "s", "b", "2"},
        ParseCase{"Utf8MarkBeforeFirstSection", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
        ParseCase{"NulEndsTheValue", "[s]\nk=ab\0cd\n"s, "s", "k", "ab"},
        ParseCase{"NulLinesDoNotHideLaterKeys", "\0\0[x\0]\n[s]\n\0=\0\nk=v\n"s, "s", "k", "v"}),
    RowLabel<ParseCase>);

TEST_F(ProfileTest, KeyListingLeavesOutCommentsEmptyNamesAndOtherSections) {
  Put("[s]\n;comment=1\n  ; indented=2\n=nameless\nk1=a\nk1=b\nplain line\nk2=\n[t]\nk3=c\n");
  char buffer[64];
  uint32_t n = GetPrivateProfileString("s", nullptr, "", buffer, sizeof buffer, Path());
  EXPECT_EQ(std::string(buffer, n + 1), "k1\0k1\0k2\0\0"s);
}

TEST_F(ProfileTest, MissingFileGivesTheDefaultAndEmptyListings) {
  EXPECT_EQ(Get("s", "k", "fallback"), "fallback");
  EXPECT_EQ(FindProfileValue("s", "k", Path()), std::nullopt);
  char buffer[8];
  std::memset(buffer, 0xCC, sizeof buffer);
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, Path()), 0u);
  EXPECT_EQ(std::string(buffer, 2), "\0\0"s);
}

TEST_F(ProfileTest, FindProfileValueTellsAnEmptyValueFromAMissingOne) {
  Put("[s]\nempty=\nquoted=\"q\"\n");
  EXPECT_EQ(FindProfileValue("s", "empty", Path()), "");
  EXPECT_EQ(FindProfileValue("s", "quoted", Path()), "q");
  EXPECT_EQ(FindProfileValue("s", "missing", Path()), std::nullopt);
  EXPECT_EQ(FindProfileValue("nosuch", "empty", Path()), std::nullopt);
}

TEST_F(ProfileTest, PathsThatAreNoFilesReadLikeAMissingFile) {
  Put("[s]\nk=v\n");
  fs::create_directory(Path("folder.ini"));
  Put("[s]\nk=v\n", "folder.ini/inner.ini");
  for (const std::string& path : {Path("folder.ini"), std::string(), std::string("/dev/zero"),
                                  Path("test.ini/below"), Path("folder.ini/")}) {
    SCOPED_TRACE(path);
    char buffer[32];
    EXPECT_EQ(GetPrivateProfileString("s", "k", "d", buffer, sizeof buffer, path), 1u);
    EXPECT_STREQ(buffer, "d");
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, path), 0u);
  }
}

TEST_F(ProfileTest, BinaryGarbageNeitherCrashesTheReaderNorHidesALaterSection) {
  std::mt19937 random(62);
  std::string garbage(1 << 20, '\0');
  for (char& c : garbage) {
    c = static_cast<char>(random());
  }
  Put(garbage);
  EXPECT_EQ(Get("s", "k"), "<default>");
  std::vector<char> buffer(1025, '\xCC');
  uint32_t n = GetPrivateProfileString(nullptr, nullptr, "", buffer.data(), 1025, Path());
  ASSERT_LE(n, 1023u);
  EXPECT_NE(std::string(buffer.data(), n + 2).find("\0\0"s), std::string::npos);

  Put(garbage + "\n[s]\nk=v\n");
  EXPECT_EQ(Get("s", "k"), "v");
  ASSERT_TRUE(WritePrivateProfileString("s", "k", "w", Path()));
  EXPECT_EQ(Contents(), garbage + "\n[s]\nk=w\n");
}

TEST_F(ProfileTest, TenMegabyteLinesAreReadWhole) {
  const std::string big(10 << 20, 'x');
  const std::string head = "[" + big + "\n" + big + "]\n[s]\nbig=" + big + "\n";
  Put(head + "k=v\n");
  EXPECT_EQ(Get("s", "k"), "v");
  EXPECT_EQ(ReadProfileString("s", "big", "", Path()), big.substr(0, 255));
  EXPECT_EQ(FindProfileValue("s", "big", Path())->size(), big.size());
  ASSERT_TRUE(WritePrivateProfileString("s", "k", "w", Path()));
  EXPECT_EQ(Get("s", "k"), "w");
  EXPECT_TRUE(Contents() == head + "k=w\n");
}

struct WriteCase {
  const char* label;
  std::optional<std::string> before;  // nullopt: no file
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

class Writes : public ProfileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(Writes, EditTheFileInPlaceAndKeepEverythingElse) {
  const WriteCase& c = GetParam();
  if (c.before) {
    Put(*c.before);
  }
  ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, Path()));
  EXPECT_EQ(Contents(), c.after);
  EXPECT_EQ(Entries(), std::set<std::string>{"test.ini"}) << "temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Writes,
    ::testing::Values(
        WriteCase{"ExistingKeyReplacedInPlace", "; head\n[s]\na=1\n\nb=2\n[t]\na=1\n", "s", "a",
                  "9", "; head\n[s]\na=9\n\nb=2\n[t]\na=1\n"},
        WriteCase{"CrLfFileStaysCrLf", "[s]\r\na=1\r\n", "s", "b", "2", "[s]\r\na=1\r\nb=2\r\n"},
        WriteCase{"LfFileStaysLf", "[s]\na=1\n", "s", "b", "2", "[s]\na=1\nb=2\n"},
        WriteCase{"CrFileStaysCr", "[s]\ra=1\r", "s", "b", "2", "[s]\ra=1\rb=2\r"},
        WriteCase{"NewSectionTakesTheFilesLineEnds", "[s]\na=1\n", "t", "k", "v",
                  "[s]\na=1\n[t]\nk=v\n"},
        WriteCase{"NewKeyIsTheLastLineOfItsSection", "[s]\na=1\n[t]\nb=2\n", "s", "c", "3",
                  "[s]\na=1\nc=3\n[t]\nb=2\n"},
        WriteCase{"NewKeyGoesBeforeBlankLinesAndTheNextSectionsComment",
                  "[s]\na=1\n\n; about t\n[t]\n", "s", "b", "2",
                  "[s]\na=1\nb=2\n\n; about t\n[t]\n"},
        WriteCase{"NewKeyFollowsALineWithoutEquals", "[s]\na=1\nname3\n", "s", "b", "2",
                  "[s]\na=1\nname3\nb=2\n"},
        WriteCase{"NewKeyInEmptySectionFollowsTheHeader", "[s]\n[t]\n", "s", "b", "2",
                  "[s]\nb=2\n[t]\n"},
        WriteCase{"NewKeyAfterLastLineWithoutLineEnd", "[s]\na=1", "s", "b", "2",
                  "[s]\na=1\nb=2\n"},
        WriteCase{"NewSectionAfterLastLineWithoutLineEnd", "[s]\na=1", "t", "k", "v",
                  "[s]\na=1\n[t]\nk=v\n"},
        WriteCase{"NewFileGetsCrLf", std::nullopt, "s", "k", "v", "[s]\r\nk=v\r\n"},
        WriteCase{"EmptyFileGetsCrLf", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
        WriteCase{"EmptyValue", "[s]\na=1\n", "s", "a", "", "[s]\na=\n"},
        WriteCase{"LeadingBlanksRemovedTrailingKept", "[s]\na=1\n", "s", "a", " \t x  ",
                  "[s]\na=x  \n"},
        WriteCase{"FileSpellingOfExistingNamesKept", "[Sec]\nKey=1\n", " SEC ", "KEY", "2",
                  "[Sec]\nKey=2\n"},
        WriteCase{"CallerSpellingOfNewNames", "[Sec]\nKey=1\n", "sec", "NewKey", "3",
                  "[Sec]\nKey=1\nNewKey=3\n"},
        WriteCase{"IndentationOfTheKeyKept", "[s]\n  a  =  1  \n", "s", "a", "2", "[s]\n  a=2\n"},
        WriteCase{"OnlyTheFirstOfEqualKeysReplaced", "[s]\na=1\na=2\n", "s", "a", "9",
                  "[s]\na=9\na=2\n"},
        WriteCase{"WrittenIntoTheFirstOfEqualSections", "[s]\na=1\n[t]\n[s]\nb=2\n", "s", "b", "3",
                  "[s]\na=1\nb=3\n[t]\n[s]\nb=2\n"},
        WriteCase{"CommentsAndPlainLinesStay", "[s]\n; c\nname3\na=1\n# d\n", "s", "a", "2",
                  "[s]\n; c\nname3\na=2\n# d\n"},
        WriteCase{"SameValueLeavesTheFormattingAlone", "[s]\na = 1 \n", "s", "a", "1",
                  "[s]\na = 1 \n"},
        WriteCase{"KeyDeleted", "[s]\na=1\nb=2\n", "s", "a", nullptr, "[s]\nb=2\n"},
        WriteCase{"KeyDeletedWithEveryCopyInItsSection", "[s]\na=1\nA=2\n[t]\na=3\n", "s", "a",
                  nullptr, "[s]\n[t]\na=3\n"},
        WriteCase{"DeletingAMissingKeyChangesNothing", "[s]\na=1\n", "s", "b", nullptr,
                  "[s]\na=1\n"},
        WriteCase{"DeletingAKeyOfAMissingSectionChangesNothing", "[s]\na=1\n", "t", "a", nullptr,
                  "[s]\na=1\n"},
        WriteCase{"SectionDeleted", "; top\n[s]\na=1\n; c\n[t]\nb=2\n", "S", nullptr, nullptr,
                  "; top\n[t]\nb=2\n"},
        WriteCase{"SectionDeletedWithEveryCopy", "[s]\na=1\n[t]\nb=2\n[S]\nc=3\n", "s", nullptr,
                  nullptr, "[t]\nb=2\n"},
        WriteCase{"DeletingAMissingSectionChangesNothing", "[s]\na=1\n", "t", nullptr, nullptr,
                  "[s]\na=1\n"},
        WriteCase{"Utf8MarkKeptWhenTheFirstSectionGoes", "\xEF\xBB\xBF[s]\na=1\n[t]\nb=2\n", "s",
                  nullptr, nullptr, "\xEF\xBB\xBF[t]\nb=2\n"},
        WriteCase{"Utf8MarkKeptBeforeAnEditedFile", "\xEF\xBB\xBF[s]\na=1\n", "s", "a", "2",
                  "\xEF\xBB\xBF[s]\na=2\n"}),
    RowLabel<WriteCase>);

TEST_F(ProfileTest, NewFileOfThreeSectionsHasCrLfLinesAndNoBlankLines) {
  ASSERT_TRUE(WritePrivateProfileString("App1", "key1", "string1", Path()));
  ASSERT_TRUE(WritePrivateProfileString("App1", "key2", "string2", Path()));
  ASSERT_TRUE(WritePrivateProfileString("App1", "key3", "string3", Path()));
  ASSERT_TRUE(WritePrivateProfileString("App2", "key4", "string4", Path()));
  ASSERT_TRUE(WritePrivateProfileString("App3", "key5", "string5", Path()));
  EXPECT_EQ(Contents(),
            "[App1]\r\nkey1=string1\r\nkey2=string2\r\nkey3=string3\r\n"
            "[App2]\r\nkey4=string4\r\n[App3]\r\nkey5=string5\r\n");
}

TEST_F(ProfileTest, WrittenValuesReadBack) {
  ASSERT_TRUE(
      WritePrivateProfileString("MacAddress", "CurrentMacAddress", "02:00:00:00:00:01", Path()));
  ASSERT_TRUE(
      WritePrivateProfileString("MacAddress", "CurrentMacAddress", "02:00:00:00:00:02", Path()));
  EXPECT_EQ(Get("macaddress", "currentmacaddress"), "02:00:00:00:00:02");
  ASSERT_TRUE(WritePrivateProfileString("MacAddress", "CurrentMacAddress", nullptr, Path()));
  EXPECT_EQ(Get("MacAddress", "CurrentMacAddress"), "<default>");
}

TEST_F(ProfileTest, DeletingFromAMissingFileCreatesNothing) {
  EXPECT_TRUE(WritePrivateProfileString("s", "k", nullptr, Path()));
  EXPECT_TRUE(WritePrivateProfileString("s", nullptr, nullptr, Path()));
  EXPECT_TRUE(Entries().empty());
}

TEST_F(ProfileTest, WritingTheValueAKeyHasLeavesTheFileUntouched) {
  Put("[s]\r\na=1\r\n");
  struct stat before {};
  ASSERT_EQ(::stat(Path().c_str(), &before), 0);
  ASSERT_TRUE(WritePrivateProfileString("s", "a", "1", Path()));
  struct stat after {};
  ASSERT_EQ(::stat(Path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// Several values in one replacement: each applied as its own write would
// apply it, or none of them when one is refused.
TEST_F(ProfileTest, SeveralValuesGoInOneReplacementOrNotAtAll) {
  Put("[MacAddress]\r\nCurrentMacAddress=02:00:00:00:00:01\r\n[SerialNumber]\r\n"
      "CurrentSerialNumber=0001\r\n");
  struct stat before {};
  ASSERT_EQ(::stat(Path().c_str(), &before), 0);
  ASSERT_TRUE(WritePrivateProfileStrings({{"MacAddress", "CurrentMacAddress", "02:00:00:00:00:02"},
                                          {"SerialNumber", "CurrentSerialNumber", "0002"},
                                          {"New", "Key", "x"}},
                                         Path()));
  EXPECT_EQ(Contents(),
            "[MacAddress]\r\nCurrentMacAddress=02:00:00:00:00:02\r\n[SerialNumber]\r\n"
            "CurrentSerialNumber=0002\r\n[New]\r\nKey=x\r\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{"test.ini"}));

  const std::string kept = Contents();
  struct stat written {};
  ASSERT_EQ(::stat(Path().c_str(), &written), 0);
  EXPECT_NE(written.st_ino, before.st_ino);
  EXPECT_FALSE(WritePrivateProfileStrings({{"MacAddress", "CurrentMacAddress", "02:00:00:00:00:03"},
                                           {"SerialNumber", "CurrentSerialNumber", "00\r\n03"}},
                                          Path()));
  EXPECT_EQ(Contents(), kept);
  // Nothing to change: the file stays the same file.
  ASSERT_TRUE(
      WritePrivateProfileStrings({{"SerialNumber", "CurrentSerialNumber", "0002"}}, Path()));
  struct stat after {};
  ASSERT_EQ(::stat(Path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, written.st_ino);
}

struct RefusedCase {
  const char* label;
  const char* section;
  const char* key;
  const char* value;
};

class RefusedWrites : public ProfileTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedWrites, FailAndLeaveTheFileAsItWas) {
  const RefusedCase& c = GetParam();
  const std::string before = "[s]\r\na=1\r\n";
  Put(before);
  EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, Path()));
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(Entries(), std::set<std::string>{"test.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedWrites,
    ::testing::Values(RefusedCase{"ValueWithLineFeedWouldForgeASection", "s", "a", "1\n[evil]"},
                      RefusedCase{"ValueWithCarriageReturn", "s", "a", "1\rb=2"},
                      RefusedCase{"KeyWithEquals", "s", "a=b", "1"},
                      RefusedCase{"KeyWithLineBreak", "s", "a\nb", "1"},
                      RefusedCase{"KeyThatWouldReadAsASection", "s", "[x", "y]"},
                      RefusedCase{"BlankKey", "s", "  ", "1"},
                      RefusedCase{"EmptySection", "", "a", "1"},
                      RefusedCase{"SectionWithLineBreak", "s]\n[t", "a", "1"},
                      RefusedCase{"NoSection", nullptr, "a", "1"}),
    RowLabel<RefusedCase>);

TEST_F(ProfileTest, WriteIntoAMissingFolderFailsAndCreatesNothing) {
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", Path("nosuch/test.ini")));
  EXPECT_FALSE(fs::exists(Path("nosuch")));
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", ""));
}

TEST_F(ProfileTest, DirectoryInTheWayFailsAndLeavesItsContents) {
  fs::create_directory(Path());
  Put("keep", "test.ini/inner");
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", Path()));
  // The rename itself fails here: the temporary file is written, then removed.
  EXPECT_FALSE(ReplaceFileAtomically(Path(), "[s]\r\nk=v\r\n"));
  EXPECT_EQ(Contents("test.ini/inner"), "keep");
  EXPECT_EQ(Entries(), std::set<std::string>{"test.ini"});
}

TEST_F(ProfileTest, ReadOnlyFileIsNotReplacedEvenByTheSuperuser) {
  const std::string before = "[s]\r\na=1\r\n";
  Put(before);
  fs::permissions(Path(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(WritePrivateProfileString("s", "a", "2", Path()));
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(Entries(), std::set<std::string>{"test.ini"});
}

TEST_F(ProfileTest, ReadOnlyFolderFailsTheWriteAndKeepsTheOldFile) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "the superuser writes into read-only folders";
  }
  const std::string before = "[s]\r\na=1\r\n";
  Put(before);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  const bool written = WritePrivateProfileString("s", "a", "2", Path());
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_FALSE(written);
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(Entries(), std::set<std::string>{"test.ini"});
}

TEST_F(ProfileTest, WriteThatRunsOutOfSpaceLeavesTheOldFileWhole) {
  const std::string before = "[s]\r\na=1\r\n";
  Put(before);
  // A file-size limit stops the superuser's writes as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WritePrivateProfileString("s", "a", std::string(8192, 'x').c_str(), Path());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(Entries(), std::set<std::string>{"test.ini"});
}

TEST_F(ProfileTest, ReplacementKeepsThePermissionBitsOfTheOldFile) {
  Put("[s]\na=1\n");
  fs::permissions(Path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(WritePrivateProfileString("s", "a", "2", Path()));
  EXPECT_EQ(fs::status(Path()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ProfileTest, NewFileFollowsTheUmask) {
  const mode_t saved = ::umask(027);
  const bool written = WritePrivateProfileString("s", "a", "1", Path());
  ::umask(saved);
  ASSERT_TRUE(written);
  EXPECT_EQ(fs::status(Path()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ProfileTest, WriteThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
  fs::create_directory(Path("real"));
  Put("[s]\na=1\n", "real/target.ini");
  fs::create_symlink(Path("real/target.ini"), Path("link.ini"));
  ASSERT_TRUE(WritePrivateProfileString("s", "a", "2", Path("link.ini")));
  EXPECT_TRUE(fs::is_symlink(Path("link.ini")));
  EXPECT_EQ(Contents("real/target.ini"), "[s]\na=2\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{"link.ini", "real"}));
}

TEST_F(ProfileTest, ReplaceFileAtomicallyWritesAnyBytes) {
  const std::string bytes = "\0\xCC\r\n\xFF"s;
  ASSERT_TRUE(ReplaceFileAtomically(Path("image.bin"), bytes));
  EXPECT_EQ(Contents("image.bin"), bytes);
  ASSERT_TRUE(ReplaceFileAtomically(Path("image.bin"), ""));
  EXPECT_EQ(Contents("image.bin"), "");
  EXPECT_EQ(Entries(), std::set<std::string>{"image.bin"});
}

}  // namespace
}  // namespace orn::platform
