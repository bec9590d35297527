/*
 * Finds a process's children by name through /proc and tells when processes have ended. The search
 * polls, since children may appear at any moment, while the watches hold a pidfd each and sleep
 * until the kernel reports the end. Watches have to be opened while their processes still exist.
 */
#include "support/processes.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quorvane::testing {

namespace {

// The name and the parent from /proc/<pid>/stat: "pid (name) state ppid ...", where the name
// may itself hold blanks and parentheses.
struct StatLine {
  std::string Name;
  pid_t Parent = 0;
};

std::optional<StatLine> readStat(const std::filesystem::path& dir) {
  std::ifstream file(dir / "stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  const std::size_t open = line.find('(');
  // The last parenthesis ends the name: "12 (a) b) S 1" gives "a) b" and parent 1.
  const std::size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  StatLine stat;
  stat.Name = line.substr(open + 1, close - open - 1);
  char state = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &stat.Parent) != 2) return std::nullopt;
  return stat;
}

}  // namespace

// Direct children only; one that has ended but is not yet reaped still counts. Linux keeps at most
// 15 characters of a program's name here, so a longer `name` finds nothing.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may vanish between the listing and this read; it is then skipped.
    const std::optional<StatLine> stat = readStat(entry.path());
    if (stat && stat->Parent == parent && stat->Name == name) found.push_back(std::stoi(pid));
  }
  return found;
}

std::vector<pid_t> WaitForChildren(pid_t parent, const std::string& name, std::size_t count,
                                   std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    std::vector<pid_t> found = ChildrenNamed(parent, name);
    // At the limit it returns what it has, so callers check the size.
    if (found.size() >= count || std::chrono::steady_clock::now() >= until) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ProcessWatch::ProcessWatch(pid_t pid) : fd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}

ProcessWatch::~ProcessWatch() {
  if (fd_ >= 0) close(fd_);
}

// The source gives up its descriptor, so it is closed only once.
ProcessWatch::ProcessWatch(ProcessWatch&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

// Nothing is read from the pidfd, so once the process has ended each later call says so too.
bool ProcessWatch::Ended(std::chrono::milliseconds limit) const {
  if (fd_ < 0) return false;
  pollfd watch{fd_, POLLIN, 0};
  return poll(&watch, 1, static_cast<int>(limit.count())) == 1;
}

std::optional<std::chrono::nanoseconds> TimeUntilAllEnd(const std::vector<ProcessWatch>& watches,
                                                        std::chrono::steady_clock::time_point start,
                                                        std::chrono::milliseconds limit) {
  for (const ProcessWatch& watch : watches) {
    // Rounded up, so 0.4 ms left still waits 1 ms. Past the limit it is raised to 0, because poll
    // takes a negative time as no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(start + limit - std::chrono::steady_clock::now());
    if (!watch.Ended(std::max(left, std::chrono::milliseconds(0)))) return std::nullopt;
  }
  // Waiting in turn costs only the longest life: with ends at 30 and 10 ms, the second wait
  // returns at once.
  return std::chrono::steady_clock::now() - start;
}

}  // namespace quorvane::testing
