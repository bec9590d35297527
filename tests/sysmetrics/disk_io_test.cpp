/*
 * Tests how two readings of the disk counters become rates, latencies and mount points. The first
 * tests hand made-up counters to diskIOStatsBetween; the later ones run getPlatformDiskIOStats on
 * a fake host tree, mostly with SuccessiveContents giving proc/diskstats different contents for
 * the first and second reading. The helpers build those contents and reduce the results to a map
 * from device to mount point. Expected rates follow from the interval passed in, so changing an
 * interval changes the expected numbers.
 */
#include <gtest/gtest.h>

#include "platform/host/host_tree.hpp"
#include "support/log_lines.hpp"
#include "sysmetrics/sysmetrics_internal.hpp"

namespace quorvane::sysmetrics {
namespace {

using namespace std::chrono_literals;
using platform::host::IOCounters;
using platform::host::testing::HostTree;

TEST(DiskIOStatsBetween, RatesLatenciesAndMountPoints) {
  // Starting well above zero lets a case take a counter back without passing zero, and shows that
  // only differences count.
  const IOCounters idle{1000, 2000, 1 << 30, 1 << 30, 5000, 9000};
  // Copies idle and applies one change, so that each case states only the counters that moved.
  auto moved = [&idle](auto change) {
    IOCounters after = idle;
    change(after);
    return after;
  };
  struct Case {
    std::string name;
    IOCounters after;
    bool taken;
    report::DiskIOStats stats;  // Device and Mountpoint: sda1 on /
  };
  // Rates are in MiB/s over 5 s: 2621440 bytes written are 2.5 MiB, which gives 0.5. Latency is
  // time over completed operations: 100 ms for 40 writes is 2.5 ms, and with no completed
  // operation it is 0 instead of a division by zero. Each case with a counter that went back also
  // moves 50 MiB forward, enough to be listed, so only the backward counter can explain the
  // device's absence.
  const std::vector<Case> cases = {
      {"50 MiB read in 5 s is 10 MiB/s",
       moved([](IOCounters& c) { c.ReadBytes += 52428800; }),
       true,
       {"sda1", "/", 10, 0, 0, 0}},
      {"10 KiB in all is idle", moved([](IOCounters& c) { c.ReadBytes += 5120, c.WriteBytes += 5120; }), false, {}},
      {"100 reads taking 250 ms are 2.5 ms each",
       moved([](IOCounters& c) { c.ReadCount += 100, c.ReadTimeMs += 250, c.ReadBytes += 10485760; }),
       true,
       {"sda1", "/", 2, 0, 2.5, 0}},
      {"writes alone, with their own latency",
       moved([](IOCounters& c) { c.WriteCount += 40, c.WriteTimeMs += 100, c.WriteBytes += 2621440; }),
       true,
       {"sda1", "/", 0, 0.5, 0, 2.5}},
      {"bytes without completed operations have no latency",
       moved([](IOCounters& c) { c.ReadTimeMs += 80, c.WriteBytes += 1048576; }),
       true,
       {"sda1", "/", 0, 0.2, 0, 0}},
      // A device replaced under the same name, or counters set back, between the readings.
      {"bytes read that went back measure nothing",
       moved([](IOCounters& c) { c.ReadBytes -= 1048576, c.WriteBytes += 52428800; }),
       false,
       {}},
      {"a reading time that went back measures nothing",
       moved([](IOCounters& c) { c.ReadCount += 100, c.ReadTimeMs -= 1000, c.ReadBytes += 52428800; }),
       false,
       {}},
      {"completed writes that went back measure nothing",
       moved([](IOCounters& c) { c.WriteCount -= 10, c.WriteBytes += 52428800; }),
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<report::DiskIOStats> stats =
        diskIOStatsBetween({{"sda1", idle}}, {{"sda1", c.after}}, {{"sda1", "/"}}, 5s);
    // An assertion that stops the test, so that stats[0] below is not read from an empty list.
    ASSERT_EQ(stats.size(), c.taken ? 1u : 0u);
    if (!c.taken) continue;
    EXPECT_EQ(stats[0].Device, c.stats.Device);
    EXPECT_EQ(stats[0].Mountpoint, c.stats.Mountpoint);
    EXPECT_DOUBLE_EQ(stats[0].ReadMBs, c.stats.ReadMBs);
    EXPECT_DOUBLE_EQ(stats[0].WriteMBs, c.stats.WriteMBs);
    EXPECT_DOUBLE_EQ(stats[0].AvgReadLatencyMs, c.stats.AvgReadLatencyMs);
    EXPECT_DOUBLE_EQ(stats[0].AvgWriteLatencyMs, c.stats.AvgWriteLatencyMs);
  }
}

TEST(DiskIOStatsBetween, OnlyDevicesOfBothReadings) {
  // sdb is missing from the second reading and sdc from the first, so neither has a difference to
  // report, however large sdc's counters are.
  const IOCounters before{0, 0, 0, 0, 0, 0};
  const IOCounters busy{10, 0, 104857600, 0, 10, 0};
  std::vector<report::DiskIOStats> stats =
      diskIOStatsBetween({{"sda", before}, {"sdb", before}}, {{"sda", busy}, {"sdc", busy}}, {{"sda1", "/"}}, 5s);
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].Device, "sda");
  // The whole disk carries its partitions' traffic but is not mounted itself.
  EXPECT_EQ(stats[0].Mountpoint, "N/A");
}

// After the device name come reads, merged reads, sectors read and read time in ms, then the same
// four for writes.
const std::string kVdaBefore =
    " 254       0 vda 147359 13570 10248034 84911 68843 43147 62706512 154341 0 46108 258172\n";
// 102400 sectors (50 MiB) read by 200 reads taking 300 ms; nothing written.
const std::string kVdaAfter =
    " 254       0 vda 147559 13570 10350434 85211 68843 43147 62706512 154341 0 46108 258172\n";

TEST(GetPlatformDiskIOStats, TwoReadingsOneIntervalApart) {
  HostTree tree;
  platform::host::testing::SuccessiveContents diskstats(
      tree.Root() / "proc/diskstats", {kVdaBefore + "   7       0 loop0 0 0 0 0 0 0 0 0 0 0 0\n", kVdaAfter});
  std::optional<std::vector<report::DiskIOStats>> stats =
      getPlatformDiskIOStats(platform::host::Host(tree.Root()), 200ms);
  ASSERT_TRUE(stats.has_value());
  ASSERT_EQ(stats->size(), 1u);
  const report::DiskIOStats& vda = stats->front();
  EXPECT_EQ(vda.Device, "vda");
  // /dev/vda is mounted on / and then bind-mounted on /run/netns: it holds the system, "/" names it.
  EXPECT_EQ(vda.Mountpoint, "/");
  // 50 MiB in 0.2 s is 250, and 300 ms over 200 reads is 1.5 ms. The exact comparison needs a rate
  // taken over the interval asked for; a measured time would vary from run to run.
  EXPECT_DOUBLE_EQ(vda.ReadMBs, 250);
  EXPECT_DOUBLE_EQ(vda.WriteMBs, 0);
  EXPECT_DOUBLE_EQ(vda.AvgReadLatencyMs, 1.5);
  EXPECT_DOUBLE_EQ(vda.AvgWriteLatencyMs, 0);
}

// One diskstats line of a device that read reads × 8 sectors (4 KiB each) in reads ms.
std::string diskstatsLine(const std::string& device, std::uint64_t reads) {
  // For 2560 reads the line shows 20480 sectors of 512 bytes, which is 10 MiB, and 2560 ms. The
  // trailing zeros make it the longer line that newer kernels write, with discard and flush
  // columns.
  return "   8       0 " + device + " " + std::to_string(reads) + " 0 " + std::to_string(reads * 8) + " " +
         std::to_string(reads) + " 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
}

// Every device of the list idle at the first reading and busy (2560 reads of 4 KiB, 10 MiB) at the second.
std::vector<std::string> busyDevices(const std::vector<std::string>& devices) {
  std::string before;
  std::string after;
  for (const std::string& device : devices) {
    before += diskstatsLine(device, 0);
    after += diskstatsLine(device, 2560);
  }
  // The order matters: the first string is what the first reading must see.
  return {before, after};
}

// Keyed by device, so comparisons do not depend on the order of the list.
std::map<std::string, std::string> mountpointsOf(const std::vector<report::DiskIOStats>& stats) {
  std::map<std::string, std::string> mountpoints;
  for (const report::DiskIOStats& entry : stats) mountpoints[entry.Device] = entry.Mountpoint;
  return mountpoints;
}

TEST(GetPlatformDiskIOStats, BindMountsDoNotRenameADisk) {
  // The fixture lists the system disk on / and then at /run/netns, the data disk on /srv/dados
  // and then under /var/lib/docker/volumes.
  HostTree tree("bind_mounts");
  platform::host::testing::SuccessiveContents diskstats(
      tree.Root() / "proc/diskstats", busyDevices({"nvme0n1", "nvme0n1p1", "nvme0n1p2", "nvme0n1p3", "sdb1"}));
  std::optional<std::vector<report::DiskIOStats>> stats =
      getPlatformDiskIOStats(platform::host::Host(tree.Root()), 200ms);
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(mountpointsOf(*stats), (std::map<std::string, std::string>{{"nvme0n1", "N/A"},
                                                                       {"nvme0n1p1", "/boot/efi"},
                                                                       {"nvme0n1p2", "/"},
                                                                       {"nvme0n1p3", "/home"},
                                                                       {"sdb1", "/srv/dados"}}));
  // 10 MiB in 0.2 s is 50; the device name tells which entry failed.
  for (const report::DiskIOStats& entry : *stats) EXPECT_DOUBLE_EQ(entry.ReadMBs, 50) << entry.Device;
}

TEST(GetPlatformDiskIOStats, ADeviceMountedSeveralTimes) {
  struct Case {
    std::string name;
    std::string mounts;
    std::string mountpoint;
  };
  // A mount on / wins wherever it stands in the file. Without one, the device's first line wins,
  // here /srv over two later mounts.
  const std::vector<Case> cases = {
      {"the system disk, bind-mounted after /", "/dev/vda / ext4 rw 0 0\n/dev/vda /run/netns ext4 rw 0 0\n", "/"},
      {"the system disk, listed elsewhere before /",
       "/dev/vda /media/sistema ext4 rw 0 0\n/dev/vda / ext4 rw 0 0\n/dev/vda /run/netns ext4 rw 0 0\n", "/"},
      {"a disk that does not hold the system: its first mount",
       "/dev/vda /srv ext4 rw 0 0\n/dev/vda /var/lib/docker/volumes/x ext4 rw 0 0\n/dev/vda /mnt ext4 rw 0 0\n",
       "/srv"},
      {"mounted once", "/dev/vda /dados ext4 rw 0 0\n", "/dados"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostTree tree("bind_mounts");
    tree.Write("proc/mounts", c.mounts);
    platform::host::testing::SuccessiveContents diskstats(tree.Root() / "proc/diskstats", busyDevices({"vda"}));
    std::optional<std::vector<report::DiskIOStats>> stats =
        getPlatformDiskIOStats(platform::host::Host(tree.Root()), 50ms);
    ASSERT_TRUE(stats.has_value());
    EXPECT_EQ(mountpointsOf(*stats), (std::map<std::string, std::string>{{"vda", c.mountpoint}}));
  }
}

TEST(GetPlatformDiskIOStats, NoTrafficGivesAnEmptyList) {
  HostTree tree;
  // Nothing changes proc/diskstats between the readings, so no counter moves and 1 ms is interval
  // enough. The result is an empty list, distinct from the nullopt of a failed reading.
  std::optional<std::vector<report::DiskIOStats>> stats =
      getPlatformDiskIOStats(platform::host::Host(tree.Root()), 1ms);
  ASSERT_TRUE(stats.has_value());
  EXPECT_TRUE(stats->empty());
}

TEST(GetPlatformDiskIOStats, FailuresAreLogged) {
  const std::string kTornLine = "   8 0 sda 1 x 2 3 4 5 6 7";
  struct Case {
    std::string name;
    std::string removed;                 // file taken from the tree
    std::vector<std::string> diskstats;  // successive readings; none: the file stays as removed or copied
    std::string log;                     // with <root> for the tree's root
    // False when the call must give nullopt, true when it still lists the device.
    bool listed;
  };
  // Without usable counters from both readings there is nothing to compare, so the call gives no
  // list; a failure to list partitions costs only the mount points.
  const std::vector<Case> cases = {
      {"no counters at the first reading",
       "proc/diskstats",
       {},
       "sysmetrics: falha ao ler contadores de I/O (antes): open <root>/proc/diskstats: No such file or directory",
       false},
      {"unreadable counters at the second reading",
       "",
       {kVdaBefore, kTornLine + "\n"},
       "sysmetrics: falha ao ler contadores de I/O (depois): valor inválido em <root>/proc/diskstats: " + kTornLine,
       false},
      {"no partitions: the devices have no mount point",
       "proc/filesystems",
       {kVdaBefore, kVdaAfter},
       "sysmetrics: falha ao listar partições: open <root>/proc/filesystems: No such file or directory",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostTree tree;
    if (!c.removed.empty()) tree.Remove(c.removed);
    // Optional, because the first case needs proc/diskstats to stay missing.
    std::optional<platform::host::testing::SuccessiveContents> diskstats;
    if (!c.diskstats.empty()) diskstats.emplace(tree.Root() / "proc/diskstats", c.diskstats);
    ::testing::internal::CaptureStderr();
    std::optional<std::vector<report::DiskIOStats>> stats =
        getPlatformDiskIOStats(platform::host::Host(tree.Root()), 200ms);
    std::vector<std::string> log = quorvane::testing::LogTexts(::testing::internal::GetCapturedStderr());
    std::string expected = c.log;
    // The placeholder is 6 characters long; the tree's path is known only at run time.
    expected.replace(expected.find("<root>"), 6, tree.Root().string());
    // Comparing the whole list also requires that nothing else was logged.
    EXPECT_EQ(log, std::vector<std::string>{expected});
    ASSERT_EQ(stats.has_value(), c.listed);
    if (c.listed) {
      ASSERT_EQ(stats->size(), 1u);
      EXPECT_EQ(stats->front().Mountpoint, "N/A");
    }
  }
}

}  // namespace
}  // namespace quorvane::sysmetrics
