/*
 * Checks the facts about a Linux machine that Host gathers from the files of proc, sys and etc
 * below a given root directory. HostTree supplies such a tree with the contents of one known
 * machine, and the tests write or remove files in it before Host reads them. Tables then cover the
 * fallbacks and the odd forms of these files, with a new tree for each case. DiskUsage is the
 * exception: it asks the running system.
 */
#include "platform/host/host.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/host/host_tree.hpp"

namespace quorvane::platform::host {
namespace {

using testing::HostTree;
using testing::SuccessiveContents;
using namespace std::chrono_literals;

// Reads the tree unchanged, so these values also describe the defaults that the other tests start
// from.
TEST(Host, FactsOfTheDevelopmentMachine) {
  HostTree tree;
  Host host(tree.Root());

  auto [info, infoErr] = host.HostInfo();
  ASSERT_FALSE(infoErr) << infoErr.Message();
  EXPECT_EQ(info.OS, "linux");
  EXPECT_EQ(info.Platform, "debian");
  EXPECT_EQ(info.PlatformVersion, "12");
  EXPECT_EQ(info.Hostname, "vm");
  // This one comes from etc/machine-id: the default tree offers neither a firmware UUID nor a boot
  // id, as the last case of the host ID test shows.
  EXPECT_EQ(info.HostID, "3d1219c7c4c5404aaa1f6d2a48adfda4");

  auto [cpus, cpusErr] = host.CPUInfos();
  ASSERT_FALSE(cpusErr);
  ASSERT_EQ(cpus.size(), 2u);
  EXPECT_EQ(cpus[0].ModelName, "AMD EPYC");
  EXPECT_EQ(cpus[1].Processor, 1);
  EXPECT_EQ(cpus[1].CoreID, "1");

  auto [memory, memoryErr] = host.Memory();
  ASSERT_FALSE(memoryErr);
  // The kernel gives these amounts in KiB and Host returns bytes: 24683548 KiB become 25275953152
  // bytes.
  EXPECT_EQ(memory.Total, 24683548ULL * 1024);
  EXPECT_EQ(memory.Free, 22514560ULL * 1024);
  EXPECT_EQ(memory.Buffers, 4292ULL * 1024);
  EXPECT_EQ(memory.Cached, 1474292ULL * 1024);
  EXPECT_EQ(memory.SReclaimable, 119804ULL * 1024);

  // Only file systems on block devices count: the proc, sysfs, tmpfs and cgroup mounts do not.
  auto [partitions, partitionsErr] = host.Partitions();
  ASSERT_FALSE(partitionsErr);
  ASSERT_EQ(partitions.size(), 2u);
  EXPECT_EQ(partitions[0].Device, "/dev/vda");
  EXPECT_EQ(partitions[0].Mountpoint, "/");
  EXPECT_EQ(partitions[0].Fstype, "ext4");
  EXPECT_EQ(partitions[1].Mountpoint, "/run/netns");

  auto [counters, countersErr] = host.DiskIOCounters();
  ASSERT_FALSE(countersErr);
  EXPECT_EQ(counters.size(), 10u);  // eight loop devices, vda and zram0
  // at() throws when vda is missing, which fails the test, where operator[] would add an empty
  // entry and hide the cause.
  const IOCounters& vda = counters.at("vda");
  EXPECT_EQ(vda.ReadCount, 147359u);
  // The kernel counts sectors of 512 bytes here, whatever the device's own block size: 10248034
  // sectors are 5246993408 bytes.
  EXPECT_EQ(vda.ReadBytes, 10248034ULL * 512);
  EXPECT_EQ(vda.ReadTimeMs, 84911u);
  EXPECT_EQ(vda.WriteCount, 68843u);
  EXPECT_EQ(vda.WriteBytes, 62706512ULL * 512);
  EXPECT_EQ(vda.WriteTimeMs, 154341u);
}

TEST(Host, HostIDFallsBackFromFirmwareToMachineToBootID) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string id;
  };
  // The sources are tried in the order firmware, machine id, boot id, and an empty file counts as
  // absent, even when it holds a line feed. With no source left the ID is empty and HostInfo still
  // succeeds.
  const std::vector<Case> cases = {
      {"firmware UUID, lower-cased",
       {{"sys/class/dmi/id/product_uuid", "4C4C4544-0042-3510-8052-B4C04F4E4D32\n"}},
       "4c4c4544-0042-3510-8052-b4c04f4e4d32"},
      {"an empty firmware file is skipped",
       {{"sys/class/dmi/id/product_uuid", "\n"}},
       "3d1219c7c4c5404aaa1f6d2a48adfda4"},
      {"boot id without a machine id",
       {{"etc/machine-id", ""}, {"proc/sys/kernel/random/boot_id", "0f6a4c1e-5d3b-4b0a-9a55-2f0c7f1d9e01\n"}},
       "0f6a4c1e-5d3b-4b0a-9a55-2f0c7f1d9e01"},
      {"none at all", {{"etc/machine-id", ""}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostTree tree;
    for (const auto& [path, content] : c.files) tree.Write(path, content);
    auto [info, err] = Host(tree.Root()).HostInfo();
    ASSERT_FALSE(err);
    EXPECT_EQ(info.HostID, c.id);
  }
}

// Unlike the host ID, the host name is required: without its file HostInfo fails, with the full
// path below the root in the message.
TEST(Host, HostFactsNeedTheHostName) {
  HostTree tree;
  tree.Remove("proc/sys/kernel/hostname");
  auto [info, err] = Host(tree.Root()).HostInfo();
  EXPECT_EQ(err.Message(),
            "open " + (tree.Root() / "proc/sys/kernel/hostname").string() + ": No such file or directory");
}

TEST(Host, OSReleaseFallsBackToUsrLibAndDropsQuotes) {
  HostTree tree;
  tree.Remove("etc/os-release");
  // The platform is taken from ID and not from NAME, hence "ubuntu" in lower case. The single
  // quotes around 22.04 must not end up in the version.
  tree.Write("usr/lib/os-release", "NAME='Ubuntu'\nID=ubuntu\nVERSION_ID='22.04'\n");
  auto [info, err] = Host(tree.Root()).HostInfo();
  ASSERT_FALSE(err);
  EXPECT_EQ(info.Platform, "ubuntu");
  EXPECT_EQ(info.PlatformVersion, "22.04");
}

TEST(Host, Virtualization) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // written into a tree without container markers
    std::string system;
    std::string role;
  };
  // The role tells the two sides of the same system apart. An empty proc/xen/capabilities means a
  // Xen guest, while control_d in it means the host. Hyper-V needs the vendor and the product name
  // together, since the vendor alone also fits a physical laptop.
  const std::vector<Case> cases = {
      {"nothing recognised", {}, "", ""},
      {"docker marker file", {{".dockerenv", ""}}, "docker", "guest"},
      {"podman marker file", {{"run/.containerenv", ""}}, "podman", "guest"},
      {"lxc control group", {{"proc/1/cgroup", "0::/lxc/web01\n"}}, "lxc", "guest"},
      {"xen guest", {{"proc/xen/capabilities", ""}}, "xen", "guest"},
      {"xen control domain", {{"proc/xen/capabilities", "control_d\n"}}, "xen", "host"},
      {"kvm module loaded: a hypervisor host",
       {{"proc/modules", "kvm_amd 200704 0 - Live 0x0\nkvm 1355776 1 kvm_amd, Live 0x0\n"}},
       "kvm",
       "host"},
      {"virtualbox guest additions", {{"proc/modules", "vboxguest 491520 2 - Live 0x0\n"}}, "vbox", "guest"},
      {"emulated processor",
       {{"proc/cpuinfo", "processor\t: 0\nmodel name\t: QEMU Virtual CPU version 2.5+\n"}},
       "kvm",
       "guest"},
      {"firmware vendor", {{"sys/class/dmi/id/sys_vendor", "VMware, Inc.\n"}}, "vmware", "guest"},
      {"hyper-v product",
       {{"sys/class/dmi/id/sys_vendor", "Microsoft Corporation\n"},
        {"sys/class/dmi/id/product_name", "Virtual Machine\n"}},
       "hyperv",
       "guest"},
      {"a Microsoft laptop is no machine of Hyper-V",
       {{"sys/class/dmi/id/sys_vendor", "Microsoft Corporation\n"},
        {"sys/class/dmi/id/product_name", "Surface Laptop 5\n"}},
       "",
       ""},
      // Inside a container the host's modules show through; the container is what the process runs in.
      {"container wins over the host's modules",
       {{".dockerenv", ""}, {"proc/modules", "kvm 1355776 0 - Live 0x0\n"}},
       "docker",
       "guest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostTree tree;
    // A container marker wins over the other signs, so it has to go before the case is set up.
    // Removing it after the loop below would also delete the marker that the docker cases write.
    tree.Remove(".dockerenv");
    for (const auto& [path, content] : c.files) tree.Write(path, content);
    auto [virtualization, err] = Host(tree.Root()).VirtualizationInfo();
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(virtualization.System, c.system);
    EXPECT_EQ(virtualization.Role, c.role);
  }
}

// Recognising nothing is a success with empty fields, as the first case above shows. Here the
// files to judge by cannot be read, and that must be reported as an error.
TEST(Host, VirtualizationFailsWithoutProc) {
  HostTree tree("");
  auto [virtualization, err] = Host(tree.Root()).VirtualizationInfo();
  EXPECT_TRUE(err);
}

TEST(Host, CoreCounts) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::int64_t physical;  // 0: an error
    std::int64_t logical;
  };
  // A physical core is a distinct pair of package and core id. The four hyper-threads give (0,0),
  // (0,1), (0,0) and (0,1), so two cores and four logical processors. Core id 0 in packages 0 and
  // 1 makes two pairs. In the topology directory the pairs are (0,0), (0,0) and (0,1), so two
  // cores for three processors.
  const std::vector<Case> cases = {
      {"this machine: two cores of one package", {}, 2, 2},
      {"hyper-threads share a core id",
       {{"proc/cpuinfo",
         "processor\t: 0\nphysical id\t: 0\ncore id\t: 0\n\nprocessor\t: 1\nphysical id\t: 0\ncore id\t: 1\n\n"
         "processor\t: 2\nphysical id\t: 0\ncore id\t: 0\n\nprocessor\t: 3\nphysical id\t: 0\ncore id\t: 1\n"}},
       2,
       4},
      {"the same core id in two packages counts twice",
       {{"proc/cpuinfo",
         "processor\t: 0\nphysical id\t: 0\ncore id\t: 0\n\nprocessor\t: 1\nphysical id\t: 1\ncore id\t: 0\n"}},
       2,
       2},
      {"no topology in cpuinfo: the kernel's topology directory",
       {{"proc/cpuinfo", "processor\t: 0\n\nprocessor\t: 1\n\nprocessor\t: 2\n"},
        {"sys/devices/system/cpu/cpu0/topology/physical_package_id", "0\n"},
        {"sys/devices/system/cpu/cpu0/topology/core_id", "0\n"},
        {"sys/devices/system/cpu/cpu1/topology/physical_package_id", "0\n"},
        {"sys/devices/system/cpu/cpu1/topology/core_id", "0\n"},
        {"sys/devices/system/cpu/cpu2/topology/physical_package_id", "0\n"},
        {"sys/devices/system/cpu/cpu2/topology/core_id", "1\n"}},
       2,
       3},
      {"empty cpuinfo: logical processors from /proc/stat, physical unknown", {{"proc/cpuinfo", ""}}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostTree tree;
    for (const auto& [path, content] : c.files) tree.Write(path, content);
    Host host(tree.Root());
    auto [physical, physicalErr] = host.PhysicalCores();
    EXPECT_EQ(physical, c.physical);
    // Checks both directions: an unknown count must carry an error, and a known one must not.
    EXPECT_EQ(static_cast<bool>(physicalErr), c.physical == 0);
    auto [logical, logicalErr] = host.LogicalProcessors();
    EXPECT_EQ(logical, c.logical);
    EXPECT_FALSE(logicalErr);
  }
}

