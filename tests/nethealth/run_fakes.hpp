#pragma once

// A scripted network for the network run: every piece answers from the fields below and
// remembers, with timestamps, what it was asked. Pieces may be called from many threads.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nethealth/run.hpp"

namespace quorvane::nethealth::testing {

// What the run logs when no state-network target answered the pre-test.
inline const std::string kUnreachableLine =
    "INFO (nethealth): Pré-teste de conectividade Rede Estadual falhou (100% de perda). Ignorando testes para Rede "
    "Estadual.";

using Clock = std::chrono::steady_clock;

struct FakeNetwork {
  // ---- how the pieces answer ----
  common::Error TracerouteProbeError;
  common::Error PingProbeError;
  std::string PingDisplay = "ping -c <count> -i 0.4";
  std::string TracerouteDisplay = "traceroute -w 1 -q 3 -n -m 20";
  std::set<std::string> SilentTargets;                  // every packet lost, no error
  std::map<std::string, common::Error> FailingTargets;  // the ping fails
  std::chrono::milliseconds PingDelay{0};
  std::map<std::string, std::chrono::milliseconds> PingDelays;  // per target, instead of PingDelay
  std::chrono::milliseconds LookupDelay{0};
  std::map<std::string, common::Result<std::vector<report::TraceHop>>> Traces;  // other targets: one answered hop
  common::Result<std::vector<report::InterfaceInfo>> Interfaces{
      {report::InterfaceInfo{"eth0", "00:1a:2b:3c:4d:5e", std::vector<std::string>{"192.168.0.10/24"}, true}}, {}};
  common::Result<std::vector<std::string>> SystemDNS{{"192.168.0.1"}, {}};
  bool RoutingToolPresent = true;
  common::Result<std::vector<report::RouteEntry>> Routes{{report::RouteEntry{"default", "192.168.0.1", "eth0", 0}}, {}};
  common::Result<std::string> Gateway{"192.168.0.1", {}};

  // ---- what they were asked ----
  struct Call {
    std::string Target;  // ping or traceroute target; "domain@server" for a lookup
    std::int64_t Count = 0;
    Clock::time_point Start;
    Clock::time_point End;
  };
  std::vector<Call> Pings;
  std::vector<Call> Lookups;
  std::vector<Call> Traceroutes;
  std::vector<std::string> Steps;  // every call but pings and lookups, in order

  Pieces pieces();
  // What the probes give: a run that passes anything else to a ping or traceroute sees it fail.
  ToolState pingTool() const;
  ToolState tracerouteTool() const;

  // Targets pinged with count packets, sorted.
  std::vector<std::string> pingedWith(std::int64_t count) const;
  // Traceroute targets in call order.
  std::vector<std::string> traced() const;
  // "domain@server" of every lookup, sorted.
  std::vector<std::string> lookedUp() const;

 private:
  void record(std::vector<Call>& calls, Call call);
  void step(const std::string& name);
  std::mutex mutex_;
};

// The run's outcome and its log lines without their time prefix.
struct LoggedRun {
  common::Result<report::NetworkHealth> Outcome;
  std::vector<std::string> Log;
};
LoggedRun runLogged(const config::NetworkCatalogue& config, FakeNetwork& network);

// Targets of a list of ping results, sorted.
std::vector<std::string> targetsOf(const std::vector<report::PingResult>& pings);
// One ping result as text, for comparisons: "target sent/recv loss% min/avg/max/jitter".
std::string describe(const report::PingResult& ping);
// Keys of the traceroute map.
std::vector<std::string> keysOf(const report::TraceMap& traces);

}  // namespace quorvane::nethealth::testing
