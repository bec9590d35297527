#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace quorvane::platform::host::testing {

// A machine's /proc, /sys and /etc in a temporary directory, starting from a fixture tree copied
// from a real machine (or empty), edited per test.
class HostTree {
 public:
  // "debian_vm" is this project's development VM; an empty name gives an empty tree.
  explicit HostTree(const std::string& fixture = "debian_vm");

  const std::filesystem::path& Root() const { return dir_.Path(); }
  void Write(const std::string& relative, const std::string& bytes) const;
  void Remove(const std::string& relative) const;

  // A process whose lifetime CPU share is cpuTicks / (uptime - startTicks) and whose resident set is
  // rssKiB, with /proc/<pid>/stat, status and cmdline. Ticks are of 100 Hz.
  struct Process {
    std::int32_t Pid = 0;
    std::string Name;
    std::uint64_t CPUTicks = 0;
    std::uint64_t StartTicks = 0;
    std::uint64_t RssKiB = 0;
    std::string CommandLine;  // argv[0] only
  };
  void AddProcess(const Process& process) const;
  // Removes the copied processes, keeping the rest of the tree.
  void RemoveProcesses() const;

 private:
  quorvane::testing::TempDir dir_;
};

// Gives a file its successive contents: the first at once, each next one as soon as a reader has
// closed the file after reading the previous one. Suits code that reads the file, sleeps a
// sample interval and reads it again.
class SuccessiveContents {
 public:
  SuccessiveContents(const std::filesystem::path& path, std::vector<std::string> contents);
  ~SuccessiveContents();
  SuccessiveContents(const SuccessiveContents&) = delete;
  SuccessiveContents& operator=(const SuccessiveContents&) = delete;

 private:
  int watch_ = -1;
  std::jthread writer_;
};

}  // namespace quorvane::platform::host::testing
