#include "cli/package_files.hpp"

#include <chrono>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/exec/exec.hpp"

namespace quorvane::cli {

namespace {

// dpkg reads its whole database: a second on a slow disk.
constexpr std::chrono::seconds kQueryLimit{10};

std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code ignored;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, ignored);
  return real.empty() ? path : real;
}

// A pattern dpkg matches against the paths it knows: any path that ends with the file's name,
// whose wildcard characters stand for themselves.
std::string anyPathNamed(const std::string& name) {
  std::string pattern = "*/";
  for (const char c : name) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

}  // namespace

bool installedByPackage(const std::filesystem::path& file) {
  const std::filesystem::path wanted = resolved(file);
  const auto result = platform::exec::Run(
      {.Argv = {"dpkg-query", "--search", anyPathNamed(wanted.filename().string())}, .Timeout = kQueryLimit});
  // dpkg-query fails when no package has such a file.
  if (result.Err) return false;
  // "package[, package]: /path", and "diversion by package from: /path" for a diverted file.
  std::istringstream lines(result.Value.Stdout);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t separator = line.find(": /");
    if (line.starts_with("diversion ") || separator == std::string::npos) continue;
    if (resolved(line.substr(separator + 2)) == wanted) return true;
  }
  return false;
}

}  // namespace quorvane::cli
