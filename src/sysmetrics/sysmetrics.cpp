/*
 * Gathers the machine's metrics in two stages. Host facts, virtualisation, processor and memory
 * are read one after another, and a failure of the host facts or the memory ends the run with an
 * error. The slower collectors then run in parallel threads that write into the same metrics
 * object, and their failures do not fail the run. The result is returned only after those threads
 * have been joined.
 */
#include <thread>

#include "common/file.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "sysmetrics/sysmetrics_internal.hpp"

namespace quorvane::sysmetrics {
namespace {

// WSL reports no virtualisation of its own; its kernel names itself instead.
bool kernelSaysWSL(const std::filesystem::path& root) {
  // The relative path matters: with a leading slash, the path operator would discard root and read
  // the running system's file instead.
  auto [text, err] = common::ReadWholeFile(root / "proc/version");
  if (err) return false;
  const std::string lower = common::ToLower(text);
  return lower.find("microsoft") != std::string::npos || lower.find("wsl") != std::string::npos;
}

void fillVirtualization(const platform::host::Host& host, report::Metrics& metrics) {
  auto [virtualization, err] = host.VirtualizationInfo();
  if (!err) {
    metrics.VirtualizationSystem = virtualization.System;
    // A machine that runs a hypervisor can name a system too, so only the guest role counts as
    // virtual.
    metrics.IsVirtual = !virtualization.System.empty() && virtualization.Role == "guest";
  }
  // Also reached when the query above failed, so the kernel text can still settle the matter.
  if (!metrics.IsVirtual && kernelSaysWSL(host.Root())) {
    metrics.IsVirtual = true;
    metrics.VirtualizationSystem = "WSL";
  }
}

void fillProcessor(const platform::host::Host& host, report::Metrics& metrics) {
  auto [entries, entriesErr] = host.CPUInfos();
  // The first entry names the model for the whole machine. Each of the three readings stands
  // alone: one that fails leaves its field at the default.
  if (!entriesErr && !entries.empty()) metrics.CPUModel = entries.front().ModelName;
  auto [physical, physicalErr] = host.PhysicalCores();
  if (!physicalErr) metrics.CPUPhysicalCores = physical;
  auto [logical, logicalErr] = host.LogicalProcessors();
  if (!logicalErr) metrics.CPULogicalCores = logical;
}

// Used memory leaves out free memory, buffers and the page cache, reclaimable slab included.
void fillMemory(const platform::host::VirtualMemory& memory, report::Metrics& metrics) {
  // Doubles keep the subtraction from wrapping round if the parts exceed the total. With 16 GiB in
  // all, 2 free, 1 in buffers, 4 cached and 1 reclaimable, used is 8 GiB, or 50%.
  const double total = static_cast<double>(memory.Total);
  const double used = total - static_cast<double>(memory.Free) - static_cast<double>(memory.Buffers) -
                      static_cast<double>(memory.Cached) - static_cast<double>(memory.SReclaimable);
  metrics.TotalMemoryGB = total / kBytesPerGiB;
  metrics.UsedMemoryGB = used / kBytesPerGiB;
  metrics.MemoryUsagePercent = total > 0 ? used / total * 100 : 0;
}

}  // namespace

common::Result<double> getPlatformCPUUsage(const platform::host::Host& host, std::chrono::milliseconds interval) {
  return host.CPUPercent(interval);
}

common::Result<report::Metrics> collectMetrics(const Sources& sources) {
  const platform::host::Host& host = sources.Host;
  report::Metrics metrics;
  auto [info, infoErr] = host.HostInfo();
  if (infoErr) return {{}, common::Wrap(infoErr, "falha ao coletar informações do host")};
  metrics.OS = info.OS;
  metrics.Platform = info.Platform;
  metrics.PlatformVersion = info.PlatformVersion;
  metrics.Arch = "amd64";
  metrics.Hostname = info.Hostname;
  metrics.HostID = info.HostID;
  fillVirtualization(host, metrics);
  fillProcessor(host, metrics);

  auto [memory, memoryErr] = host.Memory();
  // The facts gathered so far go back with the error, and no sampling is started.
  if (memoryErr) return {metrics, common::Wrap(memoryErr, "falha ao coletar informações de memória")};
  fillMemory(memory, metrics);

  // Each task writes only its own fields; leaving this scope joins all five.
  {
    // The threads hold references to metrics, host and sources, and use the one host at the same
    // time, so its const methods must bear concurrent calls.
    std::jthread cpuLoad([&] {
      auto [percent, err] = getPlatformCPUUsage(host, sources.CPULoadInterval);
      if (err) common::Logf("sysmetrics: falha ao coletar uso de CPU: %s", err.Message());
      // A failed sample is logged and reads as 0 in the report.
      metrics.CPUUsagePercent = err ? 0 : percent;
    });
    std::jthread diskIO([&] { metrics.DisksIO = getPlatformDiskIOStats(host, sources.DiskIOInterval); });
    std::jthread processes([&] {
      TopProcesses top = getTopProcesses(host);
      metrics.TopCPUProcs = std::move(top.CPU);
      metrics.TopMemProcs = std::move(top.Memory);
    });
    std::jthread diskUsage([&] { metrics.DisksUsage = getPlatformDiskUsage(host, sources.Usage); });
    std::jthread antivirus([&] { metrics.AntivirusInfo = scanProcessesForAV(host); });
  }
  return {metrics, {}};
}

common::Result<report::Metrics> GetMetrics() { return collectMetrics(Sources{}); }

}  // namespace quorvane::sysmetrics
