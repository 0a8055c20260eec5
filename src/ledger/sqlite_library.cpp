// SQLite resolved at run time: one table of the library's functions, and
// the program's own definitions of those functions forwarding to it.
#include "ledger/sqlite_library.h"

#include <dlfcn.h>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

// Every SQLite function the ledger may call: its result type, name,
// parameters and the arguments it forwards.
#define ORN_SQLITE_FUNCTIONS(X)                                                                    \
  X(int, sqlite3_open_v2, (const char* file, sqlite3** db, int flags, const char* vfs),            \
    (file, db, flags, vfs))                                                                        \
  X(int, sqlite3_close_v2, (sqlite3 * db), (db))                                                   \
  X(int, sqlite3_busy_handler, (sqlite3 * db, int (*handler)(void*, int), void* context),          \
    (db, handler, context))                                                                        \
  X(int, sqlite3_busy_timeout, (sqlite3 * db, int ms), (db, ms))                                   \
  X(int, sqlite3_extended_result_codes, (sqlite3 * db, int on), (db, on))                          \
  X(int, sqlite3_errcode, (sqlite3 * db), (db))                                                    \
  X(int, sqlite3_extended_errcode, (sqlite3 * db), (db))                                           \
  X(const char*, sqlite3_errmsg, (sqlite3 * db), (db))                                             \
  X(const char*, sqlite3_errstr, (int code), (code))                                               \
  X(int, sqlite3_exec,                                                                             \
    (sqlite3 * db, const char* sql, int (*callback)(void*, int, char**, char**), void* context,    \
     char** message),                                                                              \
    (db, sql, callback, context, message))                                                         \
  X(void, sqlite3_free, (void* memory), (memory))                                                  \
  X(int, sqlite3_changes, (sqlite3 * db), (db))                                                    \
  X(sqlite3_int64, sqlite3_last_insert_rowid, (sqlite3 * db), (db))                                \
  X(int, sqlite3_db_readonly, (sqlite3 * db, const char* name), (db, name))                        \
  X(int, sqlite3_get_autocommit, (sqlite3 * db), (db))                                             \
  X(int, sqlite3_prepare_v2,                                                                       \
    (sqlite3 * db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail),       \
    (db, sql, bytes, statement, tail))                                                             \
  X(int, sqlite3_finalize, (sqlite3_stmt * statement), (statement))                                \
  X(int, sqlite3_reset, (sqlite3_stmt * statement), (statement))                                   \
  X(int, sqlite3_step, (sqlite3_stmt * statement), (statement))                                    \
  X(int, sqlite3_clear_bindings, (sqlite3_stmt * statement), (statement))                          \
  X(int, sqlite3_bind_parameter_count, (sqlite3_stmt * statement), (statement))                    \
  X(int, sqlite3_bind_null, (sqlite3_stmt * statement, int index), (statement, index))             \
  X(int, sqlite3_bind_int, (sqlite3_stmt * statement, int index, int value),                       \
    (statement, index, value))                                                                     \
  X(int, sqlite3_bind_int64, (sqlite3_stmt * statement, int index, sqlite3_int64 value),           \
    (statement, index, value))                                                                     \
  X(int, sqlite3_bind_text,                                                                        \
    (sqlite3_stmt * statement, int index, const char* text, int bytes, void (*release)(void*)),    \
    (statement, index, text, bytes, release))                                                      \
  X(int, sqlite3_column_count, (sqlite3_stmt * statement), (statement))                            \
  X(const char*, sqlite3_column_name, (sqlite3_stmt * statement, int column), (statement, column)) \
  X(int, sqlite3_column_type, (sqlite3_stmt * statement, int column), (statement, column))         \
  X(int, sqlite3_column_bytes, (sqlite3_stmt * statement, int column), (statement, column))        \
  X(const unsigned char*, sqlite3_column_text, (sqlite3_stmt * statement, int column),             \
    (statement, column))                                                                           \
  X(int, sqlite3_column_int, (sqlite3_stmt * statement, int column), (statement, column))          \
  X(sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt * statement, int column),                   \
    (statement, column))

