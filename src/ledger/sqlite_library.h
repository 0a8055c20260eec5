// The SQLite library, loaded when a SQLite ledger is opened and never
// before: the commands that keep no ledger (help, sense, read, diagnostics)
// start without mapping it and making its symbol bindings. Only SQLite's
// header is used at build time; the program defines the SQLite functions
// the ledger calls, each of which forwards to the loaded library.
#pragma once

#include <string>

namespace orn::ledger {

inline constexpr const char* kSqliteFile = "libsqlite3.so.0";

// Loads the library on the first call and keeps it for the process's life;
// false with the reason in error when it is not installed or lacks a
// function. A SQLite function called before a successful load loads it
// then, and throws std::runtime_error with the reason when it cannot.
bool LoadSqlite(std::string& error);
// Whether the given file is a usable SQLite library (for tests). The file
// stays loaded for the process's life.
bool LoadSqliteFrom(const char* file, std::string& error);

}  // namespace orn::ledger
