#pragma once

// How a lookup reads the server it is given, for the tests and fuzz targets of that reading.

#include <ares.h>

#include <string>

namespace quorvane::platform::dns {

// The server to ask, and for a link-local IPv6 server the interface its zone names.
struct ServerAddress {
  ares_addr_port_node node{};
  unsigned scope = 0;
};

// "10.1.1.2", "2001:db8::1", or "fe80::1%eth0" (zone: an interface name or index).
bool parseServer(const std::string& server, ServerAddress& parsed);

}  // namespace quorvane::platform::dns