// The fields of the cpu line are user, nice, system, idle, iowait, irq, softirq, steal, guest and
// guest_nice, counted since boot. Only the differences between the two readings matter.
TEST(Host, CPUPercentIsTheBusyShareOfTheTicksBetweenTwoReadings) {
  struct Case {
    std::string name;
    std::string before;
    std::string after;
    double percent;
  };
  // In the second case user and idle each grow by 100, which gives 50 percent; adding the 100
  // guest ticks again would give about 67. In the third, irq 10, softirq 20 and steal 20 make 50
  // busy ticks against 50 idle ones. In the last no tick has passed, and the result is 0 instead
  // of a division by zero.
  const std::vector<Case> cases = {
      // 300 of 1000 ticks busy; idle and iowait are not busy.
      {"busy share", "cpu  100 0 100 700 100 0 0 0 0 0\n", "cpu  250 0 250 1200 300 0 0 0 0 0\n", 30},
      // Guest time is inside user time already and must not count twice.
      {"guest time counts once", "cpu  100 0 0 100 0 0 0 0 0 0\n", "cpu  200 0 0 200 0 0 0 0 100 0\n", 50},
      {"steal, irq and softirq are busy", "cpu  0 0 0 0 0 0 0 0 0 0\n", "cpu  0 0 0 50 0 10 20 20 0 0\n", 50},
      {"nothing elapsed", "cpu  1 0 0 1 0 0 0 0 0 0\n", "cpu  1 0 0 1 0 0 0 0 0 0\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostTree tree;
    // Supplies the text before to the first reading of proc/stat and the text after to the second,
    // so the result does not depend on the real load. It has to exist before CPUPercent starts
    // reading.
    SuccessiveContents stat(tree.Root() / "proc/stat", {c.before, c.after});
    auto [percent, err] = Host(tree.Root()).CPUPercent(200ms);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_DOUBLE_EQ(percent, c.percent);
  }
}

TEST(Host, CPUPercentFailsOnAnUnreadableLoad) {
  // An empty file, a file without a cpu line, and a cpu line with a field that is no number.
  const std::vector<std::string> stats = {"", "intr 0\n", "cpu  12 x 3 4\n"};
  for (const std::string& stat : stats) {
    SCOPED_TRACE(stat);
    HostTree tree;
    tree.Write("proc/stat", stat);
    auto [percent, err] = Host(tree.Root()).CPUPercent(0ms);
    EXPECT_TRUE(err);
    EXPECT_EQ(percent, 0);
  }
}

TEST(Host, ProcessesOfTheDevelopmentMachine) {
  HostTree tree;
  Host host(tree.Root());
  auto [pids, err] = host.Pids();
  ASSERT_FALSE(err);
  EXPECT_EQ(pids, (std::vector<std::int32_t>{1, 2, 14, 22278}));

  // The CPU share is an average over the life of the process, not its present load: ticks at 100 a
  // second, divided by the uptime less the start time. For bash, 16 + 34 ticks are 0.5 s over
  // 662.92 s, about 0.075 percent.
  struct Expected {
    std::int32_t pid;
    std::string name;
    double cpu;
    float memory;
  };
  // uptime 12430.93 s; pid 1 used 2117 + 4249 ticks since tick 19; its resident set is 14680 of 24683548 KiB.
  const std::vector<Expected> expected = {
      {1, "process_api", (2117 + 4249) / 100.0 / (12430.93 - 0.19) * 100, 14680.0f / 24683548.0f * 100},
      {2, "kthreadd", 0, 0},  // a kernel thread has no resident set
      {14, "ksoftirqd/0", 72 / 100.0 / (12430.93 - 0.19) * 100, 0},
      {22278, "bash", (16 + 34) / 100.0 / (12430.93 - 11768.01) * 100, 4308.0f / 24683548.0f * 100},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.pid);
    auto [name, nameErr] = host.ProcessName(e.pid);
    EXPECT_FALSE(nameErr);
    EXPECT_EQ(name, e.name);
    auto [cpu, cpuErr] = host.ProcessCPUPercent(e.pid);
    EXPECT_FALSE(cpuErr);
    EXPECT_NEAR(cpu, e.cpu, 1e-9);
    auto [memory, memoryErr] = host.ProcessMemoryPercent(e.pid);
    EXPECT_FALSE(memoryErr);
    // The tolerance is wider than for the CPU share because the memory share is a float.
    EXPECT_NEAR(memory, e.memory, 1e-6);
  }
}

