#pragma once

#include <string_view>

#include "common/errorf.hpp"

namespace quorvane::common {

// Writes one diagnostic line to standard error: "YYYY/MM/DD HH:MM:SS " in local time,
// the text without the newline it may end with, and a newline. The whole line is written at
// once under a lock, so lines from concurrent tasks never interleave. Log texts quote servers,
// tools and files: the text is written as TerminalText, so that nothing quoted can drive the
// terminal or start a line that looks like one of ours.
void LogLine(std::string_view text);

// printf-style logging ("%s", "%d", "%.2f", ...).
template <typename... Args>
void Logf(std::string_view format, const Args&... args) {
  LogLine(fmt::sprintf(format, args...));
}

}  // namespace quorvane::common
