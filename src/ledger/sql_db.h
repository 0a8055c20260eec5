// The little of a SQL connection the ledger needs, over SQLite and libpq:
// statements with "?" parameters (text or null), rows of text cells, and
// the kind of a failure. The ledger's rules are written once above it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orn::ledger {

enum class Dialect { kSqlite, kPostgres };

enum class DbError {
  kNone,
  kConstraint,  // a unique constraint refused the row
  kBusy,        // locked by another program past the wait, or a statement timed out
  kConflict,    // a serialization failure or deadlock: worth another try
  kLost,        // the connection is gone or the server cannot be reached
  kCorrupt,     // the file is not a database or is damaged
  kReadOnly,    // the database cannot be written (a read-only file or folder)
  kOther,
};

using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

struct DbResult {
  DbError error = DbError::kNone;
  std::string message;
  std::vector<Row> rows;
  bool Ok() const { return error == DbError::kNone; }
};

// Cells read as numbers or text (a null cell as 0 or empty), and numbers as
// parameters.
inline int64_t ToInt(const Cell& cell) {
  return cell ? std::strtoll(cell->c_str(), nullptr, 10) : 0;
}
inline uint64_t ToUint(const Cell& cell) {
  return cell ? std::strtoull(cell->c_str(), nullptr, 10) : 0;
}
inline std::string ToText(const Cell& cell) {
  return cell ? *cell : std::string();
}
inline Cell Num(uint64_t value) {
  return std::to_string(value);
}
inline Cell Num(int64_t value) {
  return std::to_string(value);
}

class SqlDb {
 public:
  virtual ~SqlDb() = default;
  virtual Dialect Kind() const = 0;
  // One statement; parameters bind to "?" in order.
  virtual DbResult Exec(const std::string& sql, const std::vector<Cell>& params = {}) = 0;
  // Several statements without parameters or rows.
  virtual DbResult ExecScript(const std::string& sql) = 0;
  // "BEGIN IMMEDIATE" on SQLite (the write lock at once), "BEGIN" on PostgreSQL.
  virtual DbResult Begin() = 0;
  // Who this connection is, for telling whether a reserved burn's owner is
  // still alive: "host/pid/start" for SQLite, "pg/backend pid/start" for
  // PostgreSQL.
  virtual std::string OwnerToken() = 0;
  // The owners of the given tokens that are gone.
  virtual std::vector<bool> OwnersGone(const std::vector<std::string>& tokens) = 0;
  // Why the database's files are no longer the ones this connection opened
  // (a file emptied, replaced, or its write-ahead log gone); empty when they
  // are. Records written now could be lost with the file that holds them.
  virtual std::string FilesChanged() { return {}; }
};

// Opens the SQLite file, creating it when missing unless create is false.
std::unique_ptr<SqlDb> OpenSqlite(const std::string& path, std::string& error, bool create = true);
std::unique_ptr<SqlDb> OpenPostgres(const std::string& connection, std::string& error);

}  // namespace orn::ledger
