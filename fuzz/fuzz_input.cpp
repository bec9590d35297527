/*
 * Gives fuzz targets text helpers, default settings and a scratch directory for parsers that take
 * a path. The text helpers depend on their argument alone, while the settings and the directory
 * are function-local statics, built at the first call and shared by later inputs. A file written
 * for one input therefore stays until it is overwritten, Fresh runs or the process exits.
 */
#include "fuzz_input.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace quorvane::fuzz {

std::pair<std::string_view, std::string_view> SplitAtLineFeed(std::string_view text) {
  const std::size_t at = text.find('\n');
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}

// Scans without parsing: {"a":[1]} gives 2, and brackets inside quotes count for nothing. Bracket
// kinds are not matched against each other.
std::size_t JSONNestingDepth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == '}' || c == ']') && depth > 0) {
      // Reached only with something open, so the unsigned depth cannot wrap below zero.
      --depth;
    }
  }
  return deepest;
}

const config::Settings& BuiltInSettings() {
  static const config::Settings settings = config::Load([](const std::string&) { return std::nullopt; });
  return settings;
}

ScratchDirectory& ScratchDirectory::Get() {
  static ScratchDirectory directory;
  return directory;
}

ScratchDirectory::ScratchDirectory() {
  // Memory-backed where the machine has one: on a disk, writing the files of every input
  // slows these targets a hundredfold.
  std::error_code ec;
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
  std::string pattern = (base / "quorvane-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) ::abort();
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::Fresh() const {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

void ScratchDirectory::Write(const std::filesystem::path& relative, std::string_view bytes) const {
  const std::filesystem::path path = path_ / relative;
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  // The temporary stream truncates an existing file and closes at the end of this statement, so a
  // parser can open the path right after.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quorvane::fuzz
