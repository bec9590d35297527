/*
 * Tells which virtualisation or container system a machine belongs to by trying a chain of
 * detectors, each reading other traces below the root. A detector answers with an empty System
 * when it finds nothing, and VirtualizationInfo returns the first answer that is not empty. The
 * order therefore decides when several traces are present: a virtual machine with the kvm module
 * loaded is told as a kvm host, because modules are examined before the firmware.
 */
#include <array>
#include <system_error>

#include "common/errorf.hpp"
#include "common/file.hpp"
#include "platform/host/host.hpp"
#include "platform/host/host_internal.hpp"

namespace quorvane::platform::host {
namespace {

namespace fs = std::filesystem;

// The overload with an error code does not throw; a path that cannot be examined counts as absent.
bool present(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

// An unreadable file counts as not holding the fragment, so the detectors move on instead of
// failing.
bool contains(const fs::path& path, std::string_view fragment) {
  auto [text, err] = common::ReadWholeFile(path);
  return !err && text.find(fragment) != std::string::npos;
}

// A container is told first: inside one, the host's kernel modules and firmware show through.
Virtualization container(const fs::path& root) {
  if (present(root / ".dockerenv")) return {"docker", "guest"};
  if (present(root / "run/.containerenv")) return {"podman", "guest"};
  if (contains(root / "proc/1/cgroup", "/docker")) return {"docker", "guest"};
  if (contains(root / "proc/1/cgroup", "/lxc")) return {"lxc", "guest"};
  if (present(root / "proc/vz") && !present(root / "proc/bc")) return {"openvz", "guest"};
  return {};
}

// When the capabilities cannot be read, the answer is "guest".
Virtualization xen(const fs::path& root) {
  if (!present(root / "proc/xen")) return {};
  // Only the control domain is told the "control_d" capability.
  return {"xen", contains(root / "proc/xen/capabilities", "control_d") ? "host" : "guest"};
}

Virtualization kernelModules(const fs::path& root) {
  struct Module {
    std::string_view name;
    Virtualization meaning;
  };
  static const std::array<Module, 4> kModules = {{
      {"kvm", {"kvm", "host"}},
      {"vboxdrv", {"vbox", "host"}},
      {"vboxguest", {"vbox", "guest"}},
      {"vmw_balloon", {"vmware", "guest"}},
  }};
  auto [text, err] = common::ReadWholeFile(root / "proc/modules");
  if (err) return {};
  // The first listed module that is in the table wins, so the order of the file decides, not that
  // of the table.
  for (std::string_view line : lines(text)) {
    std::vector<std::string_view> words = fields(line);
    if (words.empty()) continue;
    for (const Module& module : kModules) {
      // The whole name must match: "kvm_intel" alone does not count as "kvm".
      if (words.front() == module.name) return module.meaning;
    }
  }
  return {};
}

// These are model names that the emulator gives its generic processors. A guest that is shown the
// host's real model is not recognised here and is left to firmwareVendor.
Virtualization emulatedProcessor(const fs::path& root) {
  auto [text, err] = common::ReadWholeFile(root / "proc/cpuinfo");
  if (err) return {};
  for (std::string_view model : {"QEMU Virtual CPU", "Common KVM processor", "Common 32-bit KVM processor"}) {
    if (text.find(model) != std::string::npos) return {"kvm", "guest"};
  }
  return {};
}

Virtualization firmwareVendor(const fs::path& root) {
  struct Vendor {
    std::string_view fragment;
    std::string_view system;
  };
  static const std::array<Vendor, 6> kVendors = {{
      {"QEMU", "kvm"},
      {"KVM", "kvm"},
      {"VMware", "vmware"},
      {"innotek", "vbox"},
      {"Xen", "xen"},
      {"Virtual Machine", "hyperv"},  // Hyper-V's product name
  }};
  std::optional<std::string> vendor = readTrimmed(root / "sys/class/dmi/id/sys_vendor");
  std::optional<std::string> product = readTrimmed(root / "sys/class/dmi/id/product_name");
  // Either file may be missing and counts as empty. Searching both texts together lets a fragment
  // match in the vendor or in the product name.
  std::string both = vendor.value_or("") + " " + product.value_or("");
  // Here the order of the table decides when several fragments occur.
  for (const Vendor& known : kVendors) {
    if (both.find(known.fragment) != std::string::npos) return {std::string(known.system), "guest"};
  }
  return {};
}

}  // namespace

common::Result<Virtualization> Host::VirtualizationInfo() const {
  std::error_code ec;
  // The detectors treat unreadable files as no match, so a wrong root could pass for a machine
  // without virtualisation; a missing proc is told as an error instead.
  if (!fs::is_directory(root_ / "proc", ec)) {
    return {
        {},
        common::Errorf("open %s: %s", (root_ / "proc").string(), ec ? ec.message() : std::string("no such directory"))};
  }
  for (auto detect : {container, xen, kernelModules, emulatedProcessor, firmwareVendor}) {
    Virtualization found = detect(root_);
    if (!found.System.empty()) return {found, {}};
  }
  // No match is a valid answer, not an error: both fields stay empty.
  return {{}, {}};
}

}  // namespace quorvane::platform::host