namespace orn::ledger {
namespace {

// A set of pointers into the loaded library, one for each row of the table above. Resolve fills it
// by symbol name, Library keeps one filled copy for the process, and the extern "C" definitions at
// the end of the file call through it by way of Functions. Code outside the anonymous namespace
// gets only a complete set, because Resolve discards one with a null member.
struct Sqlite {
// The member has the same name as the SQLite function, so the leading :: is needed to reach the
// declaration in sqlite3.h. Taking the type from there keeps the pointer's signature equal to the
// header's without repeating it.
#define ORN_SQLITE_MEMBER(result, name, parameters, arguments) decltype(&::name) name = nullptr;
  ORN_SQLITE_FUNCTIONS(ORN_SQLITE_MEMBER)
#undef ORN_SQLITE_MEMBER
};

// Opens the file and looks up every function of the table in it. Returns null with the reason in
// error when the file cannot be opened or a function is missing; on success error is left as it
// was.
std::unique_ptr<Sqlite> Resolve(const char* file, std::string& error) {
  // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a later call.
  // RTLD_LOCAL keeps the library's symbols out of the lookups of libraries loaded afterwards.
  void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may return null, and building a string from null is undefined, so the message falls
    // back to the file name.
    const char* why = ::dlerror();
    error = std::string("the SQLite library (libsqlite3-0) is not installed: ") +
            (why != nullptr ? why : file);
    return nullptr;
  }
  auto library = std::make_unique<Sqlite>();
  bool complete = true;
// The lookup goes through the handle, because the program defines functions with these same names
// and a global search could find the forwarders instead. The complete flag lets only the first
// missing function write the message: if sqlite3_errstr and sqlite3_step are both absent, error
// names sqlite3_errstr, which comes first in the table.
#define ORN_SQLITE_RESOLVE(result, name, parameters, arguments)                 \
  library->name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));  \
  if (library->name == nullptr && complete) {                                   \
    complete = false;                                                           \
    error = std::string("the SQLite library ") + file +                         \
            " is too old: it has no " #name "; install a current libsqlite3-0"; \
  }
  ORN_SQLITE_FUNCTIONS(ORN_SQLITE_RESOLVE)
#undef ORN_SQLITE_RESOLVE
  if (!complete) {
    ::dlclose(handle);
    return nullptr;
  }
  // The handle is deliberately not kept or closed on success: the pointers are valid only while
  // the library stays mapped, and destroying the Sqlite object does not unmap it.
  return library;
}

// The outcome of the one load: either library is set, or it is null and failure holds the reason.
struct Loaded {
  std::unique_ptr<Sqlite> library;
  std::string failure;
};

// Loaded once, on the first use from any thread.
const Loaded& Library() {
  // Initialization of a local static runs once even when threads arrive together; the others wait
  // for it. A failed load is remembered too, so a library installed later is not noticed until the
  // program restarts.
  static const Loaded loaded = [] {
    Loaded result;
    result.library = Resolve(kSqliteFile, result.failure);
    return result;
  }();
  return loaded;
}

// Gate for every forwarded call. After a failed load each call throws the same stored reason, so
// no null pointer is ever called.
const Sqlite& Functions() {
  const Loaded& loaded = Library();
  if (loaded.library == nullptr) {
    throw std::runtime_error(loaded.failure);
  }
  return *loaded.library;
}

}  // namespace

// Shares its result with the forwarding functions, so a true answer here means they will not throw
// for a failed load. On success error is not touched.
bool LoadSqlite(std::string& error) {
  const Loaded& loaded = Library();
  if (loaded.library == nullptr) {
    error = loaded.failure;
    return false;
  }
  return true;
}

bool LoadSqliteFrom(const char* file, std::string& error) {
  // The pointers are dropped at once and the set used by the forwarders does not change; only
  // whether the lookup was complete matters here.
  return Resolve(file, error) != nullptr;
}

}  // namespace orn::ledger

// The program's definitions of the SQLite functions.
#define ORN_SQLITE_FORWARD(result, name, parameters, arguments) \
  extern "C" result name parameters {                           \
    return orn::ledger::Functions().name arguments;             \
  }
// For example, the sqlite3_changes row becomes a function that returns
// orn::ledger::Functions().sqlite3_changes(db). Returning the call also works for sqlite3_free,
// since a void function may return a void expression. To forward another function, add a row to
// the table; its member, lookup and definition all follow from it.
ORN_SQLITE_FUNCTIONS(ORN_SQLITE_FORWARD)
#undef ORN_SQLITE_FORWARD
