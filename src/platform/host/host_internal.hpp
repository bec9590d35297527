#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"

namespace quorvane::platform::host {

// The file's text without surrounding blanks, or nullopt when it cannot be read.
std::optional<std::string> readTrimmed(const std::filesystem::path& path);

std::vector<std::string_view> lines(std::string_view text);
std::vector<std::string_view> fields(std::string_view line);  // split on blanks and tabs

// "Key<separator> value" lines, as in cpuinfo, meminfo and status files: the value after the
// first separator, without surrounding blanks; nullopt when the line has no separator.
std::optional<std::pair<std::string_view, std::string_view>> keyValue(std::string_view line, char separator);

// A decimal unsigned number filling the whole text, or nullopt.
std::optional<std::uint64_t> parseUnsigned(std::string_view text);

}  // namespace quorvane::platform::host
