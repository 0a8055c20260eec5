// The PostgreSQL client library, loaded when a PostgreSQL ledger is opened
// and never before: a command that does not use one loads neither libpq nor
// the TLS, Kerberos and LDAP libraries it pulls in. Only the header of
// libpq's development package is used at build time.
#pragma once

#include <libpq-fe.h>
#include <memory>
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

inline constexpr const char* kLibpqFile = "libpq.so.5";

// The library, loaded on the first call and kept for the process's life;
// nullptr with the reason in error when it is not installed or lacks a
// function.
const Libpq* LoadLibpq(std::string& error);
// The same from a given file, loaded each time (for tests). The file stays
// loaded for the process's life: connections made through it may outlive
// the table.
std::unique_ptr<Libpq> LoadLibpqFrom(const char* file, std::string& error);

}  // namespace orn::ledger
