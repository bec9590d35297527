#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "platform/host/host.hpp"
#include "report/report.hpp"
#include "sysmetrics/sysmetrics.hpp"

namespace quorvane::sysmetrics {

inline constexpr double kBytesPerGiB = 1024.0 * 1024.0 * 1024.0;

// Sampling intervals of the processor load and of the disk throughput; they run at the same time.
inline constexpr std::chrono::milliseconds kCPULoadInterval = std::chrono::seconds(1);
inline constexpr std::chrono::milliseconds kDiskIOInterval = std::chrono::seconds(5);

// File-system usage of a mount point: statvfs on the running system, a stand-in for a copied tree.
using UsageOf = std::function<common::Result<platform::host::FileSystemUsage>(const std::string& mountpoint)>;

// Where the metrics come from and how long the samples last.
struct Sources {
  platform::host::Host Host{"/"};
  UsageOf Usage = platform::host::DiskUsage;
  std::chrono::milliseconds CPULoadInterval = kCPULoadInterval;
  std::chrono::milliseconds DiskIOInterval = kDiskIOInterval;
};

common::Result<report::Metrics> collectMetrics(const Sources& sources);

// The five collectors that run side by side.
common::Result<double> getPlatformCPUUsage(const platform::host::Host& host, std::chrono::milliseconds interval);

struct TopProcesses {
  std::optional<std::vector<report::ProcessInfo>> CPU;  // absent when the processes cannot be listed
  std::optional<std::vector<report::ProcessInfo>> Memory;
};
TopProcesses getTopProcesses(const platform::host::Host& host);

// Absent when the counters cannot be read.
std::optional<std::vector<report::DiskIOStats>> getPlatformDiskIOStats(const platform::host::Host& host,
                                                                       std::chrono::milliseconds interval);
// Rates of the devices present in both readings, whose counters did not go back, that moved more
// than 0.01 MiB/s either way.
std::vector<report::DiskIOStats> diskIOStatsBetween(const std::map<std::string, platform::host::IOCounters>& before,
                                                    const std::map<std::string, platform::host::IOCounters>& after,
                                                    const std::map<std::string, std::string>& mountpoints,
                                                    std::chrono::milliseconds interval);

// Absent when the partitions cannot be listed.
std::optional<std::vector<report::DiskUsageStats>> getPlatformDiskUsage(const platform::host::Host& host,
                                                                        const UsageOf& usage);

std::string scanProcessesForAV(const platform::host::Host& host);

}  // namespace quorvane::sysmetrics
