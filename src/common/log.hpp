#pragma once

#include <string_view>

#include "common/errorf.hpp"

namespace quorvane::common {

// Writes one diagnostic line to standard error: "YYYY/MM/DD HH:MM:SS " in local time,
// the text, and a newline unless the text already ends with one. The whole line is
// written at once under a lock, so lines from concurrent tasks never interleave.
void LogLine(std::string_view text);

// printf-style logging ("%s", "%d", "%.2f", ...).
template <typename... Args>
void Logf(std::string_view format, const Args&... args) {
  LogLine(fmt::sprintf(format, args...));
}

}  // namespace quorvane::common
