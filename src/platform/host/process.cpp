/*
 * Lists processes and derives their names and their processor and memory shares from the numbered
 * directories under proc. Each question reads its files anew and keeps nothing between calls, so a
 * process that ends after Pids listed it makes the later calls for it fail with a read error. The
 * shares combine a figure of the process with one of the machine: processor time with the uptime,
 * resident memory with the total from Memory.
 */
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "common/errorf.hpp"
#include "common/file.hpp"
#include "common/text.hpp"
#include "platform/host/host.hpp"
#include "platform/host/host_internal.hpp"

namespace quorvane::platform::host {
namespace {

namespace fs = std::filesystem;

// The kernel keeps at most 15 bytes of a process name.
constexpr std::size_t kKernelNameLength = 15;

fs::path processDirectory(const fs::path& root, std::int32_t pid) { return root / "proc" / std::to_string(pid); }

// A key that is not in the file gives an empty value without an error; only an unreadable file is
// an error. ProcessMemoryPercent depends on this difference to report 0 for kernel threads.
common::Result<std::string> statusValue(const fs::path& root, std::int32_t pid, std::string_view key) {
  const fs::path path = processDirectory(root, pid) / "status";
  auto [text, err] = common::ReadWholeFile(path);
  if (err) return {"", err};
  for (std::string_view line : lines(text)) {
    auto pair = keyValue(line, ':');
    if (pair && pair->first == key) return {std::string(pair->second), {}};
  }
  return {"", {}};
}

// The file name of the program in the command line, when the kernel's name is a cut version of it.
std::string fullName(const fs::path& root, std::int32_t pid, const std::string& cut) {
  auto [commandLine, err] = common::ReadWholeFile(processDirectory(root, pid) / "cmdline");
  if (err) return cut;
  // Arguments in cmdline are separated by NUL bytes, so the program is the text before the first
  // one, or the whole text when there is none.
  std::string program = commandLine.substr(0, commandLine.find('\0'));
  // Without a slash the search gives npos, and npos + 1 wraps to 0, which keeps the whole program
  // text.
  std::string base = program.substr(program.find_last_of('/') + 1);
  // The command line may name something else, such as the interpreter of a script, so it is
  // believed only when it begins with the kernel's name. An empty command line fails this test
  // too.
  return base.starts_with(cut) ? base : cut;
}

// Seconds since boot: the first number of /proc/uptime.
common::Result<double> uptimeSeconds(const fs::path& root) {
  const fs::path path = root / "proc/uptime";
  auto [text, err] = common::ReadWholeFile(path);
  if (err) return {0, err};
  std::vector<std::string_view> words = fields(common::TrimSpace(text));
  double seconds = 0;
  if (words.empty() || std::from_chars(words[0].data(), words[0].data() + words[0].size(), seconds).ec != std::errc()) {
    return {0, common::Errorf("valor inválido em %s", path.string())};
  }
  return {seconds, {}};
}

// Processor seconds used and start time in seconds after boot, from /proc/<pid>/stat. The name in
// parentheses may hold blanks and parentheses, so fields are counted after the last ')'.
struct ProcessTimes {
  double CPUSeconds = 0;
  double StartSeconds = 0;
};

common::Result<ProcessTimes> processTimes(const fs::path& root, std::int32_t pid) {
  const fs::path path = processDirectory(root, pid) / "stat";
  auto [text, err] = common::ReadWholeFile(path);
  if (err) return {{}, err};
  // The last parenthesis is searched from the end because the name itself may contain one: in "7
  // (a) b) S 1" the fields start at S.
  std::size_t close = text.rfind(')');
  std::vector<std::string_view> words =
      close == std::string::npos ? std::vector<std::string_view>{} : fields(std::string_view(text).substr(close + 1));
  // After the name: state is field 3, utime 14, stime 15, starttime 22.
  auto field = [&words](std::size_t number) { return parseUnsigned(words[number - 3]); };
  // The size check must come first, since the lambda indexes without a check of its own. Field 22
  // sits at index 22 - 3 = 19, hence at least 20 words.
  if (words.size() < 20 || !field(14) || !field(15) || !field(22)) {
    return {{}, common::Errorf("valor inválido em %s", path.string())};
  }
  // The tick rate is asked of the running system, even when the root is a copied tree. At 100
  // ticks per second, 250 ticks are 2.5 seconds.
  const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
  ProcessTimes times;
  times.CPUSeconds = static_cast<double>(*field(14) + *field(15)) / ticksPerSecond;
  times.StartSeconds = static_cast<double>(*field(22)) / ticksPerSecond;
  return {times, {}};
}

}  // namespace

common::Result<std::vector<std::int32_t>> Host::Pids() const {
  const fs::path proc = root_ / "proc";
  std::error_code ec;
  fs::directory_iterator entries(proc, ec);
  if (ec) return {{}, common::Errorf("open %s: %s", proc.string(), ec.message())};
  std::vector<std::int32_t> pids;
  for (const fs::directory_entry& entry : entries) {
    std::string name = entry.path().filename().string();
    std::int32_t pid = 0;
    // The number must fill the whole name, so entries such as "self" or "12a" are passed over.
    auto [end, parseError] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (parseError == std::errc() && end == name.data() + name.size() && pid > 0) pids.push_back(pid);
  }
  // Directory iteration promises no order, while callers are told the list ascends.
  std::sort(pids.begin(), pids.end());
  return {pids, {}};
}

common::Result<std::string> Host::ProcessName(std::int32_t pid) const {
  auto [name, err] = statusValue(root_, pid, "Name");
  if (err) return {"", err};
  // A name of 15 bytes may be complete or cut, and its length cannot tell which, so the command
  // line is consulted in both cases.
  if (name.size() >= kKernelNameLength) name = fullName(root_, pid, name);
  return {name, {}};
}

common::Result<double> Host::ProcessCPUPercent(std::int32_t pid) const {
  // The process times are read before the uptime, so on a live system the uptime is not older than
  // the start time it is compared with.
  auto [times, err] = processTimes(root_, pid);
  if (err) return {0, err};
  auto [uptime, uptimeErr] = uptimeSeconds(root_);
  if (uptimeErr) return {0, uptimeErr};
  double age = uptime - times.StartSeconds;
  // A process that has just started can have an age of 0 at the clocks' resolution; answering 0
  // avoids the division. Otherwise 30 processor seconds over an age of 20 give 150 %.
  if (age <= 0) return {0, {}};
  return {times.CPUSeconds / age * 100, {}};
}

// Kernel threads have no resident set ("VmRSS" is absent) and use 0 %.
common::Result<float> Host::ProcessMemoryPercent(std::int32_t pid) const {
  auto [resident, err] = statusValue(root_, pid, "VmRSS");
  if (err) return {0, err};
  auto [memory, memoryErr] = Memory();
  if (memoryErr) return {0, memoryErr};
  if (memory.Total == 0) return {0, common::Error("memória total desconhecida")};
  std::vector<std::string_view> words = fields(resident);
  // The value reads like "262144 kB", of which the first word counts; absent or unparsable text
  // becomes 0. With a total of 1048576 kB this example gives 25 %.
  std::uint64_t kib = words.empty() ? 0 : parseUnsigned(words.front()).value_or(0);
  return {static_cast<float>(static_cast<double>(kib * 1024) / static_cast<double>(memory.Total) * 100), {}};
}

}  // namespace quorvane::platform::host
