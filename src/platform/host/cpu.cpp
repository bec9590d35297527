/*
 * Derives processor counts, per-processor details and overall load from kernel text files located
 * under root_. The counts start from the parsed cpuinfo entries and turn to proc/stat or the sysfs
 * topology directories when those entries give nothing to count. Load cannot be read from one
 * snapshot, because the tick counters are running totals, so two readings are taken an interval
 * apart and their differences compared.
 */
#include <algorithm>
#include <numeric>
#include <set>
#include <thread>

#include "common/errorf.hpp"
#include "common/file.hpp"
#include "platform/host/host.hpp"
#include "platform/host/host_internal.hpp"

namespace quorvane::platform::host {
namespace {

namespace fs = std::filesystem;

// Processor time of all processors together, in clock ticks.
struct CPUTimes {
  std::uint64_t Busy = 0;
  std::uint64_t Total = 0;
};

// The "cpu" line of /proc/stat: user nice system idle iowait irq softirq steal guest guest_nice.
// Guest time is already inside user and nice time, so only the first eight count.
common::Result<CPUTimes> readCPUTimes(const fs::path& procStat) {
  auto [text, err] = common::ReadWholeFile(procStat);
  if (err) return {{}, err};
  for (std::string_view line : lines(text)) {
    std::vector<std::string_view> words = fields(line);
    if (words.empty() || words.front() != "cpu") continue;
    // The label and four counters are the minimum, since ticks[3] is read below; a shorter line
    // ends in the same error as an absent one.
    if (words.size() < 5) break;
    std::vector<std::uint64_t> ticks;
    for (std::size_t i = 1; i < words.size() && i <= 8; ++i) {
      std::optional<std::uint64_t> value = parseUnsigned(words[i]);
      if (!value) return {{}, common::Errorf("valor inválido em %s: %s", procStat.string(), std::string(line))};
      ticks.push_back(*value);
    }
    CPUTimes times;
    times.Total = std::accumulate(ticks.begin(), ticks.end(), std::uint64_t{0});
    // Waiting for I/O counts as idle, when the line has that fifth counter. For "cpu 100 0 50 800
    // 50", Total is 1000, idle is 850 and Busy is 150.
    std::uint64_t idle = ticks[3] + (ticks.size() > 4 ? ticks[4] : 0);
    times.Busy = times.Total - idle;
    return {times, {}};
  }
  return {{}, common::Errorf("linha \"cpu\" ausente em %s", procStat.string())};
}

// Distinct (package, core) pairs from the kernel's topology directory, for when cpuinfo does not tell.
std::int64_t topologyCores(const fs::path& cpuDirectory) {
  std::set<std::pair<std::string, std::string>> cores;
  std::error_code ec;
  // With ec given, a directory that cannot be opened yields an empty loop and a count of 0 instead
  // of an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(cpuDirectory, ec)) {
    std::optional<std::string> package = readTrimmed(entry.path() / "topology/physical_package_id");
    std::optional<std::string> core = readTrimmed(entry.path() / "topology/core_id");
    if (package && core) cores.emplace(*package, *core);
  }
  return static_cast<std::int64_t>(cores.size());
}

std::int64_t statProcessors(const fs::path& procStat) {
  auto [text, err] = common::ReadWholeFile(procStat);
  if (err) return 0;
  std::int64_t count = 0;
  for (std::string_view line : lines(text)) {
    // The digit test leaves out the aggregate "cpu" line, which has a space in that position, and
    // counts "cpu0", "cpu1" and so on.
    if (line.size() > 3 && line.starts_with("cpu") && line[3] >= '0' && line[3] <= '9') ++count;
  }
  return count;
}

}  // namespace

// A "processor" line opens a new entry and the keys after it fill that entry, so keys ahead of the
// first one are dropped.
common::Result<std::vector<CPUInfo>> Host::CPUInfos() const {
  auto [text, err] = common::ReadWholeFile(root_ / "proc/cpuinfo");
  if (err) return {{}, err};
  std::vector<CPUInfo> entries;
  for (std::string_view line : lines(text)) {
    auto pair = keyValue(line, ':');
    if (!pair) continue;
    auto [key, value] = *pair;
    if (key == "processor") {
      entries.emplace_back();
      entries.back().Processor = static_cast<std::int32_t>(parseUnsigned(value).value_or(0));
      continue;
    }
    if (entries.empty()) continue;
    if (key == "model name") entries.back().ModelName = std::string(value);
    if (key == "physical id") entries.back().PhysicalID = std::string(value);
    if (key == "core id") entries.back().CoreID = std::string(value);
  }
  return {entries, {}};
}

common::Result<std::int64_t> Host::LogicalProcessors() const {
  auto [entries, err] = CPUInfos();
  std::int64_t count = err ? 0 : static_cast<std::int64_t>(entries.size());
  if (count == 0) count = statProcessors(root_ / "proc/stat");
  if (count == 0) return {0, common::Error("não foi possível contar os processadores lógicos")};
  return {count, {}};
}

common::Result<std::int64_t> Host::PhysicalCores() const {
  // Unreadable cpuinfo leaves no entries, and the topology directories answer instead.
  const std::vector<CPUInfo> entries = CPUInfos().Value;
  // Hardware threads of one core share both ids and collapse in the set: (0,0), (0,1), (0,0),
  // (0,1) gives 2 cores. The package id is needed because core ids can repeat across packages.
  std::set<std::pair<std::string, std::string>> cores;
  for (const CPUInfo& entry : entries) {
    if (!entry.PhysicalID.empty() && !entry.CoreID.empty()) cores.emplace(entry.PhysicalID, entry.CoreID);
  }
  std::int64_t count = static_cast<std::int64_t>(cores.size());
  if (count == 0) count = topologyCores(root_ / "sys/devices/system/cpu");
  if (count == 0) return {0, common::Error("não foi possível contar os processadores físicos")};
  return {count, {}};
}

common::Result<double> Host::CPUPercent(std::chrono::milliseconds interval) const {
  const fs::path procStat = root_ / "proc/stat";
  auto [before, errBefore] = readCPUTimes(procStat);
  if (errBefore) return {0, errBefore};
  // Blocks the calling thread for the whole interval.
  std::this_thread::sleep_for(interval);
  auto [after, errAfter] = readCPUTimes(procStat);
  if (errAfter) return {0, errAfter};
  // Equal totals would divide by zero, and a counter that went backwards would wrap in the
  // unsigned subtraction; both report 0 without an error.
  if (after.Total <= before.Total || after.Busy < before.Busy) return {0, {}};
  // Busy going from 100 to 150 while Total goes from 1000 to 1200 gives 50 / 200, or 25 percent.
  double percent =
      static_cast<double>(after.Busy - before.Busy) / static_cast<double>(after.Total - before.Total) * 100;
  return {std::clamp(percent, 0.0, 100.0), {}};
}

}  // namespace quorvane::platform::host
