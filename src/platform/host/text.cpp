/*
 * Splits and parses the plain text of kernel files for the other readers here. The splitters
 * return views into the text they are given, not copies, so that text must outlive their results;
 * readTrimmed returns a string of its own.
 */
#include <charconv>

#include "common/file.hpp"
#include "common/text.hpp"
#include "platform/host/host_internal.hpp"

namespace quorvane::platform::host {

std::optional<std::string> readTrimmed(const std::filesystem::path& path) {
  auto [text, err] = common::ReadWholeFile(path);
  if (err) return std::nullopt;
  return std::string(common::TrimSpace(text));
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    result.push_back(text.substr(0, end));
    // A last line without a newline is still kept, while a final newline adds no empty line:
    // "a\n\nb\n" gives "a", "" and "b".
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return result;
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> result;
  const char* blanks = " \t";
  std::size_t start = line.find_first_not_of(blanks);
  while (start != std::string_view::npos) {
    std::size_t end = line.find_first_of(blanks, start);
    result.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    // After the last word, end is npos, and a search from there finds nothing, which ends the
    // loop.
    start = line.find_first_not_of(blanks, end);
  }
  return result;
}

std::optional<std::pair<std::string_view, std::string_view>> keyValue(std::string_view line, char separator) {
  std::size_t at = line.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{common::TrimSpace(line.substr(0, at)), common::TrimSpace(line.substr(at + 1))};
}

std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A partial match such as "12kB", a sign, an empty text and a value beyond 64 bits are all
  // refused.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace quorvane::platform::host
