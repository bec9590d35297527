/*
 * Turns the client's catalogue into named hosts with simulated addresses, then turns those and a
 * scenario into the sandbox's network plan. BuildWorld passes the names through a table that skips
 * blanks and repeats and picks an address range for each, and then fills the resolver and address
 * lists. FormatPlan only reads the finished world, so the same hosts serve under any scenario and
 * only the directives differ. SlowResolvers makes one of its choices: whether DNS listens on the
 * state resolvers' addresses or on loopback behind the relays.
 */
#include "world_server/world.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "config/state_network.hpp"

namespace quorvane::world {
namespace {

// Addresses for named hosts come from ranges reserved for documentation and tests;
// the state network's own hosts live beside its targets.
constexpr const char* kPublicWebPrefix = "203.0.113.";
constexpr const char* kOoklaPrefix = "198.51.100.";
constexpr const char* kInternalPrefix = "10.1.77.";
// The last octet counts up from here, so a range has room for 245 names between .10 and .254.
constexpr int kFirstHostNumber = 10;

// The resolver a hotel's or a home network hands out, and the address it gives the company's
// names when it misdirects them: both from a range reserved for documentation.
constexpr const char* kLocalResolver = "192.0.2.53";
constexpr const char* kMisdirectedAddress = "192.0.2.80";

constexpr const char* kOoklaControlHost = "www.speedtest.net";
const std::vector<std::string> kOoklaTestHosts = {"speedtest-a.sandbox.example", "speedtest-b.sandbox.example"};

class HostTable {
 public:
  HostTable(std::string internalDomain, std::vector<config::CompanyDomain> companyDomains)
      : internalDomain_(std::move(internalDomain)), companyDomains_(std::move(companyDomains)) {}

  void add(const std::string& name, Role kind) {
    // The first role given to a name stays; adding it again changes nothing and uses up no
    // address.
    if (name.empty() || FindHost(world_, name) != nullptr) return;
    const bool internal = config::IsUnderDomain(name, internalDomain_);
    const bool company = config::CompanyDomainOf(companyDomains_, name) != nullptr;
    std::string address;
    // Being internal outweighs the role, since the address must lie in the state network's range.
    if (internal) {
      address = kInternalPrefix + std::to_string(kFirstHostNumber + internalCount_++);
    } else if (kind == Role::OoklaControl || kind == Role::OoklaTest) {
      address = kOoklaPrefix + std::to_string(kFirstHostNumber + ooklaCount_++);
    } else {
      address = kPublicWebPrefix + std::to_string(kFirstHostNumber + publicCount_++);
    }
    world_.Hosts.push_back({name, address, kind, internal, company});
  }

  // Gives a reference so that BuildWorld can move the finished world out; the table is not used
  // after that.
  World& world() { return world_; }

 private:
  std::string internalDomain_;
  std::vector<config::CompanyDomain> companyDomains_;
  World world_;
  int internalCount_ = 0;
  int ooklaCount_ = 0;
  int publicCount_ = 0;
};

}  // namespace

std::string HostOf(const std::string& url) {
  std::string rest = url;
  if (auto scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  rest = rest.substr(0, rest.find(':'));
  // The unsigned char parameter matters: tolower is undefined for the negative values a plain char
  // can hold.
  std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char c) { return std::tolower(c); });
  return rest;
}

std::string PathOf(const std::string& url) {
  auto scheme = url.find("://");
  auto slash = url.find_first_of("/?", scheme == std::string::npos ? 0 : scheme + 3);
  return slash == std::string::npos ? "/" : url.substr(slash);
}

// Names are compared exactly, case included. The pointer leads into world.Hosts and is valid only
// until that vector grows or is destroyed.
const Host* FindHost(const World& world, const std::string& name) {
  for (const Host& host : world.Hosts) {
    if (host.Name == name) return &host;
  }
  return nullptr;
}

// Nine entries are the minimum because the login page's path is read from index 8 further down.
common::Result<World> BuildWorld(const config::Installation& installation) {
  if (installation.QuickCheckEndpoints.size() < 9) {
    return {World{}, common::Error("catálogo de verificação rápida incompleto")};
  }
  HostTable table(installation.InternalSystemsDomain, installation.CompanyDomains);
  // The special roles go in before the web services. A name that also appears in a later list then
  // keeps its special role, and with it the right party to answer.
  table.add(HostOf(installation.CentralServerURL), Role::Central);
  table.add(HostOf(installation.EstadualSpeedtestURL), Role::Speedtest);
  table.add(HostOf(installation.StatusPageURL), Role::StatusPage);
  // The first quick-check entry is the sanity check: its name must never resolve.
  for (std::size_t i = 1; i < installation.QuickCheckEndpoints.size(); ++i) {
    table.add(HostOf(installation.QuickCheckEndpoints[i].URL), Role::WebService);
  }
  for (const auto& name : installation.PublicDomains) table.add(name, Role::WebService);
  for (const auto& name : installation.InternalDomains) table.add(name, Role::WebService);
  for (const auto& service : installation.ElectronicProcessServices) table.add(service.Host, Role::WebService);
  table.add(kOoklaControlHost, Role::OoklaControl);
  for (const auto& name : kOoklaTestHosts) table.add(name, Role::OoklaTest);

  World world = std::move(table.world());
  world.StateResolvers.assign(config::kStateResolvers.begin(), config::kStateResolvers.end());
  world.StateAddresses.assign(config::kStatePingTargets.begin(), config::kStatePingTargets.end());
  // A resolver may also be a ping target. Skipping those already listed keeps the plan from giving
  // the same address twice.
  for (const std::string& resolver : world.StateResolvers) {
    if (!config::IsOneOf(config::kStatePingTargets, resolver)) world.StateAddresses.push_back(resolver);
  }
  world.PublicResolvers.assign(config::kPublicResolvers.begin(), config::kPublicResolvers.end());
  world.PublicAddresses = {installation.PublicEdgeAddress};
  world.PublicAddresses.insert(world.PublicAddresses.end(), world.PublicResolvers.begin(), world.PublicResolvers.end());
  world.StatusPath = PathOf(installation.StatusPageURL);
  world.LoginPagePath = PathOf(installation.QuickCheckEndpoints[8].URL);
  world.OoklaTestServers = kOoklaTestHosts;
  return {std::move(world), {}};
}

