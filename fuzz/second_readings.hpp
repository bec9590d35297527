#pragma once

// Files that change between the two readings of a sample, as /proc/stat and /proc/diskstats do
// on a running machine: each takes its second contents as soon as a reader has closed it after
// reading the first.

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane::fuzz {

class SecondReadings {
 public:
  // Each file (a path and its second contents) already holds its first contents.
  explicit SecondReadings(std::vector<std::pair<std::filesystem::path, std::string>> files);
  ~SecondReadings();
  SecondReadings(const SecondReadings&) = delete;
  SecondReadings& operator=(const SecondReadings&) = delete;

 private:
  void watch(const std::stop_token& stop);

  std::vector<std::pair<std::filesystem::path, std::string>> files_;
  std::map<int, std::filesystem::path> directories_;  // by watch descriptor
  int inotify_ = -1;
  int wake_ = -1;
  std::jthread thread_;
};

}  // namespace quorvane::fuzz
