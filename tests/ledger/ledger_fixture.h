// A fresh ledger on each back end: an SQLite file in a temporary folder, or
// a new database on the process's throwaway PostgreSQL cluster.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ledger/ledger.h"
#include "ledger/sql_db.h"
#include "support/pg_cluster.h"
#include "support/temp_folder.h"

namespace orn::ledger::testing {

inline constexpr uint64_t kFirstMac = 0x021A2B000001ull;

inline Range SmallRange(uint64_t count = 5) {
  Range range;
  range.nextMac = kFirstMac;
  range.maxMac = kFirstMac + count - 1;
  range.macIncrement = 1;
  range.nextSerial = 1;
  range.maxSerial = 0xFFFF;
  range.serialIncrement = 1;
  range.serialWidth = 4;
  return range;
}

inline ReserveRequest FromRange(const std::string& station = "station-a") {
  ReserveRequest request;
  request.station = station;
  request.deviceCode = 0x6250;
  return request;
}

inline ReserveRequest Given(uint64_t mac, const std::string& station = "station-a") {
  ReserveRequest request = FromRange(station);
  request.mac = mac;
  request.serial = "0001";
  return request;
}

class LedgerFixture : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      spec_ = "sqlite:" + folder_.File("ledger.db");
    } else {
      orn::testing::PgCluster& cluster = orn::testing::PgCluster::Shared();
      ASSERT_TRUE(cluster.Ok()) << cluster.Error();
      spec_ = cluster.NewDatabase();
      ASSERT_FALSE(spec_.empty()) << "could not create a test database";
    }
    ledger_ = Open();
    ASSERT_TRUE(ledger_);
  }

  bool Postgres() const { return GetParam() == "postgresql"; }

  std::unique_ptr<Ledger> Open() {
    std::string error;
    auto ledger = OpenLedger(spec_, folder_.Path(), error);
    EXPECT_TRUE(ledger) << error;
    return ledger;
  }

  // The connection below the ledger, for what only the database can show.
  std::unique_ptr<SqlDb> Raw() {
    std::string error;
    auto db = Postgres() ? OpenPostgres(spec_, error) : OpenSqlite(spec_.substr(7), error);
    EXPECT_TRUE(db) << error;
    return db;
  }

  // Runs body in a child process that ends without closing anything, as a
  // station that dies does. Returns once the child is gone.
  void InDyingStation(const std::function<void(Ledger&)>& body) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      auto ledger = OpenLedger(spec_, folder_.Path(), error);
      if (ledger) {
        body(*ledger);
      }
      ::_exit(ledger ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // The status once the server has noticed dead connections (a backend ends
  // a moment after its client), at most a few seconds.
  Status StatusWithInterrupted(size_t expected) {
    std::string error;
    for (int i = 0; i < 250; ++i) {
      auto status = ledger_->GetStatus(error);
      if (!status) {
        ADD_FAILURE() << error;
        return {};
      }
      if (status->interrupted.size() >= expected || i == 249) {
        return *status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

  orn::testing::TempFolder folder_{"orn-ledger"};
  std::string spec_;
  std::unique_ptr<Ledger> ledger_;
};

inline std::string BackendName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param;
}

}  // namespace orn::ledger::testing
