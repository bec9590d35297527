// The /proc, /sys and /etc files the system metrics read, collected as a run collects them: the
// five collectors side by side, the processor load and the disk throughput each sampled twice an
// interval apart. The input is a tree of files, each written as its relative path, a line feed,
// its contents and a NUL byte; a file given twice takes its second contents once it has been read
// (as /proc/stat and /proc/diskstats move on between a sample's two readings). The metrics always
// have a file form, and no disk moved more during a sample than its counters hold at the end.

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_input.hpp"
#include "invariants.hpp"
#include "platform/json/writer.hpp"
#include "report/json_fields.hpp"
#include "second_readings.hpp"
#include "sysmetrics/sysmetrics_internal.hpp"

namespace fz = quorvane::fuzz;
using namespace std::chrono_literals;

namespace {

// Short enough for hundreds of samples a second, long enough for the second contents to be in
// place before the second reading.
constexpr std::chrono::milliseconds kCPULoadInterval = 2ms;
constexpr std::chrono::milliseconds kDiskIOInterval = 3ms;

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

// Writes the tree; returns the second contents of the files given twice.
std::vector<std::pair<std::filesystem::path, std::string>> writeTree(std::string_view rest) {
  const auto& scratch = fz::ScratchDirectory::Get();
  scratch.Fresh();
  std::map<std::string, std::string, std::less<>> second;
  std::set<std::string, std::less<>> written;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\0'), rest.size());
    const auto [path, contents] = fz::SplitAtLineFeed(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!treePath(path)) continue;
    if (written.emplace(path).second) {
      scratch.Write(path, contents);
    } else {
      second.insert_or_assign(std::string(path), std::string(contents));
    }
  }
  std::vector<std::pair<std::filesystem::path, std::string>> changes;
  for (auto& [path, contents] : second) changes.emplace_back(scratch.Path() / path, std::move(contents));
  return changes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorvane::platform::host::Host host(fz::ScratchDirectory::Get().Path());
  quorvane::common::Result<quorvane::report::Metrics> result;
  {
    const fz::SecondReadings moving(writeTree(fz::AsText(data, size)));
    const quorvane::sysmetrics::Sources sources{
        .Host = host,
        .Usage = [](const std::string&) -> quorvane::common::Result<quorvane::platform::host::FileSystemUsage> {
          return {{.BlockSize = 4096, .Blocks = 1000, .Free = 500, .Available = 400}, {}};
        },
        .CPULoadInterval = kCPULoadInterval,
        .DiskIOInterval = kDiskIOInterval};
    result = quorvane::sysmetrics::collectMetrics(sources);
  }
  const auto encoded = quorvane::platform::json::Encode(result.Value, quorvane::platform::json::Form::Compact);
  fz::Require(!encoded.Err, "the metrics have no file form: " + encoded.Err.Message());

  if (!result.Value.DisksIO) return 0;
  const auto [after, afterErr] = host.DiskIOCounters();
  const double seconds = std::chrono::duration<double>(kDiskIOInterval).count();
  for (const auto& disk : *result.Value.DisksIO) {
    const auto counters = after.find(disk.Device);
    fz::Require(!afterErr && counters != after.end(), "a rate for a disk the counters do not list: " + disk.Device);
    constexpr double kMiB = 1024.0 * 1024.0;
    // A rate is what the counter moved over the interval: never more than the counter holds.
    fz::Require(disk.ReadMBs * kMiB * seconds <= static_cast<double>(counters->second.ReadBytes) * (1 + 1e-9) &&
                    disk.WriteMBs * kMiB * seconds <= static_cast<double>(counters->second.WriteBytes) * (1 + 1e-9),
                "a disk moved more than its counters hold: " + disk.Device);
  }
  return 0;
}
