/*
 * Gathers a machine's identity from small text files below the root. HostInfo takes the hostname
 * first and fails without it; the identifier and the distribution come after and are optional, so
 * a file that cannot be read there leaves its fields empty.
 */
#include "common/file.hpp"
#include "common/text.hpp"
#include "platform/host/host.hpp"
#include "platform/host/host_internal.hpp"

namespace quorvane::platform::host {
namespace {

// A value of os-release, without the shell quotes around it.
std::string unquoted(std::string_view value) {
  // Quotes go only as a matching pair, and a lone quote character is kept: "12" in quotes becomes
  // 12.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

void readOSRelease(const std::filesystem::path& root, Info& info) {
  // The first readable file settles the matter, even when it lacks a key; the second is not used
  // to fill gaps.
  for (const char* candidate : {"etc/os-release", "usr/lib/os-release"}) {
    auto [text, err] = common::ReadWholeFile(root / candidate);
    if (err) continue;
    for (std::string_view line : lines(text)) {
      auto pair = keyValue(line, '=');
      if (!pair) continue;
      if (pair->first == "ID") info.Platform = unquoted(pair->second);
      if (pair->first == "VERSION_ID") info.PlatformVersion = unquoted(pair->second);
    }
    return;
  }
}

// The firmware's UUID needs privileges to read; the machine id and then the boot id stand in.
std::string hostID(const std::filesystem::path& root) {
  for (const char* candidate : {"sys/class/dmi/id/product_uuid", "etc/machine-id", "proc/sys/kernel/random/boot_id"}) {
    std::optional<std::string> id = readTrimmed(root / candidate);
    // An empty file counts like an unreadable one, so the next candidate is tried.
    if (!id || id->empty()) continue;
    return common::ToLower(*id);
  }
  return "";
}

}  // namespace

common::Result<Info> Host::HostInfo() const {
  Info info;
  auto [hostname, err] = common::ReadWholeFile(root_ / "proc/sys/kernel/hostname");
  if (err) return {{}, err};
  info.OS = "linux";
  info.Hostname = std::string(common::TrimSpace(hostname));
  info.HostID = hostID(root_);
  readOSRelease(root_, info);
  return {info, {}};
}

}  // namespace quorvane::platform::host
