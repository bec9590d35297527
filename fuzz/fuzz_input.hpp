#pragma once

// Helpers shared by the fuzz targets: the input as text, scratch files for parsers that read
// from a path, and the settings a run starts from.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "config/config.hpp"

namespace quorvane::fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text before the first line feed and the text after it (empty when there is none).
std::pair<std::string_view, std::string_view> SplitAtLineFeed(std::string_view text);

// The deepest nesting of JSON brackets in the text, strings left out.
std::size_t JSONNestingDepth(std::string_view text);

// The settings of a run in an empty environment: the installation's values built into the client.
const config::Settings& BuiltInSettings();

// A directory of this process (under /dev/shm, else the temporary directory), made on first
// use and removed at exit; each call of Fresh empties it.
class ScratchDirectory {
 public:
  static ScratchDirectory& Get();
  const std::filesystem::path& Path() const { return path_; }
  void Fresh() const;
  // Writes the bytes to the relative path below the directory, making its parents.
  void Write(const std::filesystem::path& relative, std::string_view bytes) const;

 private:
  ScratchDirectory();
  ~ScratchDirectory();
  std::filesystem::path path_;
};

}  // namespace quorvane::fuzz
