/*
 * Turns raw system readings into graded statuses written into the shared analysis results. CPU and
 * memory are graded directly against a warning and a bad limit. Disk readings are first reduced to
 * one grade: usage by the worst disk, latency by the mean over the disks that were active. Disk
 * lists that are absent grade as good.
 */
#include "analysis/internal.hpp"
#include "analysis/labels.hpp"

namespace quorvane::analysis {

namespace {

constexpr double kCPUWarn = 50, kCPUBad = 70;
constexpr double kMemoryWarn = 75, kMemoryBad = 90;
constexpr double kHighCPUProcess = 50;
constexpr double kDiskUsageWarn = 90, kDiskUsageBad = 95;
constexpr double kDiskLatencyWarn = 20, kDiskLatencyBad = 50;

// Disks that saw no I/O report no latency and must not pull the mean down.
StatusIndicator gradeDiskLatency(const std::optional<std::vector<report::DiskIOStats>>& disks,
                                 double report::DiskIOStats::*latency) {
  std::vector<double> measured;
  if (disks) {
    for (const auto& disk : *disks) {
      if (disk.*latency > 0) measured.push_back(disk.*latency);
    }
  }
  // Absent or idle disks leave nothing to average. With latencies of 0, 10 and 40 ms only two
  // values count, so the mean is 25, above the warning limit of 20.
  if (measured.empty()) return StatusIndicator(kGood);
  return getStatus(calculateMean(measured), kDiskLatencyWarn, kDiskLatencyBad);
}

}  // namespace

void analyzeSysMetrics(const report::Metrics& metrics, report::AnalysisResults& r) {
  r.CPUStatus = getStatus(metrics.CPUUsagePercent, kCPUWarn, kCPUBad);
  r.MemoryStatus = getStatus(metrics.MemoryUsagePercent, kMemoryWarn, kMemoryBad);

  // Created before the input is tested, so the list is present, though empty, even without process
  // data.
  r.HighCPUProcesses.emplace();
  if (metrics.TopCPUProcs) {
    for (const auto& process : *metrics.TopCPUProcs) {
      if (process.CPUPercent >= kHighCPUProcess) r.HighCPUProcesses->push_back(process.Name);
    }
  }
  // No rule flags processes by memory; the list is written empty.
  r.HighMemoryProcesses.emplace();

  r.DiskUsageStatus = StatusIndicator(kGood);
  if (metrics.DisksUsage) {
    for (const auto& disk : *metrics.DisksUsage) {
      // Carries the worst grade forward, so one full disk is not hidden by emptier ones.
      r.DiskUsageStatus = getWorseStatus(r.DiskUsageStatus, getStatus(disk.UsedPercent, kDiskUsageWarn, kDiskUsageBad));
    }
  }

  r.DiskReadLatencyStatus = gradeDiskLatency(metrics.DisksIO, &report::DiskIOStats::AvgReadLatencyMs);
  r.DiskWriteLatencyStatus = gradeDiskLatency(metrics.DisksIO, &report::DiskIOStats::AvgWriteLatencyMs);
}

}  // namespace quorvane::analysis
