// The activity log: a plain text file in the station folder to which the driver
// channel, the programmer, the diagnostics and ping append one line at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orn {

inline constexpr std::string_view kActivityLogName = "ORN6200Logs.txt";
// A log larger than this when a line is appended is emptied first.
inline constexpr uint64_t kActivityLogSizeLimit = 3'000'000;
// Longest text kept on one line; longer texts are cut.
inline constexpr size_t kActivityLogLineLength = 2997;

// ExeFolder() + "/" + "ORN6200Logs.txt".
std::string ActivityLogPath();

// Appends the text and CRLF as one line. The file is opened and closed for each
// line so that it can be read or deleted in between; failures are ignored.
void AppendLog(std::string_view text);

}  // namespace orn
