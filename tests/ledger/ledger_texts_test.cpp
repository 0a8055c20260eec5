// The ledger's texts: addresses, serial numbers, refusals, hidden passwords,
// and which ledger a station uses.
#include <stdlib.h>

#include "ledger_fixture.h"
#include "platform/settings_store.h"

namespace orn::ledger::testing {
namespace {

TEST(LedgerTexts, MacAddressesReadAndWrite) {
  EXPECT_EQ(MacText(0x021A2B00FF01ull), "02:1a:2b:00:ff:01");
  struct Case {
    const char* text;
    std::optional<uint64_t> mac;
  };
  for (const Case& c :
       {Case{"02:1A:2B:00:FF:01", 0x021A2B00FF01ull}, Case{"021a2b00ff01", 0x021A2B00FF01ull},
        Case{"02-1a-2b-00-ff-01", 0x021A2B00FF01ull}, Case{"02:1a:2b:00:ff", {}},
        Case{"02:1a:2b:00:ff:01:02", {}}, Case{"0:21a:2b:00:ff:01", {}},
        Case{"02:1a:2b:00:ff:0g", {}}, Case{"", {}}}) {
    EXPECT_EQ(ParseMac(c.text), c.mac) << c.text;
  }
}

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
       }) {
    EXPECT_EQ(RedactConnectionString(c.in), c.out) << c.in;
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
