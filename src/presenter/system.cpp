/*
 * Writes the sections for step 0, the tools found on the machine, and step 1, the system metrics.
 * The second is assembled from a fixed list of machine facts, then two process lists, disk usage
 * and disk activity, each built by a helper that takes an already unwrapped list. Measured values
 * come from the metrics and their verdicts from the analysis; nothing is judged here. A section is
 * left out when its step has no timing and its data shows no sign of a run.
 */
#include <fmt/printf.h>

#include "common/format.hpp"
#include "presenter/sections.hpp"
#include "presenter/text.hpp"

namespace quorvane::presenter {

namespace {

// The prefix carries the branch, the command names and the dots, so the results line up only while
// the callers keep their prefixes equally wide.
std::string toolLine(std::string_view prefix, bool found) {
  return std::string(prefix) + (found ? "[OK]\n" : "[NÃO ENCONTRADO]\n");
}

// One "top processes" list; `share` picks the percentage shown.
template <typename Share>
std::string processLines(std::string_view heading, const std::vector<report::ProcessInfo>& processes, Share share) {
  // No processes means no heading either. The list is printed whole and in the order received:
  // nothing is sorted or cut to three here.
  if (processes.empty()) return "";
  std::string out(heading);
  for (std::size_t i = 0; i < processes.size(); ++i) {
    // A name of 40 ASCII letters becomes 25 letters and "...", 28 in all, so padding to 30 still
    // leaves room and keeps the colons in one column.
    const std::string name = common::PadRight(truncateAfter(processes[i].Name, 25), 30);
    // The cast lets the callback return any arithmetic type, while the format always gets a
    // double.
    out += fmt::sprintf("%s %s: %6.2f %%\n", branch(i + 1 == processes.size()), name,
                        static_cast<double>(share(processes[i])));
  }
  return out;
}

// Without disks the heading and the overall status are dropped too. The status stands once above
// the table because it covers the disks together, not row by row.
std::string diskUsageLines(const std::vector<report::DiskUsageStats>& disks, const report::AnalysisResults& analysis) {
  if (disks.empty()) return "";
  std::string out = "\n  --- Espaço em Disco (Uso) ---\n";
  out += fmt::sprintf("  └─ Status Geral: %s\n\n", analysis.DiskUsageStatus);
  // This heading is plain text and not a format string, so its percent sign is single; the row
  // format below has to double it. Each row needs the same five tab-separated cells as the
  // heading.
  std::string table = "  PONTO DE MONTAGEM\tTOTAL (GB)\tUSADO (GB)\t% USO\tTIPO\n";
  table += "  -----------------\t----------\t----------\t-----\t----\n";
  for (const report::DiskUsageStats& disk : disks) {
    table += fmt::sprintf("  %s\t%.2f\t%.2f\t%.1f%%\t%s\n", truncateWithin(disk.Path, 25), disk.TotalGB, disk.UsedGB,
                          disk.UsedPercent, disk.Fstype);
  }
  return out + platform::tabwriter::Align(table, kTableLayout);
}

std::string diskIOLines(const std::vector<report::DiskIOStats>& devices, const report::AnalysisResults& analysis) {
  std::string out = "\n  --- Atividade de I/O de Disco (média de 5s) ---\n";
  // An empty list is reported in words, unlike in the usage table: an idle interval is a result in
  // itself.
  if (devices.empty()) return out + "  └─ Nenhuma atividade de disco detetada no intervalo.\n";
  out += fmt::sprintf("  Status Latência de Leitura : %s\n", analysis.DiskReadLatencyStatus);
  out += fmt::sprintf("  Status Latência de Escrita: %s\n", analysis.DiskWriteLatencyStatus);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const report::DiskIOStats& device = devices[i];
    const bool last = i + 1 == devices.size();
    const std::string label = fmt::sprintf("%s (%s)", device.Device, device.Mountpoint);
    out += fmt::sprintf("%s %s\n", branch(last), common::PadRight(label, 25));
    // The second line of a device hangs under its branch. With two devices the first continues
    // with a vertical bar towards the second, and the second with blanks of the same width.
    out += fmt::sprintf("%s└─ R/W: %7.2f/%7.2f MB/s | Latência (R/W): %.2f/%.2f ms\n", last ? "     " : "  │  ",
                        device.ReadMBs, device.WriteMBs, device.AvgReadLatencyMs, device.AvgWriteLatencyMs);
  }
  return out;
}

}  // namespace

