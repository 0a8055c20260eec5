// The ledger's texts: serial numbers, refusals, hidden passwords,
// and which ledger a station uses.
#include <iterator>
#include <libpq-fe.h>
#include <stdlib.h>

#include "ledger/connection_string.h"
#include "ledger_fixture.h"
#include "platform/settings_store.h"

namespace orn::ledger::testing {
namespace {

TEST(LedgerTexts, SerialNumbersKeepTheirWidthAndGrowPastIt) {
  EXPECT_EQ(SerialText(10, 4), "000a");
  EXPECT_EQ(SerialText(0x10000, 4), "10000");
}

TEST(LedgerTexts, PasswordsAreHidden) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {
           Case{"postgresql://line:pw@db.example/ledger",
                "postgresql://line:***@db.example/ledger"},
           Case{"postgres://line:p%40w@db/ledger?sslmode=require",
                "postgres://line:***@db/ledger?sslmode=require"},
           Case{"postgresql://line@db/ledger?password=pw&sslmode=require",
                "postgresql://line@db/ledger?password=***&sslmode=require"},
           Case{"host=db password='p w' user=line", "host=db password=*** user=line"},
           Case{"postgresql://db/ledger", "postgresql://db/ledger"},
           // A URI's password runs to the "@": "?", "#", spaces and colons
           // are part of it.
           Case{"postgresql://line:s?cr#t x@db/ledger", "postgresql://line:***@db/ledger"},
           Case{"postgresql://line:a:b@db:5433/ledger", "postgresql://line:***@db:5433/ledger"},
           Case{"postgresql://line:secret@db/ledger?password=other",
                "postgresql://line:***@db/ledger?password=***"},
           // Percent-encoded parameter names are the names libpq reads.
           Case{"postgresql://line@db/ledger?%70assword=secret",
                "postgresql://line@db/ledger?%70assword=***"},
           Case{"postgresql://line@db/ledger?sslmode=require&pass%77ord=secret",
                "postgresql://line@db/ledger?sslmode=require&pass%77ord=***"},
           Case{"postgresql://line@db/ledger?sslpassword=secret",
                "postgresql://line@db/ledger?sslpassword=***"},
           // A string that cannot be read shows nothing past its scheme.
           Case{"postgresql://line@db/ledger?password=sec%zzret", "postgresql://***"},
           Case{"postgresql://line@db/ledger?password%3Dsecret", "postgresql://***"},
           Case{"postgresql://line@db/ledger?password=a=secret", "postgresql://***"},
           Case{"postgresql://line:secret@[::1/ledger", "postgresql://***"},
           Case{"postgresql://line:se%00cret@db/ledger", "postgresql://***"},
           // keyword=value: backslash escapes, quotes, spaces around "=".
           Case{"host=db password=sec\\ ret&x user=line", "host=db password=*** user=line"},
           Case{"password = 'it\\'s secret' host=db", "password = *** host=db"},
           Case{"host=db password=secret extra", "***"},
           Case{"host=db password='secret", "***"},
           // Other URIs by the same rules; texts that are no connection string as they are.
           Case{"mysql://u:secret@h/db", "mysql://u:***@h/db"},
           Case{"sqlite:/x.db", "sqlite:/x.db"},
           Case{"mysql", "mysql"},
       }) {
    EXPECT_EQ(RedactConnectionString(c.in), c.out) << c.in;
  }
}

