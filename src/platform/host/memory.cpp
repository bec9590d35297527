/*
 * Turns the kernel's memory table into byte counts in one pass, in whatever order the lines come.
 * Lines that do not parse are skipped, and only the total is required.
 */
#include "common/errorf.hpp"
#include "common/file.hpp"
#include "platform/host/host.hpp"
#include "platform/host/host_internal.hpp"

namespace quorvane::platform::host {

// /proc/meminfo gives kibibytes: "MemTotal:       24683548 kB".
common::Result<VirtualMemory> Host::Memory() const {
  const std::filesystem::path path = root_ / "proc/meminfo";
  auto [text, err] = common::ReadWholeFile(path);
  if (err) return {{}, err};
  VirtualMemory memory;
  bool haveTotal = false;
  for (std::string_view line : lines(text)) {
    auto pair = keyValue(line, ':');
    if (!pair) continue;
    std::vector<std::string_view> words = fields(pair->second);
    if (words.empty()) continue;
    std::optional<std::uint64_t> kib = parseUnsigned(words.front());
    if (!kib) continue;
    // For the total of 24683548 kB this gives 25275953152 bytes.
    std::uint64_t bytes = *kib * 1024;
    std::string_view key = pair->first;
    if (key == "MemTotal") {
      memory.Total = bytes;
      haveTotal = true;
    }
    if (key == "MemFree") memory.Free = bytes;
    if (key == "Buffers") memory.Buffers = bytes;
    if (key == "Cached") memory.Cached = bytes;
    if (key == "SReclaimable") memory.SReclaimable = bytes;
  }
  // The flag tells a missing line from a total of 0, which passes here; ProcessMemoryPercent
  // checks for 0 itself before dividing.
  if (!haveTotal) return {{}, common::Errorf("MemTotal ausente em %s", path.string())};
  return {memory, {}};
}

}  // namespace quorvane::platform::host
