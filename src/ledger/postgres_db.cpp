// The ledger's PostgreSQL connection through libpq: a bounded connect,
// bounded statements, and failures sorted by their SQLSTATE.
#include <cstdint>
#include <libpq-fe.h>
#include <random>
#include <set>

#include "ledger/ledger.h"
#include "ledger/sql_db.h"

namespace orn::ledger {

namespace {

// A statement (a lock wait on the range included) gives up after this.
constexpr const char* kStatementTimeout = "15s";
constexpr const char* kConnectTimeoutSeconds = "5";

// "?" placeholders become "$1", "$2", ...; quoted text is left alone.
std::string Numbered(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int next = 1;
  char quote = 0;
  for (char c : sql) {
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      }
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$' + std::to_string(next++);
    } else {
      out += c;
    }
  }
  return out;
}

void IgnoreNotice(void*, const char*) {}

// The owner token of a connection: this prefix and its advisory lock's key.
constexpr const char* kLockTokenPrefix = "pg-lock/";

class PostgresDb final : public SqlDb {
 public:
  explicit PostgresDb(PGconn* conn) : conn_(conn) {}
  ~PostgresDb() override { PQfinish(conn_); }

  Dialect Kind() const override { return Dialect::kPostgres; }

  DbResult Exec(const std::string& sql, const std::vector<Cell>& params) override {
    if (!Connected()) {
      return Collect(nullptr);
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const Cell& cell : params) {
      values.push_back(cell ? cell->c_str() : nullptr);
    }
    PGresult* raw = PQexecParams(conn_, Numbered(sql).c_str(), static_cast<int>(values.size()),
                                 nullptr, values.data(), nullptr, nullptr, 0);
    return Collect(raw);
  }

  DbResult ExecScript(const std::string& sql) override {
    if (!Connected()) {
      return Collect(nullptr);
    }
    return Collect(PQexec(conn_, sql.c_str()));
  }

  DbResult Begin() override { return Exec("BEGIN", {}); }

  // The owner of a reservation is this connection, known to every other
  // one by a session-level advisory lock it holds on a key of its own: the
  // server drops the lock when the connection ends, and pg_locks shows it
  // to every role (pg_stat_activity hides other roles' sessions).
  std::string OwnerToken() override {
    if (!token_.empty()) {
      return token_;
    }
    std::random_device random;
    for (int attempt = 0; attempt < 4; ++attempt) {
      const uint64_t high = random() & 0x7FFFFFFFu;
      const int64_t key = static_cast<int64_t>((high << 32) | random());
      DbResult taken = Exec("SELECT pg_try_advisory_lock(?::bigint)", {std::to_string(key)});
      if (!taken.Ok() || taken.rows.empty() || !taken.rows[0][0]) {
        return {};
      }
      if (*taken.rows[0][0] == "t") {
        token_ = std::string(kLockTokenPrefix) + std::to_string(key);
        break;
      }
    }
    return token_;
  }

