// A PostgreSQL connection string read by the rules libpq reads it by, so
// that its secrets can be found wherever libpq would find them: the password
// of a URI's user part (which may hold "?", "#", spaces and colons), a
// "password" query parameter whose name or value is percent-encoded, and the
// quoted or unquoted, backslash-escaped values of a keyword=value string.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orn::ledger {

struct ConnectionOption {
  std::string keyword;  // decoded
  std::string value;    // decoded, as libpq receives it
  // Where the value stands in the text, as written (quotes included).
  size_t begin = 0;
  size_t end = 0;
};

struct ParsedConnection {
  bool ok = false;
  bool uri = false;
  // Why the text cannot be read; it never quotes the text.
  std::string error;
  std::vector<ConnectionOption> options;
};

// A URI ("scheme://...", libpq's postgresql:// and postgres:// among them)
// or a keyword=value string.
ParsedConnection ParseConnectionString(const std::string& text);

// The keywords whose values are never shown.
bool IsSecretKeyword(const std::string& keyword);

// A message of libpq about the connection, with every secret of the
// connection string (as written and as decoded) and any password-like
// keyword value replaced by "***".
std::string RedactLibpqMessage(const std::string& message, const std::string& connection);

}  // namespace orn::ledger
