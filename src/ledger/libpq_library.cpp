// libpq resolved at run time into one table of functions.
#include "ledger/libpq_library.h"

#include <dlfcn.h>
#include <memory>
#include <mutex>

namespace orn::ledger {

// Returns the filled table, or nullptr with the reason in error. A failure after dlopen closes the
// handle again, while success leaves it open because the table's pointers lead into it.
std::unique_ptr<Libpq> LoadLibpqFrom(const char* file, std::string& error) {
  // RTLD_NOW binds libpq's own undefined functions here, so a broken installation shows up as a
  // failed load and not in the middle of a later query.
  void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    error = std::string("the PostgreSQL client library (libpq5) is not installed: ") +
            (why != nullptr ? why : file);
    return nullptr;
  }
  auto library = std::make_unique<Libpq>();
  // Cleared at the first missing function, so error names that one and later misses don't
  // overwrite it.
  bool complete = true;
#define ORN_LIBPQ_RESOLVE(name)                                                \
  library->name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  if (library->name == nullptr && complete) {                                  \
    complete = false;                                                          \
    error = std::string("the PostgreSQL client library ") + file +             \
            " is too old: it has no " #name "; install a current libpq5";      \
  }
  ORN_LIBPQ_FUNCTIONS(ORN_LIBPQ_RESOLVE)
#undef ORN_LIBPQ_RESOLVE
  if (!complete) {
    ::dlclose(handle);
    return nullptr;
  }
  return library;
}

const Libpq* LoadLibpq(std::string& error) {
  static std::mutex guard;
  static std::unique_ptr<Libpq> loaded;
  static std::string failure;
  std::lock_guard<std::mutex> lock(guard);
  // A failed load is remembered as well: later calls return the same text without trying the file
  // again.
  if (loaded == nullptr && failure.empty()) {
    loaded = LoadLibpqFrom(kLibpqFile, failure);
  }
  if (loaded == nullptr) {
    error = failure;
  }
  return loaded.get();
}

}  // namespace orn::ledger
