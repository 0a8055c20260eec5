// libpq's functions in one table.
#include "ledger/libpq_library.h"

namespace orn::ledger {

const Libpq* LoadLibpq(std::string&) {
  static const Libpq library = [] {
    Libpq table;
#define ORN_LIBPQ_TAKE(name) table.name = &::name;
    ORN_LIBPQ_FUNCTIONS(ORN_LIBPQ_TAKE)
#undef ORN_LIBPQ_TAKE
    return table;
  }();
  return &library;
}

}  // namespace orn::ledger