  std::vector<bool> OwnersGone(const std::vector<std::string>& tokens) override {
    std::vector<bool> gone(tokens.size(), false);
    if (tokens.empty()) {
      return gone;
    }
    // The advisory locks held in this database, as 64-bit keys.
    DbResult locks = Exec(
        "SELECT ((classid::bigint << 32) | objid::bigint)::text FROM pg_locks WHERE locktype = "
        "'advisory' AND objsubid = 1 AND granted AND database = (SELECT oid FROM pg_database "
        "WHERE datname = current_database())",
        {});
    if (!locks.Ok()) {
      return gone;  // cannot tell: nobody is called gone
    }
    std::set<std::string> held;
    for (const Row& row : locks.rows) {
      if (row[0]) {
        held.insert(std::string(kLockTokenPrefix) + *row[0]);
      }
    }
    std::set<std::string> sessions;  // of the sessions that this role may see
    bool sessionsRead = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].rfind(kLockTokenPrefix, 0) == 0) {
        gone[i] = held.count(tokens[i]) == 0;
        continue;
      }
      // An owner named by its server process and start time (an earlier
      // version of the ledger): gone only when its process is seen to be
      // gone, never when it is merely hidden from this role.
      if (!sessionsRead) {
        sessionsRead = true;
        DbResult result = Exec(
            "SELECT 'pg/' || pid || '/' || coalesce(extract(epoch from backend_start)::text, "
            "'hidden') FROM pg_stat_activity",
            {});
        if (!result.Ok()) {
          return gone;
        }
        for (const Row& row : result.rows) {
          if (row[0]) {
            sessions.insert(*row[0]);
          }
        }
      }
      const auto slash = tokens[i].rfind('/');
      const std::string hidden =
          tokens[i].substr(0, slash == std::string::npos ? 0 : slash) + "/hidden";
      gone[i] = sessions.count(tokens[i]) == 0 && sessions.count(hidden) == 0;
    }
    return gone;
  }

 private:
  // A connection found lost is made again once before the next statement
  // (bounded by the connect timeout). A transaction it was in is gone with
  // it; the caller's statement then fails as any other would, and a burn it
  // had reserved shows as interrupted, since its owner was that connection.
  bool Connected() {
    if (PQstatus(conn_) == CONNECTION_OK) {
      return true;
    }
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) {
      return false;
    }
    token_.clear();
    PGresult* set =
        PQexec(conn_, (std::string("SET statement_timeout = '") + kStatementTimeout + "'").c_str());
    PQclear(set);
    return true;
  }

  DbResult Collect(PGresult* raw) {
    DbResult result;
    const ExecStatusType status = raw != nullptr ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
      const int rows = PQntuples(raw);
      const int columns = PQnfields(raw);
      result.rows.reserve(static_cast<size_t>(rows));
      for (int r = 0; r < rows; ++r) {
        Row row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
          if (PQgetisnull(raw, r, c)) {
            row.emplace_back(std::nullopt);
          } else {
            row.emplace_back(
                std::string(PQgetvalue(raw, r, c), static_cast<size_t>(PQgetlength(raw, r, c))));
          }
        }
        result.rows.push_back(std::move(row));
      }
      PQclear(raw);
      return result;
    }
    const char* state = raw != nullptr ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    const std::string sqlState = state != nullptr ? state : "";
    std::string message = raw != nullptr ? PQresultErrorMessage(raw) : "";
    if (message.empty()) {
      message = PQerrorMessage(conn_);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
      message.pop_back();
    }
    result.message = RedactConnectionString(message);
    if (PQstatus(conn_) == CONNECTION_BAD || sqlState.rfind("08", 0) == 0 ||
        sqlState.rfind("57P", 0) == 0) {
      result.error = DbError::kLost;
    } else if (sqlState == "23505") {
      result.error = DbError::kConstraint;
    } else if (sqlState == "40001" || sqlState == "40P01") {
      result.error = DbError::kConflict;
    } else if (sqlState == "55P03" || sqlState == "57014") {
      result.error = DbError::kBusy;
    } else {
      result.error = DbError::kOther;
    }
    if (raw != nullptr) {
      PQclear(raw);
    }
    return result;
  }

  PGconn* conn_;
  std::string token_;
};

}  // namespace

std::unique_ptr<SqlDb> OpenPostgres(const std::string& connection, std::string& error) {
  // The caller's own values in the connection string win over these defaults.
  const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {kConnectTimeoutSeconds, "orn62xx", connection.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keywords, values, 1);
  if (conn == nullptr) {
    error = "The ledger database cannot be reached: out of memory.";
    return nullptr;
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string message = PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
      message.pop_back();
    }
    error = "The ledger database " + RedactConnectionString(connection) +
            " cannot be reached: " + RedactConnectionString(message);
    PQfinish(conn);
    return nullptr;
  }
  PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
  auto db = std::make_unique<PostgresDb>(conn);
  DbResult set = db->Exec(std::string("SET statement_timeout = '") + kStatementTimeout + "'", {});
  if (!set.Ok()) {
    error = "The ledger database " + RedactConnectionString(connection) +
            " cannot be used: " + set.message;
    return nullptr;
  }
  return db;
}

}  // namespace orn::ledger
