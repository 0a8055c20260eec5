// The ledger's PostgreSQL connection through libpq, loaded at run time:
// every wait for the server (the connect and each statement) bounded by the
// ledger timeout and cut short by an interrupt, TCP keepalives on the
// socket, failures sorted by their SQLSTATE, and no password in a message.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <random>
#include <set>
#include <string>

#include "ledger/connection_string.h"
#include "ledger/ledger.h"
#include "ledger/libpq_library.h"
#include "ledger/sql_db.h"
#include "platform/wait_observer.h"

namespace orn::ledger {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::atomic<bool (*)()> g_waitInterrupt{nullptr};

// What an interrupt leaves an answer on its way.
constexpr milliseconds kAfterInterrupt{1000};
// The longest single sleep of a wait, so that an interrupt that came just
// before the wait began is seen too.
constexpr milliseconds kWaitSlice{100};

// "?" placeholders become "$1", "$2", ...; quoted text is left alone.
std::string Numbered(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int next = 1;
  // The quote character being copied through, 0 outside quotes. A doubled quote ('it''s') closes
  // and reopens at once, so it needs no case of its own.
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
      // "mac = ? AND note = '?' AND id = ?" becomes "mac = $1 AND note = '?' AND id = $2".
      out += '$' + std::to_string(next++);
    } else {
      out += c;
    }
  }
  return out;
}

// Without a processor of its own, libpq prints server notices to stderr.
void IgnoreNotice(void*, const char*) {}

// The owner token of a connection: this prefix and its advisory lock's key.
constexpr const char* kLockTokenPrefix = "pg-lock/";

std::string Trimmed(std::string message) {
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == ' ' || message.back() == '\t')) {
    message.pop_back();
  }
  return message;
}

// One call's bound: its deadline, or a second after an interrupt.
class Deadline {
 public:
  enum class Wait { kReady, kTimedOut, kInterrupted, kFailed };

  explicit Deadline(milliseconds bound) : at_(Clock::now() + bound) {}

  Wait ForSocket(int fd, short events) {
    if (fd < 0) {
      return Wait::kFailed;
    }
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (!interrupted_) {
        bool (*asked)() = g_waitInterrupt.load();
        if (asked != nullptr && asked()) {
          interrupted_ = true;
          at_ = std::min(at_, now + kAfterInterrupt);
        }
      }
      if (now >= at_) {
        return interrupted_ ? Wait::kInterrupted : Wait::kTimedOut;
      }
      const auto left = std::chrono::duration_cast<milliseconds>(at_ - now) + milliseconds(1);
      pollfd watched{fd, events, 0};
      const int ready = ::poll(&watched, 1, static_cast<int>(std::min(left, kWaitSlice).count()));
      if (ready > 0) {
        return Wait::kReady;
      }
      if (ready == 0) {
        // A slice went by unanswered: the caller's window is looked after.
        wait_.Tick();
      }
      if (ready < 0 && errno != EINTR) {
        return Wait::kFailed;
      }
    }
  }

 private:
  Clock::time_point at_;
  bool interrupted_ = false;
  platform::WaitScope wait_{"Waiting for the burn ledger's database server."};
};

bool IsStatement(const std::string& sql, const char* word) {
  size_t begin = sql.find_first_not_of(" \t\n");
  size_t end = sql.find_last_not_of(" \t\n;");
  if (begin == std::string::npos || end == std::string::npos || end < begin) {
    return false;
  }
  const std::string core = sql.substr(begin, end - begin + 1);
  if (core.size() != std::char_traits<char>::length(word)) {
    return false;
  }
  for (size_t i = 0; i < core.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(core[i])) != word[i]) {
      return false;
    }
  }
  return true;
}

class PostgresDb final : public SqlDb {
 public:
  PostgresDb(const Libpq& pq, std::string connection, int timeoutSeconds)
      : pq_(pq), connection_(std::move(connection)), timeoutSeconds_(timeoutSeconds) {}
  ~PostgresDb() override { Drop(); }

  Dialect Kind() const override { return Dialect::kPostgres; }