// The kernel keeps 15 bytes of a process name, so a name of that length may have been cut. It is
// replaced by the program's file name from the command line only if that begins with the cut name:
// cb_defense_sens becomes cb_defense_sensor, but python3 does not replace gnome-shell-cal. With an
// empty command line the kernel's name stays.
TEST(Host, ProcessNamesCutByTheKernelAreCompletedFromTheCommandLine) {
  struct Case {
    std::string kernelName;
    std::string commandLine;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"cb_defense_sens", "/opt/carbonblack/bin/cb_defense_sensor", "cb_defense_sensor"},
      {"sentinel_agent", "/opt/sentinelone/bin/sentinel_agent", "sentinel_agent"},  // 14 bytes: whole already
      {"gnome-shell-cal", "/usr/bin/python3", "gnome-shell-cal"},                   // another program: keep
      {"(sd-pam)xxxxxxx", "", "(sd-pam)xxxxxxx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kernelName);
    HostTree tree;
    tree.AddProcess({4242, c.kernelName, 0, 0, 0, c.commandLine});
    auto [name, err] = Host(tree.Root()).ProcessName(4242);
    EXPECT_FALSE(err);
    EXPECT_EQ(name, c.name);
  }
}

TEST(Host, AVanishedProcessIsAnError) {
  HostTree tree;
  Host host(tree.Root());
  // Its files are gone, which the errors say by their kind.
  EXPECT_TRUE(host.ProcessName(99999).Err.Is(common::ErrorKind::NotFound));
  // A process can end between the listing of the pids and the reading of its files. The NotFound
  // kind lets a caller tell this from other failures.
  EXPECT_TRUE(host.ProcessCPUPercent(99999).Err.Is(common::ErrorKind::NotFound));
  EXPECT_TRUE(host.ProcessMemoryPercent(99999).Err.Is(common::ErrorKind::NotFound));
}

