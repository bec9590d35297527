/*
 * Checks scanProcessesForAV against fake host trees whose process lists the tests write
 * themselves. The answer is one string: the labels joined by commas, a text for no match, or a
 * text for a process list that cannot be read.
 */
#include <gtest/gtest.h>

#include "platform/host/host_tree.hpp"
#include "sysmetrics/sysmetrics_internal.hpp"

namespace quorvane::sysmetrics {
namespace {

using platform::host::testing::HostTree;

TEST(ScanProcessesForAV, LabelsInTheOrderFirstFound) {
  struct Case {
    std::vector<std::string> processes;  // names, in process-list order
    std::string text;
  };
  // A label appears once, at its first match: two different Windows Defender processes give one
  // label, and clamd found again after mdatp changes nothing. One process can give several labels,
  // as SophosScanD does, and letter case does not matter, as AVP.EXE shows.
  const std::vector<Case> cases = {
      {{"bash", "sshd", "systemd"}, "Não detectado"},
      // "falcon-sensor" also holds "falcon", the lower-cased fragment "Falcon".
      {{"falcon-sensor"}, "falcon-sensor, CrowdStrike Falcon"},
      {{"sentinel_agent"}, "sentinel, sentinel_agent"},
      {{"MsMpEng.exe", "NisSrv.exe", "MsMpEng.exe"}, "Windows Defender"},
      {{"XProtectService"}, "XProtect (Apple)"},
      {{"clamd", "bash", "mdatp", "clamd"}, "clamd, Microsoft Defender (ATP)"},
      {{"freshclam"}, "freshclam"},
      {{"falcond"}, "CrowdStrike Falcon"},
      {{"SophosScanD"}, "sophos, SophosScanD"},
      {{"AVP.EXE"}, "avp"},
      {{"mcshield.exe", "ds_agent"}, "mcshield, ds_agent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HostTree tree;
    tree.RemoveProcesses();
    std::int32_t pid = 100;
    for (const std::string& name : c.processes) tree.AddProcess({pid++, name, 0, 0, 0, ""});
    EXPECT_EQ(scanProcessesForAV(platform::host::Host(tree.Root())), c.text);
  }
}

TEST(ScanProcessesForAV, NamesCutByTheKernelAreMatchedWhole) {
  HostTree tree;
  tree.RemoveProcesses();
  // The kernel keeps 15 characters of a process name, so the full cb_defense_sensor has to come
  // from the command path in the last field.
  tree.AddProcess({100, "cb_defense_sens", 0, 0, 0, "/opt/carbonblack/psc/bin/cb_defense_sensor"});
  EXPECT_EQ(scanProcessesForAV(platform::host::Host(tree.Root())), "cb_defense_sensor");
}

TEST(ScanProcessesForAV, UnreadableProcessesAreSkipped) {
  HostTree tree;
  tree.RemoveProcesses();
  tree.Write("proc/100/stat", "100 (clamd) S 1\n");  // no status file: its name cannot be read
  // Its label must still appear, so one unreadable process may not end the scan.
  tree.AddProcess({200, "freshclam", 0, 0, 0, ""});
  EXPECT_EQ(scanProcessesForAV(platform::host::Host(tree.Root())), "freshclam");
}

TEST(ScanProcessesForAV, NoProcessList) {
  HostTree tree("");
  EXPECT_EQ(scanProcessesForAV(platform::host::Host(tree.Root())), "Erro ao listar processos");
}

}  // namespace
}  // namespace quorvane::sysmetrics
