#include "cli/package_files.hpp"

#include <sstream>
#include <string>
#include <system_error>

#include "common/file.hpp"

namespace quorvane::cli {

namespace {

// A package's list holds its files and folders: a few hundred lines at most.
constexpr std::size_t kPackageListMaxBytes = 4 << 20;

std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code ignored;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, ignored);
  return real.empty() ? path : real;
}

}  // namespace

bool ListedInPackage(const std::filesystem::path& file, const std::filesystem::path& packageList) {
  const auto [text, err] = common::ReadWholeFile(packageList, kPackageListMaxBytes);
  if (err) return false;
  const std::filesystem::path wanted = resolved(file);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || std::filesystem::path(line).filename() != wanted.filename()) continue;
    if (resolved(line) == wanted) return true;
  }
  return false;
}

}  // namespace quorvane::cli
