#pragma once

#include <filesystem>
#include <string>

namespace quorvane::testing {

// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace quorvane::testing
