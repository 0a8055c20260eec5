// The ledger's PostgreSQL connection through libpq: a bounded connect,
// bounded statements, and failures sorted by their SQLSTATE.
#include <libpq-fe.h>

#include <chrono>
#include <future>
#include <set>

#include "ledger/ledger.h"
#include "ledger/sql_db.h"
#include "platform/wait_observer.h"

namespace orn::ledger {

namespace {

// A statement (a lock wait on the range included) gives up after this.
constexpr const char* kStatementTimeout = "15s";
constexpr const char* kConnectTimeoutSeconds = "5";
// How often the caller's window is looked after while the connect runs.
constexpr int kConnectPollMilliseconds = 20;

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

  std::string OwnerToken() override {
    if (token_.empty()) {
      DbResult result = Exec(
          "SELECT 'pg/' || pid || '/' || extract(epoch from backend_start)::text "
          "FROM pg_stat_activity WHERE pid = pg_backend_pid()",
          {});
      if (result.Ok() && !result.rows.empty() && result.rows[0][0]) {
        token_ = *result.rows[0][0];
      }
    }
    return token_;
  }

  std::vector<bool> OwnersGone(const std::vector<std::string>& tokens) override {
    std::vector<bool> gone(tokens.size(), false);
    if (tokens.empty()) {
      return gone;
    }
    DbResult result = Exec(
        "SELECT 'pg/' || pid || '/' || extract(epoch from backend_start)::text "
        "FROM pg_stat_activity WHERE backend_start IS NOT NULL",
        {});
    if (!result.Ok()) {
      return gone;  // cannot tell: nobody is called gone
    }
    std::set<std::string> alive;
    for (const Row& row : result.rows) {
      if (row[0]) {
        alive.insert(*row[0]);
      }
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
      gone[i] = alive.count(tokens[i]) == 0;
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
  // On a thread of its own, so a server that does not answer leaves the
  // caller's window painted (the wait observer) until libpq gives up.
  std::future<PGconn*> connecting = std::async(
      std::launch::async, [&keywords, &values] { return PQconnectdbParams(keywords, values, 1); });
  {
    platform::WaitScope wait("Connecting to the burn ledger's database.");
    while (connecting.wait_for(std::chrono::milliseconds(kConnectPollMilliseconds)) !=
           std::future_status::ready) {
      wait.Tick();
    }
  }
  PGconn* conn = connecting.get();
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
