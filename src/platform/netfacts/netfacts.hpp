#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"

namespace quorvane::platform::netfacts {

// One network interface as the kernel lists it.
struct Interface {
  std::string Name;
  std::string HardwareAddress;  // "00:1a:2b:3c:4d:5e"; empty when it has none (or only zeros)
  bool Up = false;
  bool Loopback = false;
  std::vector<std::string> Addresses;  // "address/prefix", IPv4 and IPv6, in the kernel's order
};

// Every interface, in the kernel's order.
common::Result<std::vector<Interface>> Interfaces();

// The gateway of the first default route of the kernel's IPv4 routing table, as dotted text.
common::Result<std::string> DefaultGateway();

}  // namespace quorvane::platform::netfacts