TEST(LedgerTexts, ConnectionStringsAreReadAsLibpqReadsThem) {
  const ParsedConnection uri = ParseConnectionString(
      "postgresql://li%6Ee:p%40s?s@h1:5433,[::1]:5434/led%20ger?%70assword=x&sslmode=require");
  ASSERT_TRUE(uri.ok) << uri.error;
  std::vector<std::pair<std::string, std::string>> options;
  for (const ConnectionOption& option : uri.options) {
    options.emplace_back(option.keyword, option.value);
  }
  EXPECT_EQ(options, (std::vector<std::pair<std::string, std::string>>{{"user", "line"},
                                                                       {"password", "p@s?s"},
                                                                       {"host", "h1,::1"},
                                                                       {"port", "5433,5434"},
                                                                       {"dbname", "led ger"},
                                                                       {"password", "x"},
                                                                       {"sslmode", "require"}}));
  const ParsedConnection words = ParseConnectionString("host = db password='a \\'b' user=x\\ y");
  ASSERT_TRUE(words.ok) << words.error;
  ASSERT_EQ(words.options.size(), 3u);
  EXPECT_EQ(words.options[1].value, "a 'b");
  EXPECT_EQ(words.options[2].value, "x y");
  // Why a string cannot be read never quotes it.
  const ParsedConnection bad = ParseConnectionString("postgresql://u@h/d?password=sec%zzret");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error,
            "a percent-encoded character in the query parameter password is not two hexadecimal "
            "digits");
}

// The reading agrees with libpq's own on strings made of the characters
// that matter: whatever libpq reads, it reads too, to the same values.
TEST(LedgerTexts, ConnectionStringsReadTheSameAsLibpqReadsThem) {
  const std::string pieces[] = {
      ":",   "@",   "/",           "?",         "#",     " ",     "%",       "%4",    "%41",
      "%00", "=",   "&",           ",",         "[",     "]",     "'",       "\\",    "a",
      "pw",  "x y", "%70assword=", "password=", "user=", "host=", "dbname=", "port=5"};
  const std::string starts[] = {"postgresql://", "postgres://",      "postgresql://u:", "",
                                "password=",     "host=h password='"};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  int readByLibpq = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = starts[next(std::size(starts))];
    for (uint32_t n = next(9); n > 0; --n) {
      text += pieces[next(std::size(pieces))];
    }
    char* why = nullptr;
    PQconninfoOption* theirs = PQconninfoParse(text.c_str(), &why);
    PQfreemem(why);
    const ParsedConnection ours = ParseConnectionString(text);
    if (theirs == nullptr) {
      continue;  // libpq refuses it (ours may still read it: unknown names are libpq's to refuse)
    }
    ++readByLibpq;
    EXPECT_TRUE(ours.ok) << text << ": " << ours.error;
    for (PQconninfoOption* option = theirs; option->keyword != nullptr; ++option) {
      std::string mine;
      bool given = false;
      for (const ConnectionOption& o : ours.options) {
        if (o.keyword == option->keyword) {
          mine = o.value;
          given = true;
        }
      }
      if (option->val != nullptr && std::string(option->keyword) != "sslmode") {
        EXPECT_TRUE(given) << text << ": " << option->keyword;
        EXPECT_EQ(mine, option->val) << text << ": " << option->keyword;
      }
    }
    PQconninfoFree(theirs);
  }
  EXPECT_GT(readByLibpq, 1000);
}

TEST(LedgerTexts, LibpqMessagesLoseEverySecretOfTheString) {
  struct Case {
    const char* connection;
    const char* message;
    const char* out;
  };
  for (const Case& c : {
           Case{"postgresql://line:s?cr#t x@db/ledger",
                "could not read \"postgresql://line:s?cr#t x@db/ledger\"",
                "could not read \"postgresql://line:***@db/ledger\""},
           Case{"postgresql://line:p%40ss@db/ledger", "odd value \"p@ss\" and p%40ss",
                "odd value \"***\" and ***"},
           Case{"host=db password='a b'", "bad token 'a b'", "bad token ***"},
           Case{"postgresql://line:secret@db/ledger",
                "FATAL:  password authentication failed for user \"line\"",
                "FATAL:  password authentication failed for user \"line\""},
           // A string that cannot be read: nothing quoted is passed on.
           Case{"postgresql://line@db/ledger?password=sec%zzret",
                "invalid percent-encoded token: \"sec%zzret\"",
                "invalid percent-encoded token: \"***\""},
       }) {
    EXPECT_EQ(RedactLibpqMessage(c.message, c.connection), c.out) << c.connection;
  }
}

