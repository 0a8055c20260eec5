// A PostgreSQL ledger whose server goes silent: every call ends within the
// ledger timeout with a clear message (a connect, a statement, a statement
// inside a transaction), an interrupt ends the wait sooner, and the next
// call after the silence works again.
#include <atomic>
#include <chrono>
#include <thread>

#include "ledger_fixture.h"
#include "platform/settings_store.h"
#include "support/silent_proxy.h"

namespace orn::ledger::testing {
namespace {

using Clock = std::chrono::steady_clock;
using orn::testing::SilentProxy;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class PostgresTimeout : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetSettingsFile(folder_.File("settings.ini"));
    ASSERT_TRUE(
        platform::WriteRegistryValue(platform::kUtilitySettingsKey, kTimeoutSettingName, "1"));
  }
  void TearDown() override {
    SetLedgerWaitInterrupt(nullptr);
    platform::SetSettingsFile("");
  }

  orn::testing::TempFolder folder_{"orn-ledger"};
};

TEST_F(PostgresTimeout, AServerThatAcceptsAndNeverAnswersIsGivenUpAfterTheBound) {
  SilentProxy silent;
  ASSERT_NE(silent.Port(), 0);
  const std::string base = "postgresql://line@127.0.0.1:" + std::to_string(silent.Port()) + "/x";
  // The user's own connect_timeout=0 (wait for ever) is bounded too.
  for (const std::string& spec :
       {base, base + "?connect_timeout=0", base + "?connect_timeout=0&keepalives=0"}) {
    const Clock::time_point start = Clock::now();
    std::string error;
    EXPECT_FALSE(OpenLedger(spec, folder_.Path(), error)) << spec;
    EXPECT_LT(SecondsSince(start), 2.5) << spec;
    EXPECT_NE(error.find("cannot be reached: the server did not answer the connection within 1 s"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("LedgerTimeout"), std::string::npos) << error;
  }
}

TEST_F(PostgresTimeout, AStatementTheServerNeverAnswersEndsWithinTheBound) {
  orn::testing::PgCluster& cluster = orn::testing::PgCluster::Shared();
  ASSERT_TRUE(cluster.Ok()) << cluster.Error();
  const std::string spec = cluster.NewDatabase();
  SilentProxy proxy(cluster.SocketFile());
  ASSERT_NE(proxy.Port(), 0);
  std::string error;
  auto ledger = OpenLedger(orn::testing::ThroughProxy(spec, proxy.Port()), folder_.Path(), error);
  ASSERT_TRUE(ledger) << error;
  ASSERT_TRUE(ledger->SeedRange(SmallRange(5), false).ok);

  // The range's reservation, one statement, never reaches the server.
  proxy.GoSilentOn("ledger_reserve");
  Clock::time_point start = Clock::now();
  Reservation lost = ledger->Reserve(FromRange());
  EXPECT_LT(SecondsSince(start), 2.5);
  EXPECT_TRUE(proxy.Silent());
  EXPECT_FALSE(lost.ok);
  EXPECT_NE(lost.error.find("cannot be reached: the server did not answer a statement within 1 s"),
            std::string::npos)
      << lost.error;

  // Without a range the reservation is a transaction: its statement times
  // out, and its rollback does not wait for the silent server once more.
  proxy.Speak();
  auto raw = OpenPostgres(spec, error);
  ASSERT_TRUE(raw) << error;
  ASSERT_TRUE(raw->Exec("DELETE FROM ledger_range").Ok());
  proxy.GoSilentOn("INSERT INTO burns");
  start = Clock::now();
  lost = ledger->Reserve(Given(kFirstMac + 3));
  EXPECT_LT(SecondsSince(start), 1.8);
  EXPECT_FALSE(lost.ok);
  EXPECT_NE(lost.error.find("did not answer a statement within 1 s"), std::string::npos)
      << lost.error;

  // The server speaks again: the next call connects anew; nothing of the
  // lost calls was recorded.
  proxy.Speak();
  const Reservation next = ledger->Reserve(Given(kFirstMac + 3));
  ASSERT_TRUE(next.ok) << next.error;
  DbResult count = raw->Exec("SELECT count(*) FROM burns");
  ASSERT_TRUE(count.Ok()) << count.message;
  EXPECT_EQ(count.rows[0][0], Cell("1"));
}

std::atomic<bool> g_interrupted{false};
bool Interrupted() {
  return g_interrupted;
}

TEST_F(PostgresTimeout, AnInterruptEndsTheWaitWithinASecond) {
  ASSERT_TRUE(
      platform::WriteRegistryValue(platform::kUtilitySettingsKey, kTimeoutSettingName, "600"));
  SilentProxy silent;
  ASSERT_NE(silent.Port(), 0);
  g_interrupted = false;
  SetLedgerWaitInterrupt(&Interrupted);
  std::thread interrupter([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    g_interrupted = true;
  });
  const Clock::time_point start = Clock::now();
  std::string error;
  EXPECT_FALSE(OpenLedger("postgresql://line@127.0.0.1:" + std::to_string(silent.Port()) + "/x",
                          folder_.Path(), error));
  interrupter.join();
  EXPECT_LT(SecondsSince(start), 2.5);
  EXPECT_NE(error.find("the wait for the server was interrupted"), std::string::npos) << error;
}

TEST_F(PostgresTimeout, TheBoundIsTheSettingOrTenSeconds) {
  for (const auto& [stored, seconds] : std::vector<std::pair<std::string, int>>{
           {"3", 3}, {"3600", 3600}, {"0", 10}, {"3601", 10}, {"-1", 10}, {"2s", 10}, {"", 10}}) {
    ASSERT_TRUE(
        platform::WriteRegistryValue(platform::kUtilitySettingsKey, kTimeoutSettingName, stored));
    EXPECT_EQ(LedgerTimeoutSeconds(), seconds) << stored;
  }
}

}  // namespace
}  // namespace orn::ledger::testing
