// The /proc, /sys and /etc files the system metrics read. The input is a tree of files, each
// written as its relative path, a line feed, its contents and a NUL byte.

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "fuzz_input.hpp"
#include "sysmetrics/sysmetrics_internal.hpp"

namespace {

// A path below the tree: lower-case letters, digits and "_.-" in names, no "." or ".." names.
bool treePath(std::string_view path) {
  if (path.empty() || path.size() > 200 || path.front() == '/') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
      const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '.' || c == '-';
      if (!allowed) return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& scratch = quorvane::fuzz::ScratchDirectory::Get();
  scratch.Fresh();
  std::string_view rest = quorvane::fuzz::AsText(data, size);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\0'), rest.size());
    const auto [path, contents] = quorvane::fuzz::SplitAtLineFeed(rest.substr(0, end));
    if (treePath(path)) scratch.Write(path, contents);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  quorvane::sysmetrics::Sources sources{
      .Host = quorvane::platform::host::Host(scratch.Path()),
      .Usage = [](const std::string&) -> quorvane::common::Result<quorvane::platform::host::FileSystemUsage> {
        return {{.BlockSize = 4096, .Blocks = 1000, .Free = 500, .Available = 400}, {}};
      },
      .CPULoadInterval = std::chrono::milliseconds(0),
      .DiskIOInterval = std::chrono::milliseconds(0)};
  (void)quorvane::sysmetrics::collectMetrics(sources);
  return 0;
}
