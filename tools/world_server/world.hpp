#pragma once

#include <string>
#include <vector>

#include "common/error.hpp"
#include "config/installation.hpp"
#include "world_server/options.hpp"

namespace quorvane::world {

// What a host name plays in the simulated world.
enum class Role { Central, Speedtest, StatusPage, WebService, OoklaControl, OoklaTest };

struct Host {
  std::string Name;
  std::string Address;
  Role Kind = Role::WebService;
  bool Internal = false;  // inside the state network: gone when the state network is unreachable
  bool Company = false;   // under one of the company's domains; the others are the internet's
};

// Every name and address the client's catalogue reaches, with what answers there.
struct World {
  std::vector<Host> Hosts;
  std::vector<std::string> StateAddresses;  // state ping targets and resolvers
  std::vector<std::string> StateResolvers;
  std::vector<std::string> PublicAddresses;  // the edge and the public resolvers
  std::vector<std::string> PublicResolvers;
  std::string StatusPath;                     // path of the status page's JSON
  std::string LoginPagePath;                  // the page that offers password recovery
  std::vector<std::string> OoklaTestServers;  // host names of the public speed-test servers
};

common::Result<World> BuildWorld(const config::Installation& installation);

// The host of a URL ("https://host:port/path" gives "host"), lower case.
std::string HostOf(const std::string& url);
// The path and query of a URL ("/" when there is none).
std::string PathOf(const std::string& url);

const Host* FindHost(const World& world, const std::string& name);

// The network plan the sandbox script applies, one directive per line:
//   address A            put A on the remote namespace's loopback
//   host A NAME          the resolvers answer NAME with A (and NAME goes into the certificate)
//   resolver A           the DNS server listens on A (127.0.0.1: only for the world server's
//                        relays on the slow resolvers' addresses)
//   client-resolver A    the client's resolv.conf names A
//   drop-icmp CIDR       ICMP from the client to CIDR is silently dropped
//   refuse-tcp A         TCP connections to A are reset
//   blackhole A          packets to A vanish: connections to it time out
//   local-resolver A     a resolver of the user's own network listens on A, answering as the
//                        local-host lines say instead of the host lines
//   local-host A NAME    the local resolver answers NAME with A
//   certificate untrusted  the HTTPS certificate comes from an authority the client does not trust
std::string FormatPlan(const World& world, const Scenario& scenario);

// The resolver addresses on which the world server itself answers DNS, late, with the answers of
// the DNS server on kRelayedResolver; empty unless the scenario slows the resolvers down.
std::vector<std::string> SlowResolvers(const World& world, const Scenario& scenario);
inline constexpr const char* kRelayedResolver = "127.0.0.1";

}  // namespace quorvane::world
