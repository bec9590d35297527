/*
 * Tests which mounts getPlatformDiskUsage lists and how it turns block counts into sizes and a
 * percentage. The mounts come from a fake host tree and the block counts from the function that
 * usageTable builds, so the results do not depend on the disks of the machine running the tests.
 */
#include <gtest/gtest.h>

#include "common/errorf.hpp"
#include "platform/host/host_tree.hpp"
#include "support/log_lines.hpp"
#include "sysmetrics/sysmetrics_internal.hpp"

namespace quorvane::sysmetrics {
namespace {

using platform::host::FileSystemUsage;
using platform::host::testing::HostTree;

// 262144 blocks of 4096 bytes are 1073741824 bytes, one GiB.
constexpr std::uint64_t kGiBBlocks = 262144;  // of 4096 bytes

// Every mount point has 100 GiB, half of it free, unless the table says otherwise; /gone fails.
UsageOf usageTable(std::map<std::string, FileSystemUsage> table) {
  // The table is moved into the lambda, which therefore stays usable after usageTable returns.
  // /gone is tested first, so a table entry for it would have no effect.
  return [table = std::move(table)](const std::string& mountpoint) -> common::Result<FileSystemUsage> {
    if (mountpoint == "/gone") return {{}, common::Errorf("statvfs %s: No such file or directory", mountpoint)};
    auto found = table.find(mountpoint);
    if (found != table.end()) return {found->second, {}};
    // In order: block size, all blocks, free blocks, and the blocks available to ordinary users.
    return {{4096, 100 * kGiBBlocks, 50 * kGiBBlocks, 50 * kGiBBlocks}, {}};
  };
}

std::vector<std::string> paths(const std::vector<report::DiskUsageStats>& stats) {
  std::vector<std::string> result;
  for (const report::DiskUsageStats& entry : stats) result.push_back(entry.Path);
  return result;
}

TEST(GetPlatformDiskUsage, OnlyTheUsersRealDisksOfAtLeastOneGiB) {
  HostTree tree;
  // tmpfs and overlay are listed as block file systems here so that their own exclusion is seen.
  tree.Write("proc/filesystems", "nodev\tproc\n\text4\n\tvfat\n\tsquashfs\n\ttmpfs\n\toverlay\n\texfat\n\txfs\n");
  // Mounts without an entry in the usage table below count as 100 GiB, so apart from /gone, whose
  // usage fails, they can only be left out for their device, type or path. /dev/loop4 has an
  // accepted type and lies under /big, which leaves its device name as the reason. /big/home/run
  // stays, so run matters only at the start of a path.
  tree.Write("proc/mounts",
             "proc /proc proc rw 0 0\n"
             "/dev/sda2 /big ext4 rw 0 0\n"
             "/dev/sda1 /boot/efi vfat rw 0 0\n"
             "/dev/sda3 /boot ext4 rw 0 0\n"
             "/dev/loop3 /snap/core22/1380 squashfs ro 0 0\n"
             "/dev/loop4 /big/image ext4 ro 0 0\n"
             "/dev/sdb1 /run/media/usuario/USB exfat rw 0 0\n"
             "/dev/sdc1 /devdata ext4 rw 0 0\n"
             "/dev/sdc2 /snapshots ext4 rw 0 0\n"
             "tmpfs /big/tmp tmpfs rw 0 0\n"
             "overlay /big/overlay overlay rw 0 0\n"
             "/dev/sdd1 /small xfs rw 0 0\n"
             "/dev/sdd2 /exactly-one-gib xfs rw 0 0\n"
             "/dev/sde1 /gone ext4 rw 0 0\n"
             "/dev/sda4 /big/home/run ext4 rw 0 0\n");
  // One block less than 1 GiB is dropped and exactly 1 GiB is kept: the limit is inclusive.
  UsageOf usage = usageTable({
      {"/small", {4096, kGiBBlocks - 1, 0, 0}},
      {"/exactly-one-gib", {4096, kGiBBlocks, kGiBBlocks, kGiBBlocks}},
  });
  std::optional<std::vector<report::DiskUsageStats>> stats =
      getPlatformDiskUsage(platform::host::Host(tree.Root()), usage);
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(paths(*stats), (std::vector<std::string>{"/big", "/exactly-one-gib", "/big/home/run"}));
  EXPECT_EQ(stats->front().Fstype, "ext4");
}

TEST(GetPlatformDiskUsage, SizesInGiBAndTheDiskFreePercentage) {
  struct Case {
    std::string name;
    FileSystemUsage usage;
    double total;
    double used;
    double percent;
  };
  // Used is total minus free, while the percentage divides by used plus available: with 2 GiB in
  // all, 1 free and 0.5 available, 1 / 1.5 gives 66.7. When used and available are both zero the
  // answer is 0, not a division by zero. Blocks of 1024 bytes need four times the count for the
  // same size.
  const std::vector<Case> cases = {
      // Blocks reserved for the superuser are neither used nor available.
      {"reserved blocks", {4096, 2 * kGiBBlocks, kGiBBlocks, kGiBBlocks / 2}, 2, 1, 100.0 / 1.5},
      {"nothing reserved", {1024, 8 * 4 * kGiBBlocks, 2 * 4 * kGiBBlocks, 2 * 4 * kGiBBlocks}, 8, 6, 75},
      {"empty and nothing available", {4096, kGiBBlocks, kGiBBlocks, 0}, 1, 0, 0},
      {"full", {4096, 4 * kGiBBlocks, 0, 0}, 4, 4, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostTree tree;
    tree.Write("proc/mounts", "/dev/nvme0n1p2 /home ext4 rw 0 0\n");
    std::optional<std::vector<report::DiskUsageStats>> stats =
        getPlatformDiskUsage(platform::host::Host(tree.Root()), usageTable({{"/home", c.usage}}));
    ASSERT_TRUE(stats.has_value());
    ASSERT_EQ(stats->size(), 1u);
    EXPECT_EQ(stats->front().Path, "/home");
    EXPECT_DOUBLE_EQ(stats->front().TotalGB, c.total);
    EXPECT_DOUBLE_EQ(stats->front().UsedGB, c.used);
    EXPECT_DOUBLE_EQ(stats->front().UsedPercent, c.percent);
  }
}

TEST(GetPlatformDiskUsage, NoPartitionListIsLoggedAndGivesNoList) {
  HostTree tree;
  tree.Remove("proc/mounts");
  ::testing::internal::CaptureStderr();
  std::optional<std::vector<report::DiskUsageStats>> stats =
      getPlatformDiskUsage(platform::host::Host(tree.Root()), usageTable({}));
  std::vector<std::string> log = quorvane::testing::LogTexts(::testing::internal::GetCapturedStderr());
  // A missing mount table gives nullopt, not an empty list, which would mean that no disk
  // qualified.
  EXPECT_FALSE(stats.has_value());
  EXPECT_EQ(log, std::vector<std::string>{"sysmetrics(linux): falha ao listar partições: open " +
                                          (tree.Root() / "proc/mounts").string() + ": No such file or directory"});
}

}  // namespace
}  // namespace quorvane::sysmetrics
