/*
 * Shortens texts and formats durations and tree branches for the report sections; the functions
 * keep no state.
 */
#include "presenter/text.hpp"

#include "common/format.hpp"
#include "common/utf8.hpp"

namespace quorvane::presenter {

std::string truncateWithin(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // The limit must be at least 3, as the subtraction is unsigned. With a limit of 25, 30 ASCII
  // letters become 22 and "...".
  return std::string(common::CutAtCharacter(text, limit - 3)) + "...";
}

std::string truncateAfter(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // Here 30 ASCII letters with a limit of 25 become 28 bytes.
  return std::string(common::CutAtCharacter(text, limit)) + "...";
}

std::string millisecondsText(std::chrono::nanoseconds duration) {
  return common::FormatDuration(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
}

std::string_view branch(bool last) { return last ? "  └─" : "  ├─"; }

}  // namespace quorvane::presenter