TEST(Host, PartitionsDecodeEscapedMountPoints) {
  HostTree tree;
  // The kernel writes a space in a mount point as the octal escape \040, which is 32, so that
  // spaces can separate the fields. The second mount is left out for its device "none", although
  // ext4 is a block file system.
  tree.Write("proc/mounts",
             "/dev/sdb1 /media/usuario/Meu\\040Pendrive vfat rw 0 0\n"
             "none /mnt/none ext4 rw 0 0\n"
             "tmpfs /tmp tmpfs rw 0 0\n"
             "/dev/sda2 /home btrfs rw 0 0\n");
  // The mark nodev names the file systems that need no block device. It rules out tmpfs, while
  // vfat, ext4 and btrfs qualify.
  tree.Write("proc/filesystems", "nodev\ttmpfs\n\tvfat\n\text4\n\tbtrfs\n");
  auto [partitions, err] = Host(tree.Root()).Partitions();
  ASSERT_FALSE(err);
  ASSERT_EQ(partitions.size(), 2u);
  EXPECT_EQ(partitions[0].Mountpoint, "/media/usuario/Meu Pendrive");
  EXPECT_EQ(partitions[0].Fstype, "vfat");
  EXPECT_EQ(partitions[1].Device, "/dev/sda2");
}

// The numbers of the running machine are unknown, so only their relations are checked. Available
// may be below Free because a file system can reserve blocks for root.
TEST(Host, DiskUsageOfALiveMountPoint) {
  auto [usage, err] = DiskUsage("/");
  ASSERT_FALSE(err) << err.Message();
  EXPECT_GT(usage.BlockSize, 0u);
  EXPECT_GT(usage.Blocks, 0u);
  EXPECT_LE(usage.Free, usage.Blocks);
  EXPECT_LE(usage.Available, usage.Free);
  const common::Error missing = DiskUsage("/no/such/mount/point").Err;
  EXPECT_EQ(missing.Message(), "statvfs /no/such/mount/point: No such file or directory");
  EXPECT_TRUE(missing.Is(common::ErrorKind::NotFound));
}

}  // namespace
}  // namespace quorvane::platform::host
