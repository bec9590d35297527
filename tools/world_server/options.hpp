#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace quorvane::world {

// Endless: the outage's page, then data without end on the same answer.
enum class StatusPageState { Healthy, Degraded, Outage, Down, Unreachable, Endless };
enum class StateNetwork { Reachable, Unreachable, Divergence };
// OneDown: the first of the state network's resolvers stops answering; Down: all of them; Slow:
// every answer of theirs comes SlowDelay late.
enum class StateResolvers { Up, OneDown, Down, Slow };
// Unreachable: the internet's reference addresses (the public edge and resolvers) are gone.
enum class Internet { Reachable, Unreachable };
// Which resolvers the machine itself asks. Misdirecting: one of the user's own network, not the
// state's, that answers every company name with an address where nothing answers. Silent: one
// of the user's own network that never answers.
enum class MachineResolvers { State, Misdirecting, Silent };
// Intercepted: every HTTPS answer carries a certificate from an authority the client does not trust.
enum class Certificates { Trusted, Intercepted };
// Stalled: the headers of a good answer, then a body that never comes. Refusing: the web services'
// and the central server's hosts refuse connections (the sandbox resets them).
enum class ServiceHealth { Ok, Slow, Failing, Stalled, Refusing };
enum class PublicSpeedtest { Ok, Slow, Failing, Empty };

// How the simulated outside world behaves during one run.
struct Scenario {
  StatusPageState StatusPage = StatusPageState::Healthy;
  StateNetwork State = StateNetwork::Reachable;
  StateResolvers StateDNS = StateResolvers::Up;
  Internet PublicNet = Internet::Reachable;
  ServiceHealth Services = ServiceHealth::Ok;  // the catalogue's web services and health endpoints
  PublicSpeedtest Ookla = PublicSpeedtest::Ok;
  MachineResolvers MachineDNS = MachineResolvers::State;
  Certificates TLS = Certificates::Trusted;
  std::string PortalURL;  // when set, every HTTP(S) request is redirected there, as a captive portal does
  std::chrono::milliseconds SlowDelay{3000};
  std::chrono::milliseconds PingDelay{0};  // added before each answer to the speed test's latency probe
  int SpeedtestBusy = 0;                   // 429 answers given to each kind of speed-test request before it is served
  int ReportStatus = 201;                  // the central server's answer to POST /report
  std::string LatestVersion = QV_CLIENT_VERSION;
  std::string MinVersion;
  std::string UpdateFile;  // served under /download/; empty: 404
};

struct Options {
  Scenario World;
  bool PrintPlan = false;  // print the network plan for the sandbox script and exit
  std::string ReportsDir;  // where uploaded reports and the request log go
  std::string CertFile;
  std::string KeyFile;
  std::string ReadyFile;  // created once every listener is bound
};

// Flags are "--name=value" (or "--print-plan").
common::Result<Options> ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace quorvane::world
