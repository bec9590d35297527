#pragma once

// Small text helpers shared by the report sections.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tabwriter/tabwriter.hpp"

namespace quorvane::presenter {

// Closing line of most sections.
inline constexpr std::string_view kSectionRule = "--------------------------------------------------\n";

// Layout of the report's tables: columns two blanks apart.
inline constexpr platform::tabwriter::Settings kTableLayout{.MinWidth = 0, .TabWidth = 0, .Padding = 2, .PadChar = ' '};

// A text longer than `limit` bytes becomes its whole characters within the first
// limit - 3 bytes and "...": the "..." stays within the limit.
std::string truncateWithin(std::string_view text, std::size_t limit);

// A text longer than `limit` bytes becomes its whole characters within the first `limit`
// bytes and "...": the "..." comes after the limit.
std::string truncateAfter(std::string_view text, std::size_t limit);

// A duration cut down to whole milliseconds, in its shortest unit form ("1.234s", "350ms").
std::string millisecondsText(std::chrono::nanoseconds duration);

// The tree branch of a list item: "  └─" for the last one, "  ├─" otherwise.
std::string_view branch(bool last);

// The items of a list that may be absent.
template <typename T>
const std::vector<T>& itemsOf(const std::optional<std::vector<T>>& list) {
  static const std::vector<T> kNone;
  return list ? *list : kNone;
}

}  // namespace quorvane::presenter
