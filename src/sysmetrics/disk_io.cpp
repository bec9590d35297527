#include <thread>

#include "common/log.hpp"
#include "sysmetrics/sysmetrics_internal.hpp"

namespace quorvane::sysmetrics {
namespace {

constexpr double kBytesPerMiB = 1024.0 * 1024.0;
// A device that moved less than this (MiB/s, either way) during the sample is idle.
constexpr double kActiveMBs = 0.01;

// Mount point by kernel device name: "/dev/sda1" mounted on "/" gives sda1 → "/". A device
// mounted more than once (bind mounts: "ip netns" mounts /run/netns, containers mount volumes)
// is named by its mount at "/" when it holds the system, otherwise by its first mount listed.
std::map<std::string, std::string> mountpointsByDevice(const platform::host::Host& host) {
  auto [partitions, err] = host.Partitions();
  if (err) common::Logf("sysmetrics: falha ao listar partições: %s", err.Message());
  std::map<std::string, std::string> mountpoints;
  for (const platform::host::Partition& partition : partitions) {
    const std::string device = partition.Device.substr(partition.Device.find_last_of('/') + 1);
    auto [entry, added] = mountpoints.try_emplace(device, partition.Mountpoint);
    if (!added && partition.Mountpoint == "/") entry->second = partition.Mountpoint;
  }
  return mountpoints;
}

// A device replaced under the same name, or counters set back, between the readings: what the
// counters moved is unknown.
bool wentBack(const platform::host::IOCounters& then, const platform::host::IOCounters& now) {
  return now.ReadCount < then.ReadCount || now.WriteCount < then.WriteCount || now.ReadBytes < then.ReadBytes ||
         now.WriteBytes < then.WriteBytes || now.ReadTimeMs < then.ReadTimeMs || now.WriteTimeMs < then.WriteTimeMs;
}

// Milliseconds per operation over the sample; 0 when no operation completed.
double latency(std::uint64_t timeBefore, std::uint64_t timeAfter, std::uint64_t countBefore, std::uint64_t countAfter) {
  if (countAfter == countBefore) return 0;
  return static_cast<double>(timeAfter - timeBefore) / static_cast<double>(countAfter - countBefore);
}

}  // namespace

std::vector<report::DiskIOStats> diskIOStatsBetween(const std::map<std::string, platform::host::IOCounters>& before,
                                                    const std::map<std::string, platform::host::IOCounters>& after,
                                                    const std::map<std::string, std::string>& mountpoints,
                                                    std::chrono::milliseconds interval) {
  const double seconds = std::chrono::duration<double>(interval).count();
  std::vector<report::DiskIOStats> stats;
  for (const auto& [device, now] : after) {
    auto earlier = before.find(device);
    if (earlier == before.end()) continue;
    const platform::host::IOCounters& then = earlier->second;
    if (wentBack(then, now)) continue;
    report::DiskIOStats entry;
    entry.Device = device;
    entry.ReadMBs = static_cast<double>(now.ReadBytes - then.ReadBytes) / kBytesPerMiB / seconds;
    entry.WriteMBs = static_cast<double>(now.WriteBytes - then.WriteBytes) / kBytesPerMiB / seconds;
    if (entry.ReadMBs <= kActiveMBs && entry.WriteMBs <= kActiveMBs) continue;
    entry.AvgReadLatencyMs = latency(then.ReadTimeMs, now.ReadTimeMs, then.ReadCount, now.ReadCount);
    entry.AvgWriteLatencyMs = latency(then.WriteTimeMs, now.WriteTimeMs, then.WriteCount, now.WriteCount);
    auto mountpoint = mountpoints.find(device);
    entry.Mountpoint = mountpoint == mountpoints.end() ? "N/A" : mountpoint->second;
    stats.push_back(std::move(entry));
  }
  return stats;
}

std::optional<std::vector<report::DiskIOStats>> getPlatformDiskIOStats(const platform::host::Host& host,
                                                                       std::chrono::milliseconds interval) {
  std::map<std::string, std::string> mountpoints = mountpointsByDevice(host);
  auto [before, beforeErr] = host.DiskIOCounters();
  if (beforeErr) {
    common::Logf("sysmetrics: falha ao ler contadores de I/O (antes): %s", beforeErr.Message());
    return std::nullopt;
  }
  std::this_thread::sleep_for(interval);
  auto [after, afterErr] = host.DiskIOCounters();
  if (afterErr) {
    common::Logf("sysmetrics: falha ao ler contadores de I/O (depois): %s", afterErr.Message());
    return std::nullopt;
  }
  return diskIOStatsBetween(before, after, mountpoints, interval);
}

}  // namespace quorvane::sysmetrics