  // Connects within the bound; false with the reason (never a password).
  bool Connect(std::string& why) {
    Drop();
    const std::string seconds = std::to_string(timeoutSeconds_);
    const std::string interval = std::to_string(std::max(1, timeoutSeconds_ / 3));
    const std::string userTimeout = std::to_string(timeoutSeconds_ * 1000);
    // The caller's own values in the connection string win over these
    // defaults; the bound of the wait below holds whatever they say.
    const char* keywords[] = {"connect_timeout",     "keepalives",       "keepalives_idle",
                              "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                              "application_name",    "dbname",           nullptr};
    const char* values[] = {
        seconds.c_str(),     "1",       seconds.c_str(),     interval.c_str(), "3",
        userTimeout.c_str(), "orn62xx", connection_.c_str(), nullptr};
    conn_ = pq_.PQconnectStartParams(keywords, values, 1);
    if (conn_ == nullptr) {
      why = "out of memory.";
      return false;
    }
    Deadline deadline(Bound());
    // Before the first poll, libpq is as if it had asked to write.
    PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
    while (pq_.PQstatus(conn_) != CONNECTION_BAD && polled != PGRES_POLLING_OK &&
           polled != PGRES_POLLING_FAILED) {
      const short events = polled == PGRES_POLLING_READING ? POLLIN : POLLOUT;
      const Deadline::Wait waited = deadline.ForSocket(pq_.PQsocket(conn_), events);
      if (waited == Deadline::Wait::kTimedOut || waited == Deadline::Wait::kInterrupted) {
        why = WaitText(waited, "the connection");
        Drop();
        return false;
      }
      if (waited == Deadline::Wait::kFailed) {
        why = "the connection's socket failed while connecting.";
        Drop();
        return false;
      }
      polled = pq_.PQconnectPoll(conn_);
    }
    if (pq_.PQstatus(conn_) != CONNECTION_OK) {
      why = RedactLibpqMessage(Trimmed(pq_.PQerrorMessage(conn_)), connection_);
      Drop();
      return false;
    }
    pq_.PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
    if (pq_.PQsetnonblocking(conn_, 1) != 0) {
      why = RedactLibpqMessage(Trimmed(pq_.PQerrorMessage(conn_)), connection_);
      Drop();
      return false;
    }
    // The server gives up on a statement (a lock wait on the range
    // included) a little before this side stops waiting, so that a long
    // lock wait is reported as such.
    const DbResult set =
        Send("SET statement_timeout = " + std::to_string(timeoutSeconds_ * 900), nullptr);
    if (!set.Ok()) {
      why = set.message;
      Drop();
      return false;
    }
    token_.clear();
    return true;
  }

  DbResult Exec(const std::string& sql, const std::vector<Cell>& params) override {
    return Run(sql, &params);
  }

  DbResult ExecScript(const std::string& sql) override { return Run(sql, nullptr); }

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
  milliseconds Bound() const { return milliseconds(int64_t{timeoutSeconds_} * 1000); }

  // Why a wait for the server's answer to what ("the connection", "a
  // statement") ended.
  std::string WaitText(Deadline::Wait waited, const char* what) const {
    if (waited == Deadline::Wait::kInterrupted) {
      return "the wait for the server was interrupted.";
    }
    return std::string("the server did not answer ") + what + " within " +
           std::to_string(timeoutSeconds_) +
           " s (the settings store's LedgerTimeout); the connection was closed.";
  }

  static DbResult Lost(std::string why) {
    DbResult result;
    result.error = DbError::kLost;
    result.message = std::move(why);
    return result;
  }

  void Drop() {
    if (conn_ != nullptr) {
      pq_.PQfinish(conn_);
      conn_ = nullptr;
    }
  }

  // One statement on a connection that is there, made again first when it
  // was lost (within the bound). A connection lost inside a transaction
  // took the transaction with it: the transaction's later statements fail
  // (never run outside it on a new connection) until its COMMIT (which
  // fails) or ROLLBACK (which has nothing left to do) ends it.
  DbResult Run(const std::string& sql, const std::vector<Cell>* params) {
    const bool rollback = IsStatement(sql, "ROLLBACK");
    if (brokenTransaction_) {
      if (rollback || IsStatement(sql, "COMMIT")) {
        brokenTransaction_ = false;
      }
      if (rollback) {
        return {};
      }
      return Lost("the connection was lost during the transaction, which the server rolled back.");
    }
    if (conn_ == nullptr || pq_.PQstatus(conn_) != CONNECTION_OK) {
      if (rollback) {
        return {};  // no connection, no transaction
      }
      std::string why;
      if (!Connect(why)) {
        return Lost(why);
      }
    }
    return Send(sql, params);
  }

  DbResult Send(const std::string& sql, const std::vector<Cell>* params) {
    const bool inTransaction = pq_.PQtransactionStatus(conn_) != PQTRANS_IDLE;
    int sent = 0;
    if (params != nullptr) {
      std::vector<const char*> values;
      values.reserve(params->size());
      for (const Cell& cell : *params) {
        values.push_back(cell ? cell->c_str() : nullptr);
      }
      sent = pq_.PQsendQueryParams(conn_, Numbered(sql).c_str(), static_cast<int>(values.size()),
                                   nullptr, values.data(), nullptr, nullptr, 0);
    } else {
      sent = pq_.PQsendQuery(conn_, sql.c_str());
    }
    if (sent == 0) {
      return Broken(inTransaction);
    }
    Deadline deadline(Bound());
    for (;;) {
      const int flushed = pq_.PQflush(conn_);
      if (flushed == 0) {
        break;
      }
      if (flushed < 0) {
        return Broken(inTransaction);
      }
      const Deadline::Wait waited = deadline.ForSocket(pq_.PQsocket(conn_), POLLIN | POLLOUT);
      if (waited != Deadline::Wait::kReady) {
        return Abandon(waited, inTransaction);
      }
      if (pq_.PQconsumeInput(conn_) == 0) {
        return Broken(inTransaction);
      }
    }
    // Every result of the statements sent; the first failure is the answer.
    PGresult* kept = nullptr;
    for (;;) {
      while (pq_.PQisBusy(conn_) != 0) {
        const Deadline::Wait waited = deadline.ForSocket(pq_.PQsocket(conn_), POLLIN);
        if (waited != Deadline::Wait::kReady) {
          pq_.PQclear(kept);
          return Abandon(waited, inTransaction);
        }
        if (pq_.PQconsumeInput(conn_) == 0) {
          pq_.PQclear(kept);
          return Broken(inTransaction);
        }
      }
      PGresult* next = pq_.PQgetResult(conn_);
      if (next == nullptr) {
        break;
      }
      if (kept != nullptr && !Succeeded(kept)) {
        pq_.PQclear(next);
      } else {
        pq_.PQclear(kept);
        kept = next;
      }
    }
    return Collect(kept, inTransaction);
  }

  bool Succeeded(const PGresult* result) const {
    const ExecStatusType status = pq_.PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }

  // The wait ended without an answer: the connection is dropped, since what
  // it carries next can no longer be told apart from the late answer.
  DbResult Abandon(Deadline::Wait waited, bool inTransaction) {
    Drop();
    brokenTransaction_ = inTransaction;
    if (waited == Deadline::Wait::kFailed) {
      return Lost("the connection's socket failed; the connection was closed.");
    }
    return Lost(WaitText(waited, "a statement"));
  }

  // libpq found the connection broken.
  DbResult Broken(bool inTransaction) {
    DbResult lost = Lost(RedactLibpqMessage(Trimmed(pq_.PQerrorMessage(conn_)), connection_));
    Drop();
    brokenTransaction_ = inTransaction;
    return lost;
  }

  DbResult Collect(PGresult* raw, bool inTransaction) {
    DbResult result;
    if (raw != nullptr && Succeeded(raw)) {
      const int rows = pq_.PQntuples(raw);
      const int columns = pq_.PQnfields(raw);
      result.rows.reserve(static_cast<size_t>(rows));
      for (int r = 0; r < rows; ++r) {
        Row row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
          if (pq_.PQgetisnull(raw, r, c)) {
            row.emplace_back(std::nullopt);
          } else {
            row.emplace_back(std::string(pq_.PQgetvalue(raw, r, c),
                                         static_cast<size_t>(pq_.PQgetlength(raw, r, c))));
          }
        }
        result.rows.push_back(std::move(row));
      }
      pq_.PQclear(raw);
      return result;
    }
    const char* state = raw != nullptr ? pq_.PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    const std::string sqlState = state != nullptr ? state : "";
    std::string message = raw != nullptr ? pq_.PQresultErrorMessage(raw) : "";
    if (message.empty()) {
      message = pq_.PQerrorMessage(conn_);
    }
    result.message = RedactLibpqMessage(Trimmed(message), connection_);
    if (pq_.PQstatus(conn_) == CONNECTION_BAD || sqlState.rfind("08", 0) == 0 ||
        sqlState.rfind("57P", 0) == 0) {
      result.error = DbError::kLost;
      brokenTransaction_ = inTransaction;
      Drop();
    } else if (sqlState == "23505") {
      result.error = DbError::kConstraint;
    } else if (sqlState == "40001" || sqlState == "40P01") {
      result.error = DbError::kConflict;
    } else if (sqlState == "55P03" || sqlState == "57014") {
      result.error = DbError::kBusy;
    } else {
      result.error = DbError::kOther;
    }
    pq_.PQclear(raw);
    return result;
  }

  const Libpq& pq_;
  std::string connection_;
  int timeoutSeconds_;
  PGconn* conn_ = nullptr;
  bool brokenTransaction_ = false;
  std::string token_;
};

}  // namespace

void SetLedgerWaitInterrupt(bool (*interrupted)()) {
  g_waitInterrupt.store(interrupted);
}

std::unique_ptr<SqlDb> OpenPostgres(const std::string& connection, std::string& error) {
  const std::string shown = RedactConnectionString(connection);
  const ParsedConnection parsed = ParseConnectionString(connection);
  if (!parsed.ok) {
    error = "The ledger connection string " + shown + " cannot be read: " + parsed.error + ".";
    return nullptr;
  }
  std::string why;
  const Libpq* pq = LoadLibpq(why);
  if (pq == nullptr) {
    error = "The ledger " + shown + " cannot be used: " + why + ".";
    return nullptr;
  }
  auto db = std::make_unique<PostgresDb>(*pq, connection, LedgerTimeoutSeconds());
  if (!db->Connect(why)) {
    error = "The ledger " + shown + " cannot be reached: " + why;
    return nullptr;
  }
  return db;
}

}  // namespace orn::ledger
