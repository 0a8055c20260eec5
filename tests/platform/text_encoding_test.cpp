// UTF-8 checks, the Latin-1 fallback and counting in characters.
#include "platform/text_encoding.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace orn::platform {
namespace {

struct Utf8Row {
  const char* name;
  std::string bytes;
  bool valid;
  size_t characters;
};

void PrintTo(const Utf8Row& row, std::ostream* os) {
  *os << row.name;
}

class Utf8Test : public ::testing::TestWithParam<Utf8Row> {};

TEST_P(Utf8Test, TellsUtf8FromOtherBytesAndCountsCharacters) {
  EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid);
  EXPECT_EQ(DetectEncoding(GetParam().bytes),
            GetParam().valid ? TextEncoding::kUtf8 : TextEncoding::kLatin1);
  EXPECT_EQ(CharacterCount(GetParam().bytes), GetParam().characters);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Test,
    ::testing::Values(Utf8Row{"Empty", "", true, 0}, Utf8Row{"Ascii", "Korvane", true, 7},
                      Utf8Row{"TwoByte", "K\xC3\xB6rvane", true, 7},
                      Utf8Row{"ThreeByte", "\xC5\x9Eirket\xE2\x82\xAC", true, 7},
                      Utf8Row{"FourByte", "\xF0\x9F\x98\x80", true, 1},
                      Utf8Row{"ByteOrderMark", "\xEF\xBB\xBF[x]", true, 4},
                      Utf8Row{"Latin1", "K\xF6rvane", false, 7},
                      Utf8Row{"Overlong", "\xC0\x80", false, 2},
                      Utf8Row{"Surrogate", "\xED\xA0\x80", false, 3},
                      Utf8Row{"AboveUnicode", "\xF4\x90\x80\x80", false, 4},
                      Utf8Row{"CutAtTheEnd", "ab\xE2\x82", false, 4},
                      Utf8Row{"LoneContinuation", "\x80", false, 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Latin1Test, EveryByteIsTheCharacterOfItsNumberAndComesBack) {
  std::string all;
  for (int b = 1; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
  }
  const std::string utf8 = Latin1ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(CharacterCount(utf8), 255u);
  EXPECT_EQ(Utf8ToLatin1(utf8), all);
  EXPECT_EQ(Utf8ToLatin1("\xE2\x82\xAC"), std::nullopt);  // the euro sign has no Latin-1 byte
  EXPECT_EQ(Utf8ToLatin1("K\xF6"), std::nullopt);         // not UTF-8
}

TEST(CharacterPrefixTest, CutsBetweenCharactersOnly) {
  const std::string text = "\xC5\x9Ei\xE2\x82\xAC";
  EXPECT_EQ(CharacterPrefix(text, 0), "");
  EXPECT_EQ(CharacterPrefix(text, 1), "\xC5\x9E");
  EXPECT_EQ(CharacterPrefix(text, 2), "\xC5\x9Ei");
  EXPECT_EQ(CharacterPrefix(text, 9), text);
  EXPECT_EQ(ByteOffsetOfCharacter(text, 2), 3u);
  EXPECT_EQ(CharacterIndexOfByte(text, 3), 2u);
}

TEST(DescriptorCharacterTest, NamesTheFirstCharacterBeyondSixteenBits) {
  EXPECT_EQ(FirstCharacterBeyond16Bits("\xC5\x9Eirket\xE2\x82\xAC\xEF\xBF\xBF"), std::nullopt);
  EXPECT_EQ(FirstCharacterBeyond16Bits("ok \xF0\x9F\x98\x80 and \xF0\x9F\x98\x81"),
            "\xF0\x9F\x98\x80");
  EXPECT_EQ(FirstCharacterBeyond16Bits("K\xF6"), "\xF6");
}

TEST(AppendUtf8Test, WritesEachLengthAndReadsBack) {
  for (char32_t c : {U'A', U'\u00F6', U'\u20AC', U'\U0001F600'}) {
    std::string out;
    AppendUtf8(out, c);
    size_t at = 0;
    EXPECT_EQ(NextCodePoint(out, at), c);
    EXPECT_EQ(at, out.size());
  }
}

}  // namespace
}  // namespace orn::platform
