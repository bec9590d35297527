#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace quorvane::platform::dns {

// How patient one lookup is. A server that never answers costs Attempts * AttemptTimeout.
struct LookupOptions {
  std::chrono::milliseconds AttemptTimeout{5000};
  int Attempts = 2;
};

// Looks up the IPv4 and IPv6 addresses of name (in text form, in the resolver's order), asking only server (an IP
// address) over UDP port 53. Neither /etc/hosts, nor the system's resolvers, nor its search domains take part. Safe to
// call from many threads at once: every call has a resolver of its own. The error reads "lookup <name> on <server>:53:
// <resolver's message>".
common::Result<std::vector<std::string>> LookupIP(const std::string& name, const std::string& server,
                                                  const LookupOptions& options = {});

}  // namespace quorvane::platform::dns
