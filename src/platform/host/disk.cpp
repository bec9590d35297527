#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "common/errorf.hpp"
#include "common/file.hpp"
#include "platform/host/host.hpp"
#include "platform/host/host_internal.hpp"

namespace quorvane::platform::host {
namespace {

namespace fs = std::filesystem;

// The kernel lists sectors of 512 bytes in diskstats, whatever the device's own sector size.
constexpr std::uint64_t kSectorBytes = 512;

// The mount table writes blank, tab, newline and backslash as three-digit octal escapes ("\040").
std::string unescapeMountField(std::string_view field) {
  std::string result;
  for (std::size_t i = 0; i < field.size(); ++i) {
    bool octal = field[i] == '\\' && i + 3 < field.size() &&
                 field.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos;
    if (octal) {
      result.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      result.push_back(field[i]);
    }
  }
  return result;
}

// File-system types that live on a block device: /proc/filesystems lines without "nodev".
common::Result<std::set<std::string>> blockFileSystems(const fs::path& root) {
  auto [text, err] = common::ReadWholeFile(root / "proc/filesystems");
  if (err) return {{}, err};
  std::set<std::string> types = {"zfs"};  // a block-backed type that the kernel module marks nodev
  for (std::string_view line : lines(text)) {
    std::vector<std::string_view> words = fields(line);
    if (words.size() == 1) types.emplace(words.front());
  }
  return {types, {}};
}

}  // namespace

common::Result<std::vector<Partition>> Host::Partitions() const {
  auto [types, typesErr] = blockFileSystems(root_);
  if (typesErr) return {{}, typesErr};
  auto [text, err] = common::ReadWholeFile(root_ / "proc/mounts");
  if (err) return {{}, err};
  std::vector<Partition> partitions;
  for (std::string_view line : lines(text)) {
    std::vector<std::string_view> words = fields(line);
    if (words.size() < 3 || words[0] == "none" || !types.contains(std::string(words[2]))) continue;
    partitions.push_back({unescapeMountField(words[0]), unescapeMountField(words[1]), std::string(words[2])});
  }
  return {partitions, {}};
}

// Each line: major minor name, then reads completed, merged, sectors read, milliseconds reading,
// writes completed, merged, sectors written, milliseconds writing, and more.
common::Result<std::map<std::string, IOCounters>> Host::DiskIOCounters() const {
  const fs::path path = root_ / "proc/diskstats";
  auto [text, err] = common::ReadWholeFile(path);
  if (err) return {{}, err};
  std::map<std::string, IOCounters> counters;
  for (std::string_view line : lines(text)) {
    std::vector<std::string_view> words = fields(line);
    if (words.size() < 11) continue;
    std::vector<std::uint64_t> numbers;
    for (std::size_t i = 3; i < 11; ++i) {
      std::optional<std::uint64_t> value = parseUnsigned(words[i]);
      if (!value) return {{}, common::Errorf("valor inválido em %s: %s", path.string(), std::string(line))};
      numbers.push_back(*value);
    }
    IOCounters& device = counters[std::string(words[2])];
    device.ReadCount = numbers[0];
    device.ReadBytes = numbers[2] * kSectorBytes;
    device.ReadTimeMs = numbers[3];
    device.WriteCount = numbers[4];
    device.WriteBytes = numbers[6] * kSectorBytes;
    device.WriteTimeMs = numbers[7];
  }
  return {counters, {}};
}

common::Result<FileSystemUsage> DiskUsage(const std::string& mountpoint) {
  struct statvfs facts {};
  if (statvfs(mountpoint.c_str(), &facts) != 0) {
    const common::ErrorKind kind = errno == ENOENT ? common::ErrorKind::NotFound : common::ErrorKind::Failure;
    return {{}, common::Errorf(kind, "statvfs %s: %s", mountpoint, std::strerror(errno))};
  }
  return {{facts.f_frsize, facts.f_blocks, facts.f_bfree, facts.f_bavail}, {}};
}

}  // namespace quorvane::platform::host
