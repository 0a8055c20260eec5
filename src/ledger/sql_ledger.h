// The ledger's rules over a SQL connection, the same for SQLite and
// PostgreSQL, and its schema with the steps that upgrade an older one.
#pragma once

#include <memory>
#include <string>

#include "ledger/ledger.h"
#include "ledger/sql_db.h"

namespace orn::ledger {

// How often a transaction that lost a race (a lock, a unique index taken by
// another station a moment earlier) is tried again.
inline constexpr int kTransactionAttempts = 8;

// The schema version this program writes.
inline constexpr int kSchemaVersion = 5;

// Brings the schema to version target (creating it in an empty database),
// under a lock so that stations starting together upgrade it once. A schema
// newer than this program knows is refused.
Outcome UpgradeSchema(SqlDb& db, int target = kSchemaVersion);
// The schema version the database holds (0: none); -1 with error on failure.
int SchemaVersion(SqlDb& db, std::string& error);

// A ledger over an open connection whose schema is current.
std::unique_ptr<Ledger> MakeSqlLedger(std::unique_ptr<SqlDb> db, std::string description);

}  // namespace orn::ledger
