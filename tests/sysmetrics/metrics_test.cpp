#include <gtest/gtest.h>

#include "platform/host/host_tree.hpp"
#include "support/log_lines.hpp"
#include "sysmetrics/sysmetrics_internal.hpp"

namespace quorvane::sysmetrics {
namespace {

using namespace std::chrono_literals;
using platform::host::FileSystemUsage;
using platform::host::testing::HostTree;

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// Copied trees have no file systems to ask; every mount point reports 20 GiB, a quarter used.
common::Result<FileSystemUsage> quarterUsed(const std::string&) { return {{4096, 5242880, 3932160, 3932160}, {}}; }

Sources sourcesFor(const HostTree& tree) { return {platform::host::Host(tree.Root()), quarterUsed, 1ms, 1ms}; }

TEST(CollectMetrics, TheDevelopmentMachine) {
  HostTree tree;
  auto [metrics, err] = collectMetrics(sourcesFor(tree));
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(metrics.OS, "linux");
  EXPECT_EQ(metrics.Platform, "debian");
  EXPECT_EQ(metrics.PlatformVersion, "12");
  EXPECT_EQ(metrics.Arch, "amd64");
  EXPECT_EQ(metrics.Hostname, "vm");
  EXPECT_EQ(metrics.HostID, "3d1219c7c4c5404aaa1f6d2a48adfda4");
  EXPECT_TRUE(metrics.IsVirtual);
  EXPECT_EQ(metrics.VirtualizationSystem, "docker");
  EXPECT_EQ(metrics.CPUModel, "AMD EPYC");
  EXPECT_EQ(metrics.CPUPhysicalCores, 2);
  EXPECT_EQ(metrics.CPULogicalCores, 2);
  EXPECT_EQ(metrics.CPUUsagePercent, 0);  // the copied counters do not move

  // Used = total - free - buffers - cached - reclaimable slab, in KiB: 570600 of 24683548.
  EXPECT_DOUBLE_EQ(metrics.TotalMemoryGB, 24683548.0 * 1024 / kGiB);
  EXPECT_DOUBLE_EQ(metrics.UsedMemoryGB, 570600.0 * 1024 / kGiB);
  EXPECT_DOUBLE_EQ(metrics.MemoryUsagePercent, 570600.0 / 24683548.0 * 100);

  // Only process_api does more than idle; the shell and the kernel threads do not.
  ASSERT_TRUE(metrics.TopCPUProcs.has_value());
  ASSERT_EQ(metrics.TopCPUProcs->size(), 1u);
  EXPECT_EQ(metrics.TopCPUProcs->front().Name, "process_api");
  EXPECT_EQ(metrics.TopCPUProcs->front().PID, 1);
  ASSERT_TRUE(metrics.TopMemProcs.has_value());
  EXPECT_EQ(metrics.TopMemProcs->size(), 1u);

  ASSERT_TRUE(metrics.DisksIO.has_value());
  EXPECT_TRUE(metrics.DisksIO->empty());
  ASSERT_TRUE(metrics.DisksUsage.has_value());
  ASSERT_EQ(metrics.DisksUsage->size(), 1u);  // /run/netns is a system mount
  const report::DiskUsageStats& root = metrics.DisksUsage->front();
  EXPECT_EQ(root.Path, "/");
  EXPECT_EQ(root.Fstype, "ext4");
  EXPECT_DOUBLE_EQ(root.TotalGB, 20);
  EXPECT_DOUBLE_EQ(root.UsedGB, 5);
  EXPECT_DOUBLE_EQ(root.UsedPercent, 25);
  EXPECT_EQ(metrics.AntivirusInfo, "Não detectado");
}

TEST(CollectMetrics, VirtualizationAndWSL) {
  const std::string plainKernel = "Linux version 6.1.0-18-amd64 (debian-kernel@lists.debian.org) #1 SMP Debian\n";
  const std::string wslKernel =
      "Linux version 5.15.153.1-microsoft-standard-WSL2 (root@941d701f84f1) (gcc (GCC) 11.2.0) #1 SMP\n";
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // on a tree without the container marker
    bool removeVersion;
    bool isVirtual;
    std::string system;
  };
  const std::vector<Case> cases = {
      {"bare metal", {{"proc/version", plainKernel}}, false, false, ""},
      {"a container guest", {{".dockerenv", ""}, {"proc/version", plainKernel}}, false, true, "docker"},
      {"WSL: Microsoft in any case", {{"proc/version", wslKernel}}, false, true, "WSL"},
      {"WSL: only the letters wsl",
       {{"proc/version", "Linux version 6.6.36.3-Wsl-custom #1 SMP\n"}},
       false,
       true,
       "WSL"},
      {"a hypervisor host is named but not virtual",
       {{"proc/xen/capabilities", "control_d\n"}, {"proc/version", plainKernel}},
       false,
       false,
       "xen"},
      {"the WSL rule also applies on a host role",
       {{"proc/modules", "kvm 1355776 0 - Live 0x0\n"}, {"proc/version", wslKernel}},
       false,
       true,
       "WSL"},
      {"a guest keeps its system even with a WSL kernel",
       {{"proc/xen/capabilities", ""}, {"proc/version", wslKernel}},
       false,
       true,
       "xen"},
      {"no kernel version text", {}, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostTree tree;
    tree.Remove(".dockerenv");
    if (c.removeVersion) tree.Remove("proc/version");
    for (const auto& [path, content] : c.files) tree.Write(path, content);
    auto [metrics, err] = collectMetrics(sourcesFor(tree));
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(metrics.IsVirtual, c.isVirtual);
    EXPECT_EQ(metrics.VirtualizationSystem, c.system);
  }
}

TEST(CollectMetrics, EightGiBOfMemory) {
  HostTree tree;
  tree.Write("proc/meminfo",
             "MemTotal:        8388608 kB\nMemFree:         2097152 kB\nBuffers:          262144 kB\n"
             "Cached:          1048576 kB\nSReclaimable:     524288 kB\n");
  auto [metrics, err] = collectMetrics(sourcesFor(tree));
  ASSERT_FALSE(err);
  EXPECT_EQ(metrics.TotalMemoryGB, 8);
  EXPECT_EQ(metrics.UsedMemoryGB, 4.25);
  EXPECT_EQ(metrics.MemoryUsagePercent, 53.125);
}

TEST(CollectMetrics, MissingProcessorFactsLeaveTheirFieldsEmpty) {
  HostTree tree;
  tree.Remove("proc/cpuinfo");
  tree.Remove("proc/stat");
  ::testing::internal::CaptureStderr();
  auto [metrics, err] = collectMetrics(sourcesFor(tree));
  std::vector<std::string> log = quorvane::testing::LogTexts(::testing::internal::GetCapturedStderr());
  EXPECT_FALSE(err);
  EXPECT_EQ(metrics.CPUModel, "");
  EXPECT_EQ(metrics.CPUPhysicalCores, 0);
  EXPECT_EQ(metrics.CPULogicalCores, 0);
  EXPECT_EQ(metrics.CPUUsagePercent, 0);
  EXPECT_EQ(log, std::vector<std::string>{"sysmetrics: falha ao coletar uso de CPU: open " +
                                          (tree.Root() / "proc/stat").string() + ": No such file or directory"});
  EXPECT_NE(metrics.TotalMemoryGB, 0);  // the rest is collected as usual
}

TEST(CollectMetrics, WithoutHostFactsNothingIsCollected) {
  HostTree tree;
  tree.Remove("proc/sys/kernel/hostname");
  auto [metrics, err] = collectMetrics(sourcesFor(tree));
  EXPECT_EQ(err.Message(), "falha ao coletar informações do host: open " +
                               (tree.Root() / "proc/sys/kernel/hostname").string() + ": No such file or directory");
  EXPECT_EQ(metrics.OS, "");
  EXPECT_EQ(metrics.Arch, "");
  EXPECT_EQ(metrics.CPUModel, "");
  EXPECT_FALSE(metrics.IsVirtual);
}

TEST(CollectMetrics, WithoutMemoryTheFactsSoFarAreKept) {
  HostTree tree;
  tree.Write("proc/meminfo", "MemFree:  1024 kB\n");
  auto [metrics, err] = collectMetrics(sourcesFor(tree));
  EXPECT_EQ(err.Message(),
            "falha ao coletar informações de memória: MemTotal ausente em " + (tree.Root() / "proc/meminfo").string());
  EXPECT_EQ(metrics.Hostname, "vm");
  EXPECT_EQ(metrics.VirtualizationSystem, "docker");
  EXPECT_EQ(metrics.CPULogicalCores, 2);
  EXPECT_EQ(metrics.TotalMemoryGB, 0);
  // The five collections did not run.
  EXPECT_FALSE(metrics.TopCPUProcs.has_value());
  EXPECT_FALSE(metrics.DisksIO.has_value());
  EXPECT_FALSE(metrics.DisksUsage.has_value());
  EXPECT_EQ(metrics.AntivirusInfo, "");
}

// The collection on this very machine, with short samples.
TEST(CollectMetrics, ThisMachineLooksSane) {
  auto [metrics, err] = collectMetrics({platform::host::Host("/"), platform::host::DiskUsage, 200ms, 300ms});
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(metrics.OS, "linux");
  EXPECT_NE(metrics.Hostname, "");
  EXPECT_GT(metrics.CPUPhysicalCores, 0);
  EXPECT_GE(metrics.CPULogicalCores, metrics.CPUPhysicalCores);
  EXPECT_GE(metrics.CPUUsagePercent, 0);
  EXPECT_LE(metrics.CPUUsagePercent, 100);
  EXPECT_GT(metrics.TotalMemoryGB, 0);
  EXPECT_GT(metrics.UsedMemoryGB, 0);
  EXPECT_LT(metrics.UsedMemoryGB, metrics.TotalMemoryGB);
  EXPECT_GT(metrics.MemoryUsagePercent, 0);
  EXPECT_LT(metrics.MemoryUsagePercent, 100);
  ASSERT_TRUE(metrics.TopCPUProcs.has_value());
  ASSERT_TRUE(metrics.TopMemProcs.has_value());
  EXPECT_LE(metrics.TopCPUProcs->size(), 3u);
  EXPECT_LE(metrics.TopMemProcs->size(), 3u);
  for (const report::ProcessInfo& process : *metrics.TopMemProcs) {
    EXPECT_GT(process.PID, 0);
    EXPECT_GE(process.MemoryPercent, 0);
    EXPECT_LE(process.MemoryPercent, 100);
  }
  ASSERT_TRUE(metrics.DisksIO.has_value());
  ASSERT_TRUE(metrics.DisksUsage.has_value());
  for (const report::DiskUsageStats& disk : *metrics.DisksUsage) {
    EXPECT_GE(disk.TotalGB, 1);
    EXPECT_GE(disk.UsedPercent, 0);
    EXPECT_LE(disk.UsedPercent, 100);
  }
  EXPECT_NE(metrics.AntivirusInfo, "");
  EXPECT_NE(metrics.AntivirusInfo, "Erro ao listar processos");
}

}  // namespace
}  // namespace quorvane::sysmetrics
