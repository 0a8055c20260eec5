// The ledger's reading side over SQL (look-ups, records, status, check, the
// next free values) and what it shares with the writing side: the record's
// columns and how they are read, and the texts of database failures.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ledger/ledger.h"
#include "ledger/sql_db.h"

namespace orn::ledger {

// The columns of a burn record, in the order ParseRecord reads them.
inline constexpr const char* kColumns =
    "id, started_ms, finished_ms, station, device_code, mac, serial, result, stage, duration_ms, "
    "hub_dump, note, from_range, holds, owner, supersedes";

struct ParsedRecord {
  BurnRecord record;
  std::string owner;
  int64_t supersedes = 0;  // the record a re-burn took the hold from
};

ParsedRecord ParseRecord(const Row& row);

// The operator's text for a failed statement.
std::string DbFailureText(const std::string& description, const DbResult& failed);

// A USB vendor or product ID as a parameter (-1: not known).
inline Cell IdentityCell(int32_t id) {
  return Num(int64_t{id < 0 ? -1 : id});
}

class SqlReads {
 public:
  SqlReads(SqlDb& db, const std::string& description) : db_(&db), description_(description) {}

  std::optional<std::vector<BurnRecord>> Lookup(uint64_t mac, std::string& error);
  std::optional<std::vector<BurnRecord>> Records(const std::string& station, std::string& error);
  bool ForEachRecord(const std::string& station, const std::function<bool(const BurnRecord&)>& each,
                     std::string& error);
  std::optional<Status> ReadStatus(std::optional<Range> range, size_t listed, std::string& error);
  std::optional<std::vector<std::string>> Check(std::string& error);
  std::optional<uint64_t> NextFreeAddress(uint64_t mac, uint32_t increment, uint64_t maximum,
                                          std::string& error);
  std::optional<Ledger::Next> NextFreeValues(const ReserveRequest& identity,
                                             const Ledger::Counting& counting, std::string& error);
  // The records a statement selects, each reserved one marked interrupted
  // when its owner is gone.
  std::optional<std::vector<BurnRecord>> Select(const std::string& sql,
                                                const std::vector<Cell>& params,
                                                std::string& error);

 private:
  SqlDb* db_;
  const std::string& description_;
};

}  // namespace orn::ledger