std::string FormatPlan(const World& world, const Scenario& scenario) {
  // Divergence counts as up: addresses and resolvers stay in place, and only the drop-icmp line
  // near the end sets it apart.
  const bool stateUp = scenario.State != StateNetwork::Unreachable;
  const bool internetUp = scenario.PublicNet == Internet::Reachable;
  // A resolver that is down keeps its address (it still answers pings) but serves no DNS.
  const std::size_t stateResolversDown = scenario.StateDNS == StateResolvers::Down      ? world.StateResolvers.size()
                                         : scenario.StateDNS == StateResolvers::OneDown ? 1
                                                                                        : 0;
  std::string plan;
  auto line = [&plan](const std::string& text) { plan += text + "\n"; };

  if (stateUp) {
    for (const auto& a : world.StateAddresses) line("address " + a);
  }
  if (internetUp) {
    for (const auto& a : world.PublicAddresses) line("address " + a);
  }
  for (const Host& host : world.Hosts) {
    // Written even for a host that is gone, so its name can still resolve and the failure shows
    // when connecting.
    line(fmt::format("host {} {}", host.Address, host.Name));
    const bool gone = (host.Internal && !stateUp) ||
                      (host.Kind == Role::StatusPage && scenario.StatusPage == StatusPageState::Unreachable);
    if (!gone) line("address " + host.Address);
  }
  // With slow resolvers the DNS server must stay off their addresses, because the world server
  // answers there itself.
  if (!SlowResolvers(world, scenario).empty()) {
    line(fmt::format("resolver {}", kRelayedResolver));  // the slow resolvers' relays ask it
  } else if (stateUp) {
    // Skips the resolvers that are down. With three, OneDown starts at index 1 and lists two,
    // while Down starts at 3 and lists none.
    for (std::size_t i = stateResolversDown; i < world.StateResolvers.size(); ++i) {
      line("resolver " + world.StateResolvers[i]);
    }
  }
  if (internetUp) {
    for (const auto& a : world.PublicResolvers) line("resolver " + a);
  }
  if (scenario.MachineDNS == MachineResolvers::Silent) {
    // No address line goes with it, so queries sent to this resolver just time out.
    line(fmt::format("blackhole {}", kLocalResolver));
    line(fmt::format("client-resolver {}", kLocalResolver));
  } else if (scenario.MachineDNS == MachineResolvers::Misdirecting) {
    line(fmt::format("address {}", kLocalResolver));
    line(fmt::format("local-resolver {}", kLocalResolver));
    for (const Host& host : world.Hosts) {
      // Only the company's names get the false address; an outside name keeps its real one and
      // still works.
      line(fmt::format("local-host {} {}", host.Company ? kMisdirectedAddress : host.Address, host.Name));
    }
    // Makes connections to the false address time out instead of being refused.
    line(fmt::format("blackhole {}", kMisdirectedAddress));
    line(fmt::format("client-resolver {}", kLocalResolver));
  } else {
    // Off the state network a user's machine asks public resolvers.
    for (const auto& a : stateUp ? world.StateResolvers : world.PublicResolvers) line("client-resolver " + a);
  }
  if (scenario.State == StateNetwork::Divergence) line("drop-icmp 10.0.0.0/8");
  if (scenario.Services == ServiceHealth::Refusing) {
    for (const Host& host : world.Hosts) {
      // The company's speed-test server and status page keep accepting connections, so only the
      // services and the central server appear broken.
      if (host.Company && (host.Kind == Role::WebService || host.Kind == Role::Central)) {
        line("refuse-tcp " + host.Address);
      }
    }
  }
  if (scenario.TLS == Certificates::Intercepted) line("certificate untrusted");
  return plan;
}

std::vector<std::string> SlowResolvers(const World& world, const Scenario& scenario) {
  // When the state network is unreachable its addresses are not in the plan, so there would be
  // nothing for the relays to listen on.
  if (scenario.StateDNS != StateResolvers::Slow || scenario.State == StateNetwork::Unreachable) return {};
  return world.StateResolvers;
}

}  // namespace quorvane::world
