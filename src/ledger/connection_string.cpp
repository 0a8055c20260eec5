// Connection strings read as libpq reads them, and their secrets hidden.
#include "ledger/connection_string.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "ledger/ledger.h"

namespace orn::ledger {

namespace {

// Splits a connection string into options, each with its decoded value and its range in the source
// text, and uses them to replace passwords by asterisks. ParseConnectionString chooses between the
// URI reader and the keyword reader; both drop every option on an error, so a caller sees a full
// result or none. RedactConnectionString cuts the secrets out by range, while RedactLibpqMessage
// searches another text for them. The ranges count characters of the original string and fit no
// decoded or edited copy.
constexpr const char* kHidden = "***";

bool Space(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool HexValue(char c, int& value) {
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else {
    return false;
  }
  return true;
}

// The scheme's length ("postgresql" in "postgresql://..."), or 0 when the
// text does not start with "scheme://".
size_t SchemeLength(const std::string& text) {
  const size_t colon = text.find("://");
  if (colon == std::string::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(text[0]))) {
    return 0;
  }
  for (size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return 0;
    }
  }
  return colon;
}

// Reads one URI from left to right. The text is held by reference and must outlive the reader, and
// the options gather in parsed_, so a reader serves for one Read.
class UriReader {
 public:
  explicit UriReader(const std::string& text) : text_(text) {}

  ParsedConnection Read() {
    parsed_.uri = true;
    const size_t n = text_.size();
    // Relies on the caller having found a scheme; the 3 skips "://".
    size_t pos = SchemeLength(text_) + 3;

    // The user part ends at the first "@" before any "/"; it may hold
    // anything else, the password "?", "#", spaces and colons among it.
    size_t at = pos;
    while (at < n && text_[at] != '@' && text_[at] != '/') {
      ++at;
    }
    if (at < n && text_[at] == '@') {
      size_t userEnd = pos;
      while (text_[userEnd] != ':' && text_[userEnd] != '@') {
        ++userEnd;
      }
      if (!Store("user", pos, userEnd, "user name")) {
        return parsed_;
      }
      if (text_[userEnd] == ':' && !Store("password", userEnd + 1, at, "password")) {
        return parsed_;
      }
      pos = at + 1;
    }

    // Hosts and ports, separated by commas; an IPv6 host in brackets.
    std::string hosts;
    // Hosts and ports are gathered in parallel, with a comma added to both, so the nth port stays
    // with the nth host: "a:1,b" gives "a,b" and "1,".
    std::string ports;
    char after = 0;
    for (;;) {
      size_t hostBegin = pos;
      size_t hostEnd = pos;
      if (pos < n && text_[pos] == '[') {
        hostBegin = pos + 1;
        hostEnd = text_.find(']', hostBegin);
        if (hostEnd == std::string::npos) {
          return Fail("an IPv6 host address has no closing \"]\"");
        }
        if (hostEnd == hostBegin) {
          return Fail("an IPv6 host address is empty");
        }
        pos = hostEnd + 1;
        if (pos < n && text_[pos] != ':' && text_[pos] != '/' && text_[pos] != '?' &&
            text_[pos] != ',') {
          return Fail("an IPv6 host address is followed by an unexpected character");
        }
      } else {
        while (pos < n && text_[pos] != ':' && text_[pos] != '/' && text_[pos] != '?' &&
               text_[pos] != ',') {
          ++pos;
        }
        hostEnd = pos;
      }
      std::string host;
      if (!Decode(hostBegin, hostEnd, "host", host)) {
        return parsed_;
      }
      hosts += host;
      after = pos < n ? text_[pos] : 0;
      if (after == ':') {
        const size_t portBegin = ++pos;
        while (pos < n && text_[pos] != '/' && text_[pos] != '?' && text_[pos] != ',') {
          ++pos;
        }
        std::string port;
        if (!Decode(portBegin, pos, "port", port)) {
          return parsed_;
        }
        ports += port;
        after = pos < n ? text_[pos] : 0;
      }
      if (after != ',') {
        break;
      }
      ++pos;
      hosts += ',';
      ports += ',';
    }
    if (!hosts.empty()) {
      // A joined list is not one stretch of the source, so its range is left empty.
      parsed_.options.push_back({"host", hosts, 0, 0});
    }
    if (!ports.empty()) {
      parsed_.options.push_back({"port", ports, 0, 0});
    }

    if (after == '/') {
      const size_t nameBegin = ++pos;
      while (pos < n && text_[pos] != '?') {
        ++pos;
      }
      if (!Store("dbname", nameBegin, pos, "database name")) {
        return parsed_;
      }
      after = pos < n ? text_[pos] : 0;
    }
    if (after == '?') {
      ++pos;
      while (pos < n) {
        // Without another "&" find returns npos, which min turns into the end of the text. The "="
        // is searched without that limit, so one at or past end belongs to a later parameter and
        // counts as missing.
        const size_t end = std::min(text_.find('&', pos), n);
        const size_t equals = text_.find('=', pos);
        if (equals == std::string::npos || equals >= end) {
          return Fail("a query parameter has no \"=\"");
        }
        if (text_.find('=', equals + 1) < end) {
          return Fail("a query parameter has a second \"=\"");
        }
        std::string keyword;
        if (!Decode(pos, equals, "name of a query parameter", keyword)) {
          return parsed_;
        }
        std::string value;
        if (!Decode(equals + 1, end, "query parameter " + keyword, value)) {
          return parsed_;
        }
        // The range covers the value as written, before decoding, so redaction removes the
        // percent-encoded form whole.
        parsed_.options.push_back({keyword, value, equals + 1, end});
        pos = end + 1;
      }
    }
    parsed_.ok = true;
    return parsed_;
  }

