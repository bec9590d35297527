#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "common/errorf.hpp"
#include "platform/netfacts/netfacts.hpp"

namespace quorvane::platform::netfacts {
namespace {

// Empty for an address of only zeros, as loopback and some virtual links report: that is no address.
std::string hardwareAddress(const sockaddr_ll& link) {
  std::string text;
  bool nonZero = false;
  for (int i = 0; i < link.sll_halen && i < static_cast<int>(sizeof link.sll_addr); ++i) {
    if (!text.empty()) text += ':';
    text += fmt::format("{:02x}", link.sll_addr[i]);
    nonZero = nonZero || link.sll_addr[i] != 0;
  }
  return nonZero ? text : "";
}

int prefixLength(const sockaddr* netmask, int family) {
  if (netmask == nullptr) return family == AF_INET ? 32 : 128;
  const auto* bytes =
      family == AF_INET
          ? reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(netmask)->sin_addr)
          : reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in6*>(netmask)->sin6_addr);
  const int size = family == AF_INET ? 4 : 16;
  int bits = 0;
  for (int i = 0; i < size; ++i) bits += std::popcount(bytes[i]);
  return bits;
}

// "address/prefix", or empty for a family that carries no IP address.
std::string prefixedAddress(const ifaddrs& entry) {
  const int family = entry.ifa_addr->sa_family;
  const void* address = nullptr;
  if (family == AF_INET) address = &reinterpret_cast<const sockaddr_in*>(entry.ifa_addr)->sin_addr;
  if (family == AF_INET6) address = &reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr)->sin6_addr;
  char text[INET6_ADDRSTRLEN] = {};
  if (address == nullptr || inet_ntop(family, address, text, sizeof text) == nullptr) return "";
  return std::string(text) + "/" + std::to_string(prefixLength(entry.ifa_netmask, family));
}

// The kernel's index of the interface an entry belongs to; 0 when it is gone. Addresses added
// with a label are listed under that label ("eth0:1"), which the kernel resolves to its device.
unsigned interfaceIndex(const ifaddrs& entry) {
  if (entry.ifa_addr != nullptr && entry.ifa_addr->sa_family == AF_PACKET) {
    return static_cast<unsigned>(reinterpret_cast<const sockaddr_ll*>(entry.ifa_addr)->sll_ifindex);
  }
  return if_nametoindex(entry.ifa_name);
}

}  // namespace

common::Result<std::vector<Interface>> Interfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {{}, common::Errorf("getifaddrs: %s", std::strerror(errno))};
  std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, freeifaddrs);

  // getifaddrs lists the link entries (AF_PACKET) first, one per interface in index order, then
  // the addresses; an interface is placed where its index first appears, under its link's name.
  std::vector<Interface> interfaces;
  std::map<unsigned, std::size_t> position;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    const unsigned index = interfaceIndex(*entry);
    if (index == 0) continue;  // removed while being listed
    auto [found, added] = position.try_emplace(index, interfaces.size());
    if (added) {
      Interface fresh;
      fresh.Name = entry->ifa_name;
      interfaces.push_back(std::move(fresh));
    }
    Interface& iface = interfaces[found->second];
    iface.Up = iface.Up || (entry->ifa_flags & IFF_UP) != 0;
    iface.Loopback = iface.Loopback || (entry->ifa_flags & IFF_LOOPBACK) != 0;
    if (entry->ifa_addr == nullptr) continue;
    if (entry->ifa_addr->sa_family == AF_PACKET) {
      iface.Name = entry->ifa_name;
      iface.HardwareAddress = hardwareAddress(*reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr));
    } else if (std::string address = prefixedAddress(*entry); !address.empty()) {
      iface.Addresses.push_back(std::move(address));
    }
  }
  return {std::move(interfaces), {}};
}

}  // namespace quorvane::platform::netfacts
