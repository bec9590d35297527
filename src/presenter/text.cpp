#include "presenter/text.hpp"

#include "common/format.hpp"

namespace quorvane::presenter {

std::string truncate(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(text.substr(0, limit - 3)) + "...";
}

std::string cutAfter(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(text.substr(0, limit)) + "...";
}

std::string millisecondsText(std::chrono::nanoseconds duration) {
  return common::FormatDuration(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
}

std::string_view branch(bool last) { return last ? "  └─" : "  ├─"; }

}  // namespace quorvane::presenter
