// The ledger's SQLite connection: one file, write-ahead log, synchronous
// commits, a locked file waited for a bounded time and then reported, a
// damaged one reported and never replaced.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sqlite3.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "ledger/sql_db.h"
#include "platform/clock.h"

namespace orn::ledger {

namespace {

constexpr uint32_t kBusyTimeoutMs = 5000;

// A locked file is tried again after growing pauses, as SQLite's own busy
// timeout does, until kBusyTimeoutMs have passed; the pauses are the process
// clock's, so a test on the virtual clock need not wait them out.
int WaitWhileBusy(void* /*unused*/, int attempts) {
  static constexpr uint32_t kPauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  constexpr size_t kCount = sizeof kPauses / sizeof kPauses[0];
  const auto attempt = static_cast<size_t>(attempts);
  uint32_t waited = 0;
  for (size_t i = 0; i < attempt && i < kCount; ++i) {
    waited += kPauses[i];
  }
  if (attempt > kCount) {
    waited += static_cast<uint32_t>(attempt - kCount) * kPauses[kCount - 1];
  }
  if (waited >= kBusyTimeoutMs) {
    return 0;
  }
  const uint32_t pause = kPauses[attempt < kCount ? attempt : kCount - 1];
  platform::GetClock().Sleep(std::min(pause, kBusyTimeoutMs - waited));
  return 1;
}

DbError Classify(int code) {
  switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return DbError::kNone;
    case SQLITE_CONSTRAINT:
      return DbError::kConstraint;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return DbError::kBusy;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return DbError::kCorrupt;
    case SQLITE_READONLY:
      return DbError::kReadOnly;
    default:
      return DbError::kOther;
  }
}

// The process's start time in clock ticks since boot (field 22 of
// /proc/PID/stat), which tells a live owner from a later process that
// happens to get the same number.
std::string ProcessStart(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold blanks; fields follow the last ')'.
  auto close = text.rfind(')');
  // A process that no longer exists has no stat file, so text stays empty and the result is an
  // empty string, which OwnersGone relies on.
  if (close == std::string::npos) {
    return {};
  }
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // The first field after the parenthesis is field 3, so counting starts there and the loop
  // returns the twentieth word.
  for (int index = 3; index <= 22 && fields >> field; ++index) {
    if (index == 22) {
      return field;
    }
  }
  return {};
}

std::string HostName() {
  char name[256] = {};
  // The buffer is zero-filled and one byte is held back, so a truncated name still ends in a zero.
  if (::gethostname(name, sizeof name - 1) != 0) {
    return "localhost";
  }
  return name;
}

// Which file a path names: its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path, off_t* size = nullptr) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  if (size != nullptr) {
    *size = info.st_size;
  }
  return FileIdentity{info.st_dev, info.st_ino};
}

