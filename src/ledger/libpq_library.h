// The PostgreSQL client library's functions the ledger calls, in one table.
#pragma once

#include <libpq-fe.h>
#include <string>

namespace orn::ledger {

// Every libpq function the ledger calls.
#define ORN_LIBPQ_FUNCTIONS(X) \
  X(PQconnectStartParams)      \
  X(PQconnectPoll)             \
  X(PQstatus)                  \
  X(PQsocket)                  \
  X(PQfinish)                  \
  X(PQerrorMessage)            \
  X(PQsetnonblocking)          \
  X(PQsetNoticeProcessor)      \
  X(PQtransactionStatus)       \
  X(PQsendQuery)               \
  X(PQsendQueryParams)         \
  X(PQflush)                   \
  X(PQconsumeInput)            \
  X(PQisBusy)                  \
  X(PQgetResult)               \
  X(PQresultStatus)            \
  X(PQresultErrorMessage)      \
  X(PQresultErrorField)        \
  X(PQntuples)                 \
  X(PQnfields)                 \
  X(PQgetisnull)               \
  X(PQgetvalue)                \
  X(PQgetlength)               \
  X(PQclear)

struct Libpq {
#define ORN_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
  ORN_LIBPQ_FUNCTIONS(ORN_LIBPQ_MEMBER)
#undef ORN_LIBPQ_MEMBER
};

// The table; nullptr with the reason in error when the library cannot be
// used.
const Libpq* LoadLibpq(std::string& error);

}  // namespace orn::ledger
