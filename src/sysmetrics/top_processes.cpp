/*
 * Picks the processes that weigh most on the machine, once by processor and once by memory.
 * Processes above the threshold on either share are collected in one list, which is then ranked
 * separately for each measure.
 */
#include <algorithm>

#include "common/log.hpp"
#include "sysmetrics/sysmetrics_internal.hpp"

namespace quorvane::sysmetrics {
namespace {

constexpr std::size_t kTopCount = 3;
// Below this share on both counts a process is idle and not worth listing.
constexpr double kNoticeablePercent = 0.1;

// The list is taken by value, so each ranking sorts its own copy. Processes with equal shares come
// in no fixed order.
template <typename Key>
std::vector<report::ProcessInfo> heaviest(std::vector<report::ProcessInfo> processes, Key key) {
  std::sort(processes.begin(), processes.end(),
            [&key](const report::ProcessInfo& a, const report::ProcessInfo& b) { return key(a) > key(b); });
  if (processes.size() > kTopCount) processes.resize(kTopCount);
  return processes;
}

}  // namespace

TopProcesses getTopProcesses(const platform::host::Host& host) {
  auto [pids, err] = host.Pids();
  if (err) {
    common::Logf("sysmetrics: falha ao listar processos: %s", err.Message());
    // Both lists stay absent here, whereas a listing without noticeable processes gives two empty
    // lists.
    return {};
  }
  std::vector<report::ProcessInfo> taken;
  for (std::int32_t pid : pids) {
    auto [name, nameErr] = host.ProcessName(pid);
    if (nameErr) continue;
    auto [cpu, cpuErr] = host.ProcessCPUPercent(pid);
    if (cpuErr) continue;
    auto [memory, memoryErr] = host.ProcessMemoryPercent(pid);
    if (memoryErr) continue;
    // The memory share is single precision, and so is its comparison.
    if (cpu > kNoticeablePercent || memory > static_cast<float>(kNoticeablePercent)) {
      // One share is enough to enter, so a process using only memory can still fill a free place
      // in the processor list.
      taken.push_back({pid, name, cpu, memory});
    }
  }
  return {heaviest(taken, [](const report::ProcessInfo& p) { return p.CPUPercent; }),
          heaviest(taken, [](const report::ProcessInfo& p) { return p.MemoryPercent; })};
}

}  // namespace quorvane::sysmetrics
