/*
 * Measures network health in fixed stages and gathers the results in one record. The two tools are
 * probed first, and a probe error ends the run there; after that a short ping pre-test decides
 * whether the state network's targets and servers take part at all. Local facts are then read one
 * by one, the main pings and lookups run in parallel threads, and traceroutes come last. Failures
 * after the probes do not stop the run: they are joined into one error returned beside the filled
 * record. Outside work goes through the functions in Pieces, which the parallel stages call from
 * several threads at once.
 */
#include "nethealth/run.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <thread>

#include "common/log.hpp"
#include "config/state_network.hpp"
#include "nethealth/tool_state.hpp"
#include "platform/exec/exec.hpp"

namespace quorvane::nethealth {
namespace {

constexpr std::int64_t kDefaultPingCount = 100;
constexpr std::int64_t kDefaultPreTestPingCount = 5;

// Zero and negative counts both take the fallback: a configured 0 becomes 100 for the main pings,
// while 7 stays 7.
std::int64_t countOrDefault(std::int64_t count, std::int64_t fallback) { return count < 1 ? fallback : count; }

// Turns "ping -c <count> -i 0.4" into "ping -c 100 -i 0.4". The search goes on behind the inserted
// text, so a replacement that contains the searched text is not replaced again. The searched text
// must not be empty: it would match at every position and the loop would not end.
std::string replaceAll(std::string text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// What a failed ping leaves in the record: every packet counted as lost.
report::PingResult lostPing(const std::string& target, std::int64_t count) {
  report::PingResult result;
  result.Target = target;
  result.PacketsSent = count;
  result.PacketLossPercent = 100;
  return result;
}

struct Lookup {
  std::string Domain;
  std::string Server;
};

// Every lookup of the run, in the order the tasks start. Internal servers are asked only when
// the state network answered; a system resolver is asked unless the catalogue already covers it.
std::vector<Lookup> plannedLookups(const config::NetworkCatalogue& catalogue,
                                   const std::vector<std::string>& systemServers, bool reachable) {
  std::vector<Lookup> lookups;
  for (const auto& domain : catalogue.PublicDomains) {
    for (const auto& server : catalogue.PublicDNSServers) lookups.push_back({domain, server});
  }
  // Internal servers and uncovered system resolvers are asked for public and internal names alike,
  // unlike the public servers above, which get the public names only.
  std::vector<std::string> allDomains = catalogue.PublicDomains;
  allDomains.insert(allDomains.end(), catalogue.InternalDomains.begin(), catalogue.InternalDomains.end());
  if (reachable) {
    for (const auto& domain : allDomains) {
      for (const auto& server : catalogue.InternalDNSServers) lookups.push_back({domain, server});
    }
  }
  for (const auto& server : systemServers) {
    // An internal server counts as covered only if it was planned above. When the state network is
    // silent, a system resolver that is also in the internal list is therefore still asked. A
    // resolver in the public list is skipped in either case, so it gets no internal names.
    const bool covered =
        contains(catalogue.PublicDNSServers, server) || (reachable && contains(catalogue.InternalDNSServers, server));
    if (covered) continue;
    for (const auto& domain : allDomains) lookups.push_back({domain, server});
  }
  return lookups;
}

// The pings and lookups of one run, all running at once. Their tasks append to the record and
// to the list of ping errors under one mutex; nothing else in the record changes meanwhile.
class ConcurrentPhase {
 public:
  // The health record, the pieces and the ping state are held by reference and must outlive this
  // object. TargetPings and DNSQueries must already hold a list, because the tasks dereference
  // them without a check.
  ConcurrentPhase(report::NetworkHealth& health, const Pieces& pieces, const ToolState& ping, std::int64_t pingCount,
                  bool reachable)
      : health_(health), pieces_(pieces), ping_(ping), pingCount_(pingCount), reachable_(reachable) {}

  void startPing(const std::string& target) {
    // The target is copied into the task, which may still be running after the caller's string is
    // gone.
    tasks_.emplace_back([this, target] { ping(target); });
  }

  void startLookup(const Lookup& lookup) {
    tasks_.emplace_back([this, lookup] {
      // The lookup runs before the lock is taken, so slow servers do not hold each other up.
      // Records therefore land in the order the lookups finish, not the order they were planned. A
      // failed lookup is part of its record and adds nothing to the joined error.
      report::DNSQueryResult result = pieces_.RunDNSQueryTest(lookup.Domain, lookup.Server);
      std::lock_guard lock(mutex_);
      health_.DNSQueries->push_back(std::move(result));
    });
  }

  // Waits for every task; gives the ping errors in the order they were recorded.
  std::vector<common::Error> wait() {
    // Joining first is what allows the error list to be moved out without the mutex: no task can
    // touch it any more.
    for (auto& task : tasks_) task.join();
    tasks_.clear();
    return std::move(pingErrors_);
  }

 private:
  void ping(const std::string& target) {
    // A target skipped here leaves neither a record nor an error, unlike a failed ping, which
    // leaves both.
    if (!reachable_ && isTenNetworkTarget(target)) return;
    auto [result, err] = pieces_.RunPingTest(ping_, target, pingCount_);
    if (err) {
      common::Logf("nethealth: falha no ping para %s: %s", target, err.Message());
      result = lostPing(target, pingCount_);
    }
    std::lock_guard lock(mutex_);
    if (err) pingErrors_.push_back(err);
    health_.TargetPings->push_back(std::move(result));
  }

  report::NetworkHealth& health_;
  const Pieces& pieces_;
  const ToolState& ping_;
  const std::int64_t pingCount_;
  const bool reachable_;
  // Guards pingErrors_ and the two lists in health_ that the tasks append to.
  std::mutex mutex_;
  std::vector<common::Error> pingErrors_;
  std::vector<std::jthread> tasks_;  // last, so that its threads are joined before the rest goes
};

// Interfaces, resolvers, routes and the gateway, one after the other; failures are logged and joined.
void collectLocalFacts(report::NetworkHealth& health, common::Error& gathered, std::int64_t pingCount,
                       const ToolState& ping, const Pieces& pieces) {
  // Each step below follows the same pattern: on failure the record's field keeps its initial
  // value, and the next step still runs.
  auto [interfaces, interfacesErr] = pieces.GetInterfaces();
  if (interfacesErr) {
    common::Logf("WARN: nethealth falhou ao listar interfaces: %s", interfacesErr.Message());
    gathered = common::AppendError(gathered, interfacesErr);
  } else {
    health.InterfaceInfo = std::move(interfaces);
  }

  auto [servers, serversErr] = pieces.GetDNSServers();
  if (serversErr) {
    common::Logf("WARN: nethealth falhou ao detectar DNS do sistema: %s", serversErr.Message());
    gathered = common::AppendError(gathered, serversErr);
  } else {
    health.SystemDNS.Servers = std::move(servers);
  }

  // A machine without the routing tool is only logged; it adds no error, while a tool that fails
  // does.
  if (!pieces.HasRoutingTool()) {
    common::Logf("INFO (nethealth): Ferramenta de roteamento não disponível. Ignorando.");
  } else if (auto [routes, routesErr] = pieces.GetRoutingTable(); routesErr) {
    common::Logf("nethealth: erro ao obter tabela de roteamento: %s", routesErr.Message());
    gathered = common::AppendError(gathered, routesErr);
  } else {
    health.RoutingTable = std::move(routes);
  }

  auto [gatewayPing, gatewayErr] = runGatewayPingTest(pingCount, ping, pieces);
  // Stored before the error is looked at, because a failed gateway ping still returns a record
  // showing full loss.
  health.GatewayPing = std::move(gatewayPing);
  if (gatewayErr) {
    common::Logf("nethealth: falha no teste de gateway: %s", gatewayErr.Message());
    gathered = common::AppendError(gathered, gatewayErr);
  }
}

// One traceroute after the other; the state network's targets only when it answered.
void traceTargets(report::NetworkHealth& health, common::Error& gathered, const config::NetworkCatalogue& catalogue,
                  const ToolState& traceroute, bool reachable, const Pieces& pieces) {
  if (catalogue.TracerouteTargets.empty()) {
    health.TracerouteMode = "skipped";
    return;
  }
  // Set once the catalogue names a target, even if every one of them is then skipped below.
  health.TracerouteMode = "sequential";
  for (const auto& target : catalogue.TracerouteTargets) {
    if (!reachable && isTenNetworkTarget(target)) continue;
    auto [hops, err] = pieces.RunTraceroute(traceroute, target);
    if (err) {
      common::Logf("nethealth: falha no traceroute para %s: %s", target, err.Message());
      gathered = common::AppendError(gathered, err);
    }
    // Hops are kept even beside an error, since a traceroute stopped at its time limit returns
    // those it had printed. A target without hops gets no entry.
    if (!hops.empty()) (*health.Traceroutes)[target] = std::move(hops);
  }
}

}  // namespace

bool isTenNetworkTarget(std::string_view target) { return config::IsPreTestTarget(target); }

std::vector<std::string> tenNetworkTargets(const std::vector<std::string>& targets) {
  std::vector<std::string> inTenNetwork;
  std::copy_if(targets.begin(), targets.end(), std::back_inserter(inTenNetwork),
               [](const std::string& t) { return isTenNetworkTarget(t); });
  return inTenNetwork;
}

bool checkInternalConnectivity(const std::vector<std::string>& targets, std::int64_t count, const ToolState& ping,
                               const Pieces& pieces) {
  // Tasks only ever set this to true, so their order does not matter, and an empty target list
  // gives false.
  std::atomic<bool> answered = false;
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(targets.size());
    for (const auto& target : targets) {
      // Everything but the target is captured by reference, which holds because the enclosing
      // block joins the threads before those variables go away.
      tasks.emplace_back([&, target] {
        auto [result, err] = pieces.RunPingTest(ping, target, count);
        // One reply is enough: 4 of 5 packets lost is 80 %, which counts as answered.
        if (!err && result.PacketLossPercent < 100) answered = true;
      });
    }
  }  // every task has ended here
  return answered;
}

common::Result<report::PingResult> runGatewayPingTest(std::int64_t count, const ToolState& ping, const Pieces& pieces) {
  auto [gateway, err] = pieces.DefaultGateway();
  // With no gateway address there is nothing to ping, so the result stays empty instead of
  // counting lost packets.
  if (err) return {report::PingResult{}, common::Wrap(err, "falha ao descobrir o gateway padrão")};
  common::Result<report::PingResult> outcome = pieces.RunPingTest(ping, gateway, count);
  // A gateway whose ping failed, or whose output could not be read, did not answer: like a
  // target's, its record counts every packet as lost, never the 0 % of an empty result.
  if (outcome.Err) outcome.Value = lostPing(gateway, count);
  return outcome;
}

bool hasRoutingTool() { return platform::exec::LookPath("ip").has_value(); }

common::Result<report::NetworkHealth> runNetworkHealth(const config::NetworkCatalogue& catalogue,
                                                       const Pieces& pieces) {
  common::Result<report::NetworkHealth> out;
  report::NetworkHealth& health = out.Value;
  // The lists exist before any early return, so a run stopped by a probe error has empty lists,
  // not absent ones. Later stages dereference them directly.
  health.TargetPings.emplace();
  health.DNSQueries.emplace();
  health.Traceroutes.emplace();
  const std::int64_t pingCount = countOrDefault(catalogue.PingCount, kDefaultPingCount);
  const std::int64_t preTestCount = countOrDefault(catalogue.PreTestPingCount, kDefaultPreTestPingCount);

  // Without the tools' options nothing can be measured.
  const ToolState traceroute = pieces.ProbeTraceroute();
  if (traceroute.ProbeError) {
    out.Err = common::Wrap(traceroute.ProbeError, "falha na sondagem de flags do traceroute");
    return out;
  }
  const ToolState ping = pieces.ProbePing();
  if (ping.ProbeError) {
    out.Err = common::Wrap(ping.ProbeError, "falha na sondagem de flags do ping");
    return out;
  }
  health.TracerouteCmd = traceroute.Display;
  // The shown command carries the main count, not the smaller one of the pre-test.
  health.PingCmd = replaceAll(ping.Display, kDisplayedCountPlaceholder, std::to_string(pingCount));

  // A catalogue without any "10." ping target also ends up as not reachable, and its internal
  // servers are then left out of the planned lookups.
  const bool reachable =
      checkInternalConnectivity(tenNetworkTargets(catalogue.PingTargets), preTestCount, ping, pieces);
  health.EstadualReachable = reachable;
  health.EstadualDivergency = false;
  if (!reachable) {
    common::Logf(
        "INFO (nethealth): Pré-teste de conectividade Rede Estadual falhou (100%% de perda). Ignorando testes para "
        "Rede Estadual.");
  }

  common::Error gathered;
  // Has to come before the lookups are planned, as it fills in the system resolvers they read.
  collectLocalFacts(health, gathered, pingCount, ping, pieces);

  {
    ConcurrentPhase phase(health, pieces, ping, pingCount, reachable);
    for (const auto& target : catalogue.PingTargets) phase.startPing(target);
    // When the resolvers could not be detected the list is empty, and only the catalogue's servers
    // are asked.
    const std::vector<std::string> systemServers = health.SystemDNS.Servers.value_or(std::vector<std::string>{});
    for (const auto& lookup : plannedLookups(catalogue, systemServers, reachable)) phase.startLookup(lookup);
    for (const auto& err : phase.wait()) gathered = common::AppendError(gathered, err);
  }

  // By now every ping and lookup has ended, so the record is again written by this thread alone.
  traceTargets(health, gathered, catalogue, traceroute, reachable, pieces);

  out.Err = gathered;
  return out;
}

}  // namespace quorvane::nethealth
