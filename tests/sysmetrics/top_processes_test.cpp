#include <gtest/gtest.h>

#include "platform/host/host_tree.hpp"
#include "support/log_lines.hpp"
#include "sysmetrics/sysmetrics_internal.hpp"

namespace quorvane::sysmetrics {
namespace {

using platform::host::testing::HostTree;

// A machine up for 1000 s with 1,000,000 KiB of memory: a process started at boot with t ticks of
// CPU time has a CPU share of t / 1000 %, and one with r KiB resident a memory share of r / 10000 %.
void makeMachine(const HostTree& tree, const std::vector<HostTree::Process>& processes) {
  tree.RemoveProcesses();
  tree.Write("proc/uptime", "1000.00 1800.00\n");
  tree.Write("proc/meminfo", "MemTotal:        1000000 kB\nMemFree:          500000 kB\n");
  for (const HostTree::Process& process : processes) tree.AddProcess(process);
}

std::vector<std::string> names(const std::optional<std::vector<report::ProcessInfo>>& processes) {
  std::vector<std::string> result;
  for (const report::ProcessInfo& process : processes.value()) result.push_back(process.Name);
  return result;
}

TEST(TopProcesses, OrderedByEachShareIndependently) {
  using Names = std::vector<std::string>;
  struct Case {
    std::string name;
    std::vector<HostTree::Process> processes;
    Names byCPU;
    Names byMemory;
  };
  const std::vector<Case> cases = {
      {"three processes, opposite orders",
       {{10, "A", 90000, 0, 10000, ""}, {20, "B", 50000, 0, 300000, ""}, {30, "C", 200, 0, 600000, ""}},
       {"A", "B", "C"},
       {"C", "B", "A"}},
      {"either share above 0.1 % is enough; a memory share of exactly 0.1 % is not",
       {{10, "busy", 50, 0, 2000, ""},
        {20, "idle", 50, 0, 500, ""},
        {30, "working", 200, 0, 500, ""},
        {40, "edge", 0, 0, 1000, ""}},
       {"working", "busy"},
       {"busy", "working"}},
      {"at most three of each",
       {{10, "p1", 1000, 0, 50000, ""},
        {20, "p2", 2000, 0, 40000, ""},
        {30, "p3", 3000, 0, 30000, ""},
        {40, "p4", 4000, 0, 20000, ""},
        {50, "p5", 5000, 0, 10000, ""}},
       {"p5", "p4", "p3"},
       {"p1", "p2", "p3"}},
      // A lifetime share is processor time over the process's age, not over the machine's.
      {"a young process's share is over its own age",
       {{10, "old", 1000, 0, 2000, ""}, {20, "young", 1000, 90000, 1500, ""}},
       {"young", "old"},
       {"old", "young"}},
      {"nothing worth listing gives two empty lists", {{10, "sleepy", 10, 0, 100, ""}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostTree tree;
    makeMachine(tree, c.processes);
    TopProcesses top = getTopProcesses(platform::host::Host(tree.Root()));
    ASSERT_TRUE(top.CPU.has_value());
    ASSERT_TRUE(top.Memory.has_value());
    EXPECT_EQ(names(top.CPU), c.byCPU);
    EXPECT_EQ(names(top.Memory), c.byMemory);
  }
}

TEST(TopProcesses, CarryPidNameAndBothShares) {
  HostTree tree;
  makeMachine(tree, {{4321, "postgres", 12500, 0, 250000, ""}});
  TopProcesses top = getTopProcesses(platform::host::Host(tree.Root()));
  ASSERT_EQ(top.CPU.value().size(), 1u);
  const report::ProcessInfo& process = top.CPU->front();
  EXPECT_EQ(process.PID, 4321);
  EXPECT_EQ(process.Name, "postgres");
  EXPECT_DOUBLE_EQ(process.CPUPercent, 12.5);
  EXPECT_FLOAT_EQ(process.MemoryPercent, 25.0f);
}

TEST(TopProcesses, AProcessThatCannotBeReadIsSkipped) {
  HostTree tree;
  makeMachine(tree, {{10, "whole", 5000, 0, 5000, ""}, {20, "torn", 9000, 0, 9000, ""}});
  tree.Write("proc/20/stat", "20 (torn) S 1\n");  // vanished while being read
  tree.Write("proc/30/status", "");               // a directory of a process gone before its files
  TopProcesses top = getTopProcesses(platform::host::Host(tree.Root()));
  EXPECT_EQ(names(top.CPU), std::vector<std::string>{"whole"});
  EXPECT_EQ(names(top.Memory), std::vector<std::string>{"whole"});
}

TEST(TopProcesses, NoProcessListLeavesBothListsAbsent) {
  HostTree tree("");
  ::testing::internal::CaptureStderr();
  TopProcesses top = getTopProcesses(platform::host::Host(tree.Root()));
  std::vector<std::string> log = quorvane::testing::LogTexts(::testing::internal::GetCapturedStderr());
  EXPECT_FALSE(top.CPU.has_value());
  EXPECT_FALSE(top.Memory.has_value());
  EXPECT_EQ(log, std::vector<std::string>{"sysmetrics: falha ao listar processos: open " +
                                          (tree.Root() / "proc").string() + ": No such file or directory"});
}

}  // namespace
}  // namespace quorvane::sysmetrics
