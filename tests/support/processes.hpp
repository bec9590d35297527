#pragma once

// Watching processes that a process under test starts: finding them, and seeing them end.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing {

// The processes whose parent is parent and whose name (the kernel's, as ps shows it) is name.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name);

// Waits until parent has at least count children of that name; gives them, or fewer at the limit.
std::vector<pid_t> WaitForChildren(pid_t parent, const std::string& name, std::size_t count,
                                   std::chrono::milliseconds limit);

// Sees a process end that is not ours to wait for (a pidfd): it ends when it exits, reaped or not.
class ProcessWatch {
 public:
  explicit ProcessWatch(pid_t pid);
  ~ProcessWatch();
  ProcessWatch(ProcessWatch&& other) noexcept;
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;

  bool Watching() const { return fd_ >= 0; }
  // True once the process has ended, waiting up to the limit.
  bool Ended(std::chrono::milliseconds limit = std::chrono::milliseconds(0)) const;

 private:
  int fd_ = -1;
};

// The time from start until every watched process has ended; nullopt when one outlives the limit.
std::optional<std::chrono::nanoseconds> TimeUntilAllEnd(const std::vector<ProcessWatch>& watches,
                                                        std::chrono::steady_clock::time_point start,
                                                        std::chrono::milliseconds limit);

}  // namespace quorvane::testing