std::string formatPreflightResults(bool canPing, bool canTraceroute, bool canViewRoutes, const StepTimings& timings) {
  // One tool found is enough to show the section without a timing. With no timing and no tool
  // found, the step cannot be told from one that never ran, so it is left out.
  if (!stepRan(timings, report::Step::Preflight) && !canPing && !canTraceroute && !canViewRoutes) return "";
  std::string out = fmt::sprintf("\n--- [Etapa 0] Verificação de Ferramentas do Sistema %s ---\n",
                                 formatStepTime(timings, report::Step::Preflight));
  out += toolLine("  ├─ Comando 'ping' ......................... ", canPing);
  out += toolLine("  ├─ Comando 'traceroute'/'tracert' ......... ", canTraceroute);
  out += toolLine("  └─ Comando 'ip'/'route'/'netstat' ......... ", canViewRoutes);
  out += kSectionRule;
  return out;
}

std::string formatSystemMetrics(const StepTimings& timings, const report::Metrics& metrics,
                                const report::AnalysisResults& analysis) {
  // A machine that was measured has at least one logical core, so a count of zero stands for
  // metrics that were not collected. With a timing the section appears even then.
  if (!stepRan(timings, report::Step::SysMetrics) && metrics.CPULogicalCores == 0) return "";
  std::string out = fmt::sprintf("\n--- [Etapa 1] Resultados do Diagnóstico de Sistema %s ---\n",
                                 formatStepTime(timings, report::Step::SysMetrics));
  out += fmt::sprintf("  ├─ Hostname           : %s\n", metrics.Hostname);
  out += fmt::sprintf("  ├─ Host ID            : %s\n", metrics.HostID);
  out += metrics.IsVirtual ? fmt::sprintf("  ├─ Ambiente           : Virtualizado (%s)\n", metrics.VirtualizationSystem)
                           : std::string("  ├─ Ambiente           : Físico\n");
  out += fmt::sprintf("  ├─ Sistema Operacional: %s (%s %s)\n", metrics.Platform, metrics.OS, metrics.Arch);
  out += fmt::sprintf("  ├─ Solução Antivírus  : %s\n", metrics.AntivirusInfo);
  out += fmt::sprintf("  ├─ CPU                : %s (%d Cores / %d Threads)\n", metrics.CPUModel,
                      metrics.CPUPhysicalCores, metrics.CPULogicalCores);
  out += fmt::sprintf("  ├─ Uso de CPU (total) : %8.2f %% %s\n", metrics.CPUUsagePercent, analysis.CPUStatus);
  out += fmt::sprintf("  └─ Uso de Memória     : %8.2f %% (%.2f / %.2f GB) %s\n", metrics.MemoryUsagePercent,
                      metrics.UsedMemoryGB, metrics.TotalMemoryGB, analysis.MemoryStatus);

  // itemsOf turns an absent list into an empty one, so the helpers below have just the empty case
  // to handle. The lambda selects the percentage; the rest of the layout is common to both lists.
  out += processLines("\n  --- Top 3 Processos por CPU ---\n", itemsOf(metrics.TopCPUProcs),
                      [](const report::ProcessInfo& process) { return process.CPUPercent; });
  out += processLines("\n  --- Top 3 Processos por Memória ---\n", itemsOf(metrics.TopMemProcs),
                      [](const report::ProcessInfo& process) { return process.MemoryPercent; });
  out += diskUsageLines(itemsOf(metrics.DisksUsage), analysis);
  out += diskIOLines(itemsOf(metrics.DisksIO), analysis);
  out += kSectionRule;
  return out;
}

}  // namespace quorvane::presenter
