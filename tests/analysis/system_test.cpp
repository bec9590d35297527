/*
 * Checks how the machine's own figures for CPU, memory and disks become status labels, and which
 * processes are listed as heavy users. The tests fill a Metrics object by small helpers, pass it
 * to analyzeSysMetrics and read the labels and lists from the results object it fills in. Disk and
 * process lists are optional, so absent data is tested next to measured data.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/internal.hpp"
#include "analysis/labels.hpp"

namespace quorvane::analysis {
namespace {

report::DiskIOStats diskIO(double readMs, double writeMs) {
  report::DiskIOStats disk;
  disk.AvgReadLatencyMs = readMs;
  disk.AvgWriteLatencyMs = writeMs;
  return disk;
}

report::DiskUsageStats diskUsage(double usedPercent) {
  report::DiskUsageStats disk;
  disk.UsedPercent = usedPercent;
  return disk;
}

TEST(AnalyzeSysMetrics, LabelsByFixedThresholds) {
  struct Case {
    std::string name;
    report::Metrics metrics;
    std::string_view cpu, memory, diskUsage, diskRead, diskWrite;
  };
  // In the rows below, empty braces for a disk list mean it was not collected, while double braces
  // build an optional that holds a vector.
  const auto metrics = [](double cpu, double memory, std::optional<std::vector<report::DiskUsageStats>> usage,
                          std::optional<std::vector<report::DiskIOStats>> io) {
    report::Metrics m;
    m.CPUUsagePercent = cpu;
    m.MemoryUsagePercent = memory;
    m.DisksUsage = std::move(usage);
    m.DisksIO = std::move(io);
    return m;
  };
  // Reaching a line is enough to get its label. Usage takes the fullest disk: 91, 96 and 10 give
  // bad, though their mean is about 66. Latency takes the mean of the nonzero values, separately
  // for reads and writes: reads of 0, 30 and 10 give 20 and warn, where counting the idle disk
  // would give 13.3 and good. Writes of 0, 60 and 0 give 60 and are bad.
  const std::vector<Case> cases = {
      {"not collected: all zeros", report::Metrics{}, kGood, kGood, kGood, kGood, kGood},
      {"at the warning lines", metrics(50, 75, {{diskUsage(90)}}, {{diskIO(20, 20)}}), kWarning, kWarning, kWarning,
       kWarning, kWarning},
      {"at the bad lines", metrics(70, 90, {{diskUsage(95)}}, {{diskIO(50, 50)}}), kBad, kBad, kBad, kBad, kBad},
      {"just below the lines", metrics(49.9, 74.9, {{diskUsage(89.9)}}, {{diskIO(19.9, 19.9)}}), kGood, kGood, kGood,
       kGood, kGood},
      {"the worst disk decides", metrics(0, 0, {{diskUsage(91), diskUsage(96), diskUsage(10)}}, {}), kGood, kGood, kBad,
       kGood, kGood},
      {"idle disks do not lower the mean latency", metrics(0, 0, {}, {{diskIO(0, 0), diskIO(30, 60), diskIO(10, 0)}}),
       kGood, kGood, kGood, kWarning, kBad},
      {"no disk with latency", metrics(0, 0, {}, {{diskIO(0, 0), diskIO(0, 0)}}), kGood, kGood, kGood, kGood, kGood},
  };
  for (const auto& c : cases) {
    report::AnalysisResults r;
    analyzeSysMetrics(c.metrics, r);
    EXPECT_EQ(r.CPUStatus, c.cpu) << c.name;
    EXPECT_EQ(r.MemoryStatus, c.memory) << c.name;
    EXPECT_EQ(r.DiskUsageStatus, c.diskUsage) << c.name;
    EXPECT_EQ(r.DiskReadLatencyStatus, c.diskRead) << c.name;
    EXPECT_EQ(r.DiskWriteLatencyStatus, c.diskWrite) << c.name;
  }
}

TEST(AnalyzeSysMetrics, HighCPUProcessesInOrderAndMemoryListAlwaysEmpty) {
  const auto process = [](std::string name, double cpu, float memory) {
    report::ProcessInfo p;
    p.Name = std::move(name);
    p.CPUPercent = cpu;
    p.MemoryPercent = memory;
    return p;
  };
  report::Metrics metrics;
  // The line is 50 percent inclusive, so 49.9 drops out, and 180 shows that values over 100 are
  // accepted. Names keep their input order.
  metrics.TopCPUProcs = {{process("compilador", 180, 1), process("navegador", 50, 2), process("editor", 49.9, 3)}};
  // Even 95 percent of memory puts no process on the memory list.
  metrics.TopMemProcs = {{process("navegador", 50, 95)}};
  report::AnalysisResults r;
  analyzeSysMetrics(metrics, r);
  EXPECT_EQ(r.HighCPUProcesses, (std::vector<std::string>{"compilador", "navegador"}));
  EXPECT_EQ(r.HighMemoryProcesses, std::vector<std::string>{});

  // Without process data both lists must exist and be empty, which differs from an absent list.
  // The assertions come first because looking inside an absent optional is undefined.
  report::AnalysisResults empty;
  analyzeSysMetrics(report::Metrics{}, empty);
  ASSERT_TRUE(empty.HighCPUProcesses.has_value());
  EXPECT_TRUE(empty.HighCPUProcesses->empty());
  ASSERT_TRUE(empty.HighMemoryProcesses.has_value());
  EXPECT_TRUE(empty.HighMemoryProcesses->empty());
}

}  // namespace
}  // namespace quorvane::analysis