class SqliteDb final : public SqlDb {
 public:
  SqliteDb(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  ~SqliteDb() override {
    for (auto& [sql, statement] : statements_) {
      sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db_);
  }

  Dialect Kind() const override { return Dialect::kSqlite; }

  DbResult Exec(const std::string& sql, const std::vector<Cell>& params) override {
    DbResult result;
    sqlite3_stmt* statement = Prepared(sql);
    if (statement == nullptr) {
      return Failure(sqlite3_errcode(db_));
    }
    // Ready for the next use whatever happens below.
    struct Reset {
      sqlite3_stmt* s;
      ~Reset() {
        // Runs after the return value is built, so Failure has already read the message. A
        // statement left unreset after a row could hold its lock, and old bindings would stay for
        // the next caller.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
      }
    } reset{statement};
    int code = SQLITE_OK;
    for (size_t i = 0; i < params.size(); ++i) {
      // SQLite numbers parameters from 1, so params[0] binds to index 1.
      const int index = static_cast<int>(i) + 1;
      // Every value is bound as text; a column with INTEGER affinity converts "42" on storing it.
      // SQLITE_TRANSIENT makes SQLite take its own copy.
      code = params[i] ? sqlite3_bind_text(statement, index, params[i]->data(),
                                           static_cast<int>(params[i]->size()), SQLITE_TRANSIENT)
                       : sqlite3_bind_null(statement, index);
      if (code != SQLITE_OK) {
        return Failure(code);
      }
    }
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
      Row row;
      const int columns = sqlite3_column_count(statement);
      for (int c = 0; c < columns; ++c) {
        // The type is asked first because reading a column as text may convert it, after which its
        // type is undefined.
        if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
          row.emplace_back(std::nullopt);
        } else {
          // The text call must precede sqlite3_column_bytes: it converts numbers to text, and the
          // byte count is then that of the converted text.
          const auto* text = sqlite3_column_text(statement, c);
          row.emplace_back(std::string(reinterpret_cast<const char*>(text),
                                       static_cast<size_t>(sqlite3_column_bytes(statement, c))));
        }
      }
      result.rows.push_back(std::move(row));
    }
    // Anything but SQLITE_DONE means the statement stopped early; rows gathered so far are dropped
    // with the local result.
    if (code != SQLITE_DONE) {
      return Failure(code);
    }
    return result;
  }

  DbResult ExecScript(const std::string& sql) override {
    char* message = nullptr;
    // Runs several statements in turn and stops at the first failure. Those before it stay in
    // effect unless a surrounding transaction is rolled back.
    int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    DbResult result;
    if (code != SQLITE_OK) {
      result.error = Classify(code);
      result.message = message != nullptr ? message : sqlite3_errstr(code);
    }
    sqlite3_free(message);
    return result;
  }

  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
  // not at the first write, after reads have been made.
  DbResult Begin() override { return Exec("BEGIN IMMEDIATE", {}); }

  std::string OwnerToken() override {
    const long pid = static_cast<long>(::getpid());
    // Gives "host/pid/start", for example "bench/1234/98765", the form that OwnersGone takes
    // apart.
    return HostName() + "/" + std::to_string(pid) + "/" + ProcessStart(pid);
  }

  // The files as this connection has them open: the database, its
  // write-ahead log and its shared-memory index (both exist while a
  // connection is open in write-ahead mode).
  void RememberFiles() {
    for (size_t i = 0; i < kFileSuffixes.size(); ++i) {
      files_[i] = IdentityOf(path_ + kFileSuffixes[i]);
    }
  }

  std::string FilesChanged() override {
    off_t size = 0;
    for (size_t i = 0; i < kFileSuffixes.size(); ++i) {
      const std::string name = path_ + kFileSuffixes[i];
      const std::optional<FileIdentity> now = IdentityOf(name, i == 0 ? &size : nullptr);
      if (!files_[i]) {
        continue;
      }
      if (!now) {
        return "The ledger file " + name + " was removed while this station had it open.";
      }
      if (*now != *files_[i]) {
        return "The ledger file " + name +
               " was replaced by another file while this station had it open.";
      }
      if (i == 0 && size == 0) {
        return "The ledger file " + name + " was emptied while this station had it open.";
      }
    }
    return {};
  }

  // Answers one flag per token, in the same order.
  std::vector<bool> OwnersGone(const std::vector<std::string>& tokens) override {
    const std::string host = HostName();
    std::vector<bool> gone;
    for (const std::string& token : tokens) {
      auto first = token.find('/');
      auto second = token.rfind('/');
      // A token with fewer than two slashes is malformed and counts as gone too.
      if (first == std::string::npos || second == first || token.substr(0, first) != host) {
        // Another machine's process cannot be asked; its burn counts as
        // interrupted, so an operator looks at it.
        gone.push_back(true);
        continue;
      }
      // In "bench/1234/98765" the slashes are at 5 and 10, so four characters from position 6 give
      // 1234. Text that is not a number gives 0.
      const long pid =
          std::strtol(token.substr(first + 1, second - first - 1).c_str(), nullptr, 10);
      // A dead process yields an empty start and a reused number a different one, so neither
      // matches the start recorded in the token.
      gone.push_back(pid <= 0 || ProcessStart(pid) != token.substr(second + 1));
    }
    return gone;
  }

 private:
  // Statements are prepared once per connection and kept.
  sqlite3_stmt* Prepared(const std::string& sql) {
    // The key is the exact SQL text, so values belong in params; SQL with values written into it
    // would add an entry for each variant.
    auto found = statements_.find(sql);
    if (found != statements_.end()) {
      return found->second;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
      // A failed prepare is not cached, so the same text is tried again next time.
      sqlite3_finalize(statement);
      return nullptr;
    }
    statements_.emplace(sql, statement);
    return statement;
  }

  DbResult Failure(int code) {
    DbResult result;
    result.error = Classify(code);
    result.message = sqlite3_errmsg(db_);
    if (result.message.empty() || result.message == "not an error") {
      result.message = sqlite3_errstr(code);
    }
    if (result.error == DbError::kCorrupt) {
      // What the integrity check finds, for the operator's report.
      std::string found;
      auto collect = [](void* into, int columns, char** values, char**) {
        auto& text = *static_cast<std::string*>(into);
        if (columns > 0 && values[0] != nullptr && std::strcmp(values[0], "ok") != 0) {
          text += (text.empty() ? "" : "; ") + std::string(values[0]);
        }
        return 0;
      };
      if (sqlite3_exec(db_, "PRAGMA quick_check(3)", collect, &found, nullptr) == SQLITE_OK &&
          !found.empty()) {
        result.message += " (" + found + ")";
      }
    }
    return result;
  }

  static constexpr std::array<const char*, 3> kFileSuffixes = {"", "-wal", "-shm"};

  sqlite3* db_;
  std::string path_;
  std::array<std::optional<FileIdentity>, 3> files_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<SqlDb> OpenSqlite(const std::string& path, std::string& error, bool create) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      error = "The ledger file " + path + " is not a regular file.";
      return nullptr;
    }
  } else if (errno != ENOENT) {
    error = "The ledger file " + path + " cannot be opened: " + std::strerror(errno) + ".";
    return nullptr;
  }
  sqlite3* raw = nullptr;
  int code = sqlite3_open_v2(path.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
  if (code != SQLITE_OK) {
    error = "The ledger file " + path +
            " cannot be opened: " + (raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(code)) +
            ".";
    sqlite3_close_v2(raw);
    return nullptr;
  }
  if (sqlite3_db_readonly(raw, "main") == 1) {
    // Opened for reading only: every burn would fail at its reservation.
    error = "The ledger file " + path + " cannot be used: it cannot be written (read-only).";
    sqlite3_close_v2(raw);
    return nullptr;
  }
  sqlite3_busy_handler(raw, WaitWhileBusy, nullptr);
  sqlite3_extended_result_codes(raw, 0);
  auto db = std::make_unique<SqliteDb>(raw, path);

  auto report = [&](const DbResult& failed) {
    switch (failed.error) {
      case DbError::kCorrupt:
        error = "The ledger file " + path + " is damaged (" + failed.message +
                "); it was left as it is. Restore it from a copy or move it away.";
        break;
      case DbError::kBusy:
        error =
            "The ledger file " + path + " is locked by another program (" + failed.message + ").";
        break;
      case DbError::kReadOnly:
        error = "The ledger file " + path + " cannot be used: it cannot be written (" +
                failed.message + ").";
        break;
      default:
        error = "The ledger file " + path + " cannot be used: " + failed.message + ".";
    }
    return nullptr;
  };
  // No integrity scan here: it reads the whole file, and a burn would pay
  // for it with every open. A damaged page is reported by the statement that
  // meets it (with the check's findings), and "ledger check" runs the check.
  DbResult wal = db->Exec("PRAGMA journal_mode=WAL", {});
  if (!wal.Ok()) {
    return report(wal);
  }
  if (wal.rows.empty() || !wal.rows[0][0] || *wal.rows[0][0] != "wal") {
    error = "The ledger file " + path + " cannot use a write-ahead log.";
    return nullptr;
  }
  if (DbResult sync = db->Exec("PRAGMA synchronous=FULL", {}); !sync.Ok()) {
    return report(sync);
  }
  // A read opens the write-ahead log and its index, so that all three
  // files are there to remember.
  if (DbResult read = db->Exec("SELECT count(*) FROM sqlite_master", {}); !read.Ok()) {
    return report(read);
  }
  db->RememberFiles();
  return db;
}

}  // namespace orn::ledger
