/*
 * Checks the text that formatSystemMetrics and formatPreflightResults build, from records made in
 * the tests. SampleMetrics and SampleSystemAnalysis feed the comparison with a stored fixture; the
 * other tests start from default values and set only what their case turns on. The step timings
 * passed in steer both whether a section appears and what its heading says about duration.
 * Expected texts are compared exactly, spaces and box-drawing characters included, so a change of
 * layout has to be made here too.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presenter/report_samples.hpp"
#include "presenter/sections.hpp"

namespace quorvane::presenter {
namespace {

// Several values have more decimals than the two the section prints, such as 63.456 and 9.87654,
// so a change in rounding alters the text.
report::Metrics SampleMetrics() {
  report::Metrics m;
  m.Hostname = "estacao-01";
  m.HostID = "4c4c4544-0042";
  m.IsVirtual = true;
  m.VirtualizationSystem = "kvm";
  m.Platform = "ubuntu";
  m.PlatformVersion = "24.04";
  m.OS = "linux";
  m.Arch = "amd64";
  m.AntivirusInfo = "ClamAV (clamd)";
  m.CPUModel = "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz";
  m.CPUPhysicalCores = 4;
  m.CPULogicalCores = 8;
  m.CPUUsagePercent = 7.5;
  m.MemoryUsagePercent = 63.456;
  m.UsedMemoryGB = 9.87654;
  m.TotalMemoryGB = 15.5;
  // The last name has 33 characters, beyond the 25 that are kept, so this sample also goes through
  // the shortening that ListBranches checks.
  m.TopCPUProcs = std::vector<report::ProcessInfo>{{101, "firefox-esr", 35.25, 0},
                                                   {102, "gnome-shell", 4.5, 0},
                                                   {103, "um-nome-de-processo-muito-longo-x", 0.126, 0}};
  m.TopMemProcs = std::vector<report::ProcessInfo>{{104, "java", 0, 12.5F}};
  m.DisksUsage = std::vector<report::DiskUsageStats>{
      {"/", "ext4", 234.567, 120.1, 51.2}, {"/media/usuario/backup-externo-2023", "vfat", 1863.01, 12.5, 0.67}};
  m.DisksIO = std::vector<report::DiskIOStats>{{"sda", "/", 1.5, 0.25, 0.8, 12.34},
                                               {"nvme0n1p2", "/home/usuario/dados", 120.456, 3, 0.1, 0.2}};
  return m;
}

// Read and write latency get different verdicts, so that mixing up the two fields can be noticed.
report::AnalysisResults SampleSystemAnalysis() {
  report::AnalysisResults a;
  a.CPUStatus = "✅ Bom";
  a.MemoryStatus = "⚠️ Atenção";
  a.DiskUsageStatus = "✅ Bom";
  a.DiskReadLatencyStatus = "✅ Bom";
  a.DiskWriteLatencyStatus = "❌ Ruim";
  return a;
}

TEST(SystemSectionTest, WholeSection) {
  EXPECT_EQ(formatSystemMetrics({{"sysmetrics", 5321}}, SampleMetrics(), SampleSystemAnalysis()),
            testing::Fixture("system_metrics.txt"));
}

// Two logical cores are enough to make the section appear without a timing. The heading then has
// no duration, unset process lists leave out their headings altogether, and unset disk activity
// still prints its heading with a line saying there was none.
TEST(SystemSectionTest, BareRecordShowsFixedLinesAndNoActivity) {
  report::Metrics m;
  m.CPULogicalCores = 2;
  EXPECT_EQ(formatSystemMetrics({}, m, {}),
            "\n--- [Etapa 1] Resultados do Diagnóstico de Sistema  ---\n"
            "  ├─ Hostname           : \n"
            "  ├─ Host ID            : \n"
            "  ├─ Ambiente           : Físico\n"
            "  ├─ Sistema Operacional:  ( )\n"
            "  ├─ Solução Antivírus  : \n"
            "  ├─ CPU                :  (0 Cores / 2 Threads)\n"
            "  ├─ Uso de CPU (total) :     0.00 % \n"
            "  └─ Uso de Memória     :     0.00 % (0.00 / 0.00 GB) \n"
            "\n  --- Atividade de I/O de Disco (média de 5s) ---\n"
            "  └─ Nenhuma atividade de disco detetada no intervalo.\n"
            "--------------------------------------------------\n");
}

// A timing counts only under the step's own key and above zero: 1 ms shows the section, 0 ms does
// not. Without it, a core count above zero is enough.
TEST(SystemSectionTest, ShownOnlyWhenTheStepRanOrCoresWereCounted) {
  struct Case {
    std::string name;
    StepTimings timings;
    std::int64_t logicalCores;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"no timing, no cores", {}, 0, false},
      {"zero timing, no cores", {{"sysmetrics", 0}}, 0, false},
      {"other step's timing", {{"nethealth", 900}}, 0, false},
      {"timing only", {{"sysmetrics", 1}}, 0, true},
      {"cores only", {}, 4, true},
  };
  for (const Case& c : cases) {
    report::Metrics m;
    m.CPULogicalCores = c.logicalCores;
    EXPECT_EQ(!formatSystemMetrics(c.timings, m, {}).empty(), c.shown) << c.name;
  }
}

TEST(SystemSectionTest, ListBranches) {
  struct Case {
    std::string name;
    std::vector<std::string> processes;
    std::string want;
  };
  // Names fill a column of 30 characters. A 30-character name is cut to 25 plus "...", 28 in all,
  // and gets two spaces. "serviço-ação" has 12 characters but 15 bytes, so padding by bytes would
  // leave it three columns short.
  const std::vector<Case> cases = {
      {"single process", {"bash"}, "  └─ bash                          :   1.00 %\n"},
      {"three processes",
       {"a", "b", "c"},
       "  ├─ a                             :   1.00 %\n"
       "  ├─ b                             :   1.00 %\n"
       "  └─ c                             :   1.00 %\n"},
      {"name of 25 bytes kept whole", {"abcdefghijklmnopqrstuvwxy"}, "  └─ abcdefghijklmnopqrstuvwxy     :   1.00 %\n"},
      {"name of 30 characters cut to 25",
       {"abcdefghijklmnopqrstuvwxyz0123"},
       "  └─ abcdefghijklmnopqrstuvwxy...  :   1.00 %\n"},
      {"accented name padded by characters", {"serviço-ação"}, "  └─ serviço-ação                  :   1.00 %\n"},
  };
  for (const Case& c : cases) {
    report::Metrics m;
    // Without a timing, the core count is what keeps the section from being empty.
    m.CPULogicalCores = 1;
    // The list is optional and starts unset; it must exist before the loop below dereferences it.
    m.TopCPUProcs.emplace();
    for (const std::string& name : c.processes) m.TopCPUProcs->push_back({1, name, 1.0, 0});
    const std::string text = formatSystemMetrics({}, m, {});
    const std::string heading = "\n  --- Top 3 Processos por CPU ---\n";
    // Searching from this heading to the start of the next one proves that the rows are complete
    // and that nothing follows the last of them. The disk heading comes directly after because the
    // other lists are unset.
    EXPECT_NE(text.find(heading + c.want + "\n  --- Atividade"), std::string::npos) << c.name << "\n" << text;
  }
}

// The section appears when the step has a timing above zero or at least one tool was found.
// Timings are milliseconds shown as seconds with two decimals: 250 gives 0.25s and 4 gives 0.00s,
// while no timing leaves the duration out.
TEST(SystemSectionTest, PreflightSection) {
  struct Case {
    std::string name;
    StepTimings timings;
    bool ping, traceroute, routes;
    std::string want;
  };
  const std::string rule = "--------------------------------------------------\n";
  const std::vector<Case> cases = {
      {"step not run, no tool", {}, false, false, false, ""},
      {"zero timing, no tool", {{"preflight", 0}}, false, false, false, ""},
      {"only traceroute found",
       {},
       false,
       true,
       false,
       "\n--- [Etapa 0] Verificação de Ferramentas do Sistema  ---\n"
       "  ├─ Comando 'ping' ......................... [NÃO ENCONTRADO]\n"
       "  ├─ Comando 'traceroute'/'tracert' ......... [OK]\n"
       "  └─ Comando 'ip'/'route'/'netstat' ......... [NÃO ENCONTRADO]\n" +
           rule},
      {"step ran, every tool missing",
       {{"preflight", 250}},
       false,
       false,
       false,
       "\n--- [Etapa 0] Verificação de Ferramentas do Sistema (Executado em 0.25s) ---\n"
       "  ├─ Comando 'ping' ......................... [NÃO ENCONTRADO]\n"
       "  ├─ Comando 'traceroute'/'tracert' ......... [NÃO ENCONTRADO]\n"
       "  └─ Comando 'ip'/'route'/'netstat' ......... [NÃO ENCONTRADO]\n" +
           rule},
      {"every tool found",
       {{"preflight", 4}},
       true,
       true,
       true,
       "\n--- [Etapa 0] Verificação de Ferramentas do Sistema (Executado em 0.00s) ---\n"
       "  ├─ Comando 'ping' ......................... [OK]\n"
       "  ├─ Comando 'traceroute'/'tracert' ......... [OK]\n"
       "  └─ Comando 'ip'/'route'/'netstat' ......... [OK]\n" +
           rule},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatPreflightResults(c.ping, c.traceroute, c.routes, c.timings), c.want) << c.name;
  }
}

}  // namespace
}  // namespace quorvane::presenter
