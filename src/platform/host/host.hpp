#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"

namespace quorvane::platform::host {

// Facts about the machine as a whole.
struct Info {
  std::string OS;               // operating-system family: "linux"
  std::string Platform;         // distribution identifier from os-release ("debian", "ubuntu")
  std::string PlatformVersion;  // its VERSION_ID
  std::string Hostname;
  std::string HostID;  // firmware product UUID, else the machine id, else the boot id
};

// The virtualisation or container system the machine belongs to, and its part in it.
struct Virtualization {
  std::string System;  // "kvm", "xen", "vbox", "vmware", "docker", "lxc", "podman", ... or empty
  std::string Role;    // "guest", "host", or empty when no system was recognised
};

// One processor entry of the kernel's processor table.
struct CPUInfo {
  std::int32_t Processor = 0;
  std::string ModelName;
  std::string PhysicalID;  // empty when the kernel does not tell
  std::string CoreID;
};

// The kernel's memory statistics, in bytes.
struct VirtualMemory {
  std::uint64_t Total = 0;
  std::uint64_t Free = 0;
  std::uint64_t Buffers = 0;
  std::uint64_t Cached = 0;
  std::uint64_t SReclaimable = 0;
};

// One mounted file system.
struct Partition {
  std::string Device;  // as mounted: "/dev/sda1"
  std::string Mountpoint;
  std::string Fstype;
};

// Cumulative counters of one block device since boot.
struct IOCounters {
  std::uint64_t ReadCount = 0;
  std::uint64_t WriteCount = 0;
  std::uint64_t ReadBytes = 0;
  std::uint64_t WriteBytes = 0;
  std::uint64_t ReadTimeMs = 0;  // milliseconds spent reading
  std::uint64_t WriteTimeMs = 0;
};

// Space of one mounted file system, in blocks of BlockSize bytes.
struct FileSystemUsage {
  std::uint64_t BlockSize = 0;
  std::uint64_t Blocks = 0;
  std::uint64_t Free = 0;       // free blocks, including those reserved for the superuser
  std::uint64_t Available = 0;  // blocks available to unprivileged users
};

// Reads /proc, /sys and /etc below a root directory, so that a copied tree stands in for a machine.
class Host {
 public:
  explicit Host(std::filesystem::path root = "/") : root_(std::move(root)) {}

  common::Result<Info> HostInfo() const;
  common::Result<Virtualization> VirtualizationInfo() const;

  common::Result<std::vector<CPUInfo>> CPUInfos() const;
  common::Result<std::int64_t> LogicalProcessors() const;
  // Distinct physical cores.
  common::Result<std::int64_t> PhysicalCores() const;
  // The load of all processors together, in percent, measured over the interval (which it sleeps).
  common::Result<double> CPUPercent(std::chrono::milliseconds interval) const;

  common::Result<VirtualMemory> Memory() const;

  // Every process identifier, ascending.
  common::Result<std::vector<std::int32_t>> Pids() const;
  common::Result<std::string> ProcessName(std::int32_t pid) const;
  // Processor time since the process started divided by its age, in percent (can exceed 100).
  common::Result<double> ProcessCPUPercent(std::int32_t pid) const;
  // Resident memory in percent of total memory.
  common::Result<float> ProcessMemoryPercent(std::int32_t pid) const;

  // File systems on block devices (those the kernel does not mark "nodev"), in mount order.
  common::Result<std::vector<Partition>> Partitions() const;
  // Counters of every block device, keyed by the kernel's device name ("sda", "nvme0n1p2").
  common::Result<std::map<std::string, IOCounters>> DiskIOCounters() const;

  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// Space of the file system mounted at the path, on the running system.
common::Result<FileSystemUsage> DiskUsage(const std::string& mountpoint);

}  // namespace quorvane::platform::host
