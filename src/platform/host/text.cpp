#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/errorf.hpp"
#include "platform/host/host_internal.hpp"

namespace quorvane::platform::host {

common::Result<std::string> readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    const common::ErrorKind kind = errno == ENOENT ? common::ErrorKind::NotFound : common::ErrorKind::Failure;
    return {"", common::Errorf(kind, "open %s: %s", path.string(), std::strerror(errno))};
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return {"", common::Errorf("read %s: %s", path.string(), std::strerror(errno))};
  return {text.str(), {}};
}

std::optional<std::string> readTrimmed(const std::filesystem::path& path) {
  auto [text, err] = readText(path);
  if (err) return std::nullopt;
  return std::string(trimmed(text));
}

std::string_view trimmed(std::string_view text) {
  const char* blanks = " \t\r\n";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    result.push_back(text.substr(0, end));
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
    start = line.find_first_not_of(blanks, end);
  }
  return result;
}

std::optional<std::pair<std::string_view, std::string_view>> keyValue(std::string_view line, char separator) {
  std::size_t at = line.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{trimmed(line.substr(0, at)), trimmed(line.substr(at + 1))};
}

std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace quorvane::platform::host