 private:
  bool Store(const char* keyword, size_t begin, size_t end, const std::string& part) {
    std::string value;
    if (!Decode(begin, end, part, value)) {
      return false;
    }
    // An empty part is left out and is no error, so "u:@h" yields a user and no password option.
    if (!value.empty()) {
      parsed_.options.push_back({keyword, value, begin, end});
    }
    return true;
  }

  // Percent-decoding as libpq does it: "%" and two hexadecimal digits, never
  // "%00"; "+" stays "+".
  bool Decode(size_t begin, size_t end, const std::string& part, std::string& out) {
    out.clear();
    for (size_t i = begin; i < end; ++i) {
      if (text_[i] != '%') {
        out += text_[i];
        continue;
      }
      int high = 0;
      int low = 0;
      // The "%" and both digits must lie before end, so an escape cannot borrow characters from
      // the next part. For "%2F" the digits 2 and 15 give 47, the "/".
      if (end - i < 3 || !HexValue(text_[i + 1], high) || !HexValue(text_[i + 2], low)) {
        Fail("a percent-encoded character in the " + part + " is not two hexadecimal digits");
        return false;
      }
      const int c = (high << 4) | low;
      if (c == 0) {
        Fail("the " + part + " holds a percent-encoded zero byte");
        return false;
      }
      out += static_cast<char>(c);
      // The loop's own increment takes the third character.
      i += 2;
    }
    return true;
  }

  ParsedConnection Fail(const std::string& why) {
    parsed_.ok = false;
    parsed_.error = why;
    // Options already read are dropped, so a failed parse never looks like a partial one.
    parsed_.options.clear();
    return parsed_;
  }