TEST(LedgerTexts, TheLedgerIsChosenByOptionThenEnvironmentThenSettings) {
  orn::testing::TempFolder folder("orn-ledger");
  platform::SetSettingsFile(folder.File("settings.ini"));
  ::unsetenv(kLedgerEnvironment);
  EXPECT_EQ(ResolveLedgerSpec(""), "sqlite");
  ASSERT_TRUE(platform::WriteRegistryValue(platform::kUtilitySettingsKey, kLedgerSettingName,
                                           "postgresql://stored/ledger"));
  EXPECT_EQ(ResolveLedgerSpec(""), "postgresql://stored/ledger");
  ::setenv(kLedgerEnvironment, "postgresql://env/ledger", 1);
  EXPECT_EQ(ResolveLedgerSpec(""), "postgresql://env/ledger");
  EXPECT_EQ(ResolveLedgerSpec("sqlite:/x.db"), "sqlite:/x.db");
  ::unsetenv(kLedgerEnvironment);
  platform::SetSettingsFile("");
}

TEST(LedgerTexts, TheChoiceSaysWhereItCameFrom) {
  orn::testing::TempFolder folder("orn-ledger");
  const std::string settings = folder.File("settings.ini");
  platform::SetSettingsFile(settings);
  ::unsetenv(kLedgerEnvironment);
  EXPECT_EQ(ResolveLedgerChoice("").source, "the default");
  ASSERT_TRUE(platform::WriteRegistryValue(platform::kUtilitySettingsKey, kLedgerSettingName,
                                           "postgresql://line:pw@stored/ledger"));
  const LedgerChoice stored = ResolveLedgerChoice("");
  EXPECT_EQ(LedgerSourceLine(stored),
            "The ledger \"postgresql://line:***@stored/ledger\" was "
            "chosen by the settings file " +
                settings + " (Ledger=).");
  ::setenv(kLedgerEnvironment, "bogus", 1);
  EXPECT_EQ(ResolveLedgerChoice("").source, "$ORN62XX_LEDGER");
  EXPECT_EQ(ResolveLedgerChoice("sqlite:/x.db").source, "the --ledger option");
  ::unsetenv(kLedgerEnvironment);
  platform::SetSettingsFile("");
}

// A station name as a CSV cell: what a spreadsheet would run is neutralised,
// and the file is valid UTF-8.
TEST(LedgerTexts, CsvCellsAreNeverFormulasAndAlwaysUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"=cmd", "'=cmd"},
      {"  =cmd", "'  =cmd"},
      {" +1", "' +1"},
      {"   -2", "'   -2"},
      {" @SUM(A1)", "' @SUM(A1)"},
      {"\n=cmd", "\"'\n=cmd\""},
      {"\tx", "'\tx"},
      {"line 1", "line 1"},
      {"a-b", "a-b"},
      {"Zürich", "Zürich"},
      {"bad\xff\xc3", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
  };
  for (const auto& [station, cell] : cases) {
    BurnRecord record;
    record.station = station;
    const std::string csv = RecordsCsv({record});
    const std::string row = csv.substr(csv.find("\r\n") + 2);
    const size_t start = row.find(',', row.find(',') + 1) + 1;
    EXPECT_EQ(row.substr(start, cell.size() + 1), cell + ",") << station;
  }
}

TEST(LedgerTexts, TheRefusalNamesWhenAndWhere) {
  BurnRecord holder;
  holder.id = 17;
  holder.mac = 0x021A2B000005ull;
  holder.station = "line-2";
  holder.deviceCode = 0x6221;
  holder.serial = "00a1";
  holder.result = Result::kDone;
  holder.startedMs = 1797628800000;  // 2026-12-18 21:20:00 UTC
  holder.finishedMs = holder.startedMs + 3000;
  EXPECT_EQ(RefusalText(holder),
            "Burn refused: MAC address 02:1a:2b:00:00:05 was burned on 2026-12-18 21:20:03 UTC at "
            "station line-2 (device ORN6221, serial number 00a1, ledger record 17). Skip to the "
            "next free address, or release the address after checking that device.");
}

}  // namespace
}  // namespace orn::ledger::testing
