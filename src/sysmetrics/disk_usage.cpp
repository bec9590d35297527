/*
 * Reports size and use of the mounted file systems that hold a user's data. Each partition passes
 * a filter on mount point, device and type, then has its usage read through the function the
 * caller supplies, and is dropped when it is small. Only a failed partition listing makes the
 * whole result absent; a mount whose usage cannot be read is just left out.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "common/log.hpp"
#include "sysmetrics/sysmetrics_internal.hpp"

namespace quorvane::sysmetrics {
namespace {

constexpr std::uint64_t kSmallestReportedBytes = 1ULL << 30;

// System, boot and snap mounts, loop devices and memory-backed file systems are not the user's disks.
bool excluded(const platform::host::Partition& partition) {
  // Compared as the start of the path, so "/boot" covers "/boot/efi" too.
  static constexpr std::array<std::string_view, 6> kMountPrefixes = {"/snap", "/boot", "/sys", "/proc", "/dev", "/run"};
  static constexpr std::array<std::string_view, 4> kTypes = {"squashfs", "tmpfs", "overlay", "devtmpfs"};
  auto mountedUnder = [&](std::string_view prefix) { return partition.Mountpoint.starts_with(prefix); };
  return std::any_of(kMountPrefixes.begin(), kMountPrefixes.end(), mountedUnder) ||
         partition.Device.starts_with("/dev/loop") ||
         std::find(kTypes.begin(), kTypes.end(), partition.Fstype) != kTypes.end();
}

}  // namespace

std::optional<std::vector<report::DiskUsageStats>> getPlatformDiskUsage(const platform::host::Host& host,
                                                                        const UsageOf& usage) {
  auto [partitions, err] = host.Partitions();
  if (err) {
    common::Logf("sysmetrics(linux): falha ao listar partições: %s", err.Message());
    return std::nullopt;
  }
  std::vector<report::DiskUsageStats> stats;
  for (const platform::host::Partition& partition : partitions) {
    if (excluded(partition)) continue;
    auto [space, usageErr] = usage(partition.Mountpoint);
    if (usageErr) continue;
    const std::uint64_t total = space.Blocks * space.BlockSize;
    if (total < kSmallestReportedBytes) continue;
    const std::uint64_t used = (space.Blocks - space.Free) * space.BlockSize;
    // The percentage is taken of what ordinary users can fill, since Free may include blocks
    // reserved for root. With 100 GiB in all, 20 free and 15 available, used is 80, usable is 95
    // and the result is 84.2%, not 80%.
    const std::uint64_t usable = used + space.Available * space.BlockSize;
    report::DiskUsageStats entry;
    entry.Path = partition.Mountpoint;
    entry.Fstype = partition.Fstype;
    entry.TotalGB = static_cast<double>(total) / kBytesPerGiB;
    entry.UsedGB = static_cast<double>(used) / kBytesPerGiB;
    // A file system with nothing used and nothing available would otherwise divide by zero.
    entry.UsedPercent = usable == 0 ? 0 : static_cast<double>(used) / static_cast<double>(usable) * 100;
    stats.push_back(std::move(entry));
  }
  return stats;
}

}  // namespace quorvane::sysmetrics