  const std::string& text_;
  ParsedConnection parsed_;
};

// keyword = value pairs, separated by white space; a value is quoted with
// single quotes or not, and a backslash takes the next character as it is.
ParsedConnection ReadKeywordValues(const std::string& text) {
  ParsedConnection parsed;
  const size_t n = text.size();
  size_t pos = 0;
  auto fail = [&parsed](const char* why) {
    parsed.ok = false;
    parsed.error = why;
    parsed.options.clear();
    return parsed;
  };
  while (pos < n) {
    if (Space(text[pos])) {
      ++pos;
      continue;
    }
    const size_t nameBegin = pos;
    while (pos < n && text[pos] != '=' && !Space(text[pos])) {
      ++pos;
    }
    const size_t nameEnd = pos;
    while (pos < n && Space(text[pos])) {
      ++pos;
    }
    if (pos >= n || text[pos] != '=') {
      return fail("a word has no \"=\" after it");
    }
    ++pos;
    // Skipping white space here means an unquoted value cannot be left empty before another word:
    // "host= port=5" gives host the value "port=5".
    while (pos < n && Space(text[pos])) {
      ++pos;
    }
    ConnectionOption option;
    option.keyword = text.substr(nameBegin, nameEnd - nameBegin);
    // Taken before the opening quote, and end after the closing one, so the range includes the
    // quotes and backslashes that value lacks. Redacting password='a b' therefore leaves
    // password=***.
    option.begin = pos;
    if (pos < n && text[pos] == '\'') {
      ++pos;
      for (;;) {
        if (pos >= n) {
          return fail("a quoted value has no closing quote");
        }
        // The escaped character is copied unseen, so \' does not close the value. A backslash at
        // the very end runs into the check for a missing quote.
        if (text[pos] == '\\') {
          ++pos;
          if (pos < n) {
            option.value += text[pos++];
          }
          continue;
        }
        if (text[pos] == '\'') {
          ++pos;
          break;
        }
        option.value += text[pos++];
      }
    } else {
      while (pos < n && !Space(text[pos])) {
        if (text[pos] == '\\') {
          ++pos;
          if (pos < n) {
            option.value += text[pos++];
          }
        } else {
          option.value += text[pos++];
        }
      }
    }
    option.end = pos;
    parsed.options.push_back(std::move(option));
  }
  parsed.ok = true;
  return parsed;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  // An empty search text is found at every position, so the loop would insert without end.
  if (what.empty()) {
    return;
  }
  // The search goes on behind the inserted text; otherwise replacing "*" by "***" would find its
  // own result forever.
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// Password-like pieces in any text: a URI's user password and a
// "password=" value, for what the string itself did not name.
std::string RedactPatterns(const std::string& text) {
  static const std::regex kUserPassword(R"(([A-Za-z][A-Za-z0-9+.-]*://[^:/@\s]*):[^@/]*@)");
  // The value may be quoted or bare, with backslash escapes in both. No word boundary is asked
  // for, so "sslpassword=" is matched too.
  static const std::regex kKeyword(R"((password\s*=\s*)('(?:[^'\\]|\\.)*'|(?:[^\s\\]|\\.)*))",
                                   std::regex::icase);
  std::string out = std::regex_replace(text, kUserPassword, "$1:***@");
  return std::regex_replace(out, kKeyword, "$1***");
}

}  // namespace

ParsedConnection ParseConnectionString(const std::string& text) {
  if (SchemeLength(text) != 0) {
    return UriReader(text).Read();
  }
  return ReadKeywordValues(text);
}

bool IsSecretKeyword(const std::string& keyword) {
  return keyword == "password" || keyword == "sslpassword";
}

std::string RedactConnectionString(const std::string& text) {
  const size_t scheme = SchemeLength(text);
  if (scheme == 0 && text.find('=') == std::string::npos) {
    return text;  // not a connection string: nothing in it is a secret
  }
  const ParsedConnection parsed = ParseConnectionString(text);
  if (!parsed.ok) {
    // Where a secret ends cannot be told: nothing past the scheme is shown.
    return scheme != 0 ? text.substr(0, scheme + 3) + kHidden : kHidden;
  }
  std::vector<const ConnectionOption*> secrets;
  for (const ConnectionOption& option : parsed.options) {
    // An empty range has nothing to hide, and replacing it would insert asterisks where no value
    // stood.
    if (IsSecretKeyword(option.keyword) && option.end > option.begin) {
      secrets.push_back(&option);
    }
  }
  // Replaced from the back, because a replacement can change the length and would shift the ranges
  // behind it. The pointers stay valid as parsed is not changed.
  std::sort(
      secrets.begin(), secrets.end(),
      [](const ConnectionOption* a, const ConnectionOption* b) { return a->begin > b->begin; });
  std::string out = text;
  for (const ConnectionOption* secret : secrets) {
    out.replace(secret->begin, secret->end - secret->begin, kHidden);
  }
  return out;
}

std::string RedactLibpqMessage(const std::string& message, const std::string& connection) {
  std::string out = message;
  // A full quotation of the connection string is swapped first, in one piece, so its harmless
  // options stay readable.
  ReplaceAll(out, connection, RedactConnectionString(connection));
  const ParsedConnection parsed = ParseConnectionString(connection);
  if (!parsed.ok) {
    // Where its secrets end cannot be told: no quoted text is passed on.
    static const std::regex kQuoted(R"("[^"]*"|'[^']*')");
    return RedactPatterns(std::regex_replace(out, kQuoted, "\"***\""));
  }
  std::vector<std::string> secrets;
  for (const ConnectionOption& option : parsed.options) {
    if (IsSecretKeyword(option.keyword)) {
      // Both spellings are searched, since a message may quote either one: a URI password written
      // p%40ss is also looked for as p@ss.
      secrets.push_back(option.value);
      secrets.push_back(connection.substr(option.begin, option.end - option.begin));
    }
  }
  // Longest first: with the secrets "abc" and "abcdef", replacing "abc" first would leave "***def"
  // and show the rest of the longer one.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : secrets) {
    ReplaceAll(out, secret, kHidden);
  }
  // The patterns run last, for passwords that stand in the message in a form matching none of the
  // collected texts.
  return RedactPatterns(out);
}

}  // namespace orn::ledger
