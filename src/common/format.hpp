#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane::common {

// The shortest unit form of a duration: "0s", "350ms", "1.234567ms", "12µs", "1.5s",
// "1m30s", "1h0m0s"; negative durations carry a leading "-".
std::string FormatDuration(std::chrono::nanoseconds d);

// A text in double quotes with backslash escapes, as "%q" prints it.
std::string Quote(std::string_view text);

// Number of Unicode code points in a UTF-8 text (an invalid byte counts as one).
std::size_t CodePointCount(std::string_view text);

// "%-Ns" and "%Ns" with widths counted in terminal columns (DisplayWidth) rather than bytes.
std::string PadRight(std::string_view text, std::size_t width);
std::string PadLeft(std::string_view text, std::size_t width);

}  // namespace quorvane::common
