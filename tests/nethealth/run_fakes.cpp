/*
 * Answers a network run from preset values and keeps a record of each request, so a test can
 * compare what was asked with what came out. pieces() hands out callbacks that hold a pointer to
 * the fake, so the fake has to outlive them; runLogged passes them to runNetworkHealth while
 * stderr is captured. The callbacks write their records under one mutex, but the scripted fields
 * and the query helpers are read without it. Set the fields before a run, then, and read the
 * records after it has returned.
 */
#include "nethealth/run_fakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "support/log_lines.hpp"

namespace quorvane::nethealth::testing {

// The caller builds the Call, both timestamps included, before the lock is taken, so the mutex
// covers the append alone and scripted delays in different threads can overlap. For pings and
// lookups the list order is therefore about the order of completion, not of start.
void FakeNetwork::record(std::vector<Call>& calls, Call call) {
  std::lock_guard lock(mutex_);
  calls.push_back(std::move(call));
}

void FakeNetwork::step(const std::string& name) {
  std::lock_guard lock(mutex_);
  Steps.push_back(name);
}

// Built afresh from the current fields on each call. Changing PingDisplay between the probe and a
// ping makes the two states differ, and the ping then fails with kUnprobedTool.
ToolState FakeNetwork::pingTool() const { return {"ping", {"-c", "%d"}, PingDisplay, PingProbeError}; }

ToolState FakeNetwork::tracerouteTool() const {
  return {"traceroute", {"-n"}, TracerouteDisplay, TracerouteProbeError};
}

namespace {

const common::Error kUnprobedTool("a ferramenta não veio da sondagem desta execução");

// The probe error is left out of the comparison: a state that differs only there still counts as
// the probed one. A ping state handed to a traceroute is caught by Command already.
bool sameTool(const ToolState& a, const ToolState& b) {
  return a.Command == b.Command && a.Template == b.Template && a.Display == b.Display;
}

}  // namespace

Pieces FakeNetwork::pieces() {
  // Designated initialisers must follow the declaration order of the members of Pieces, so a new
  // piece goes in at its matching place.
  return Pieces{
      .ProbeTraceroute =
          [this] {
            step("probeTraceroute");
            return tracerouteTool();
          },
      .ProbePing =
          [this] {
            step("probePing");
            return pingTool();
          },
      .RunPingTest =
          [this](const ToolState& ping, const std::string& target, std::int64_t count) {
            // Taken before the sleep, while the end time is taken after it, so the recorded
            // interval spans the scripted delay and tests can prove that two phases did not
            // overlap.
            const Clock::time_point start = Clock::now();
            auto delay = PingDelays.contains(target) ? PingDelays.at(target) : PingDelay;
            std::this_thread::sleep_for(delay);
            common::Result<report::PingResult> out;
            out.Value.Target = target;
            out.Value.PacketsSent = count;
            // Checked before any script, so a wrong tool state fails even for a target that would
            // have answered, and the result does not carry the target.
            if (!sameTool(ping, pingTool())) {
              out = {report::PingResult{}, kUnprobedTool};
            } else if (auto failure = FailingTargets.find(target); failure != FailingTargets.end()) {
              // Drops the PacketsSent set above. Whoever wants sent and loss figures for a failed
              // ping has to fill them in. A target that is in both FailingTargets and
              // SilentTargets fails.
              out.Value = report::PingResult{};
              out.Value.Target = target;  // what a parse failure leaves
              out.Err = failure->second;
            } else if (SilentTargets.contains(target)) {
              out.Value.PacketLossPercent = 100;
            } else {
              out.Value.PacketsRecv = count;
              out.Value.AvgLatency = std::chrono::milliseconds(2);
            }
            // Reached on every branch, so failed and silent pings are counted too.
            record(Pings, {target, count, start, Clock::now()});
            return out;
          },
      .RunTraceroute =
          [this](const ToolState& traceroute, const std::string& target) {
            record(Traceroutes, {target, 0, Clock::now(), Clock::now()});
            if (!sameTool(traceroute, tracerouteTool())) {
              return common::Result<std::vector<report::TraceHop>>{{}, kUnprobedTool};
            }
            // An entry wins even when it is blank: Traces[t] = {} yields no hops and no error,
            // whereas a target without an entry gets one answered hop at 500 µs.
            if (auto it = Traces.find(target); it != Traces.end()) return it->second;
            return common::Result<std::vector<report::TraceHop>>{
                {report::TraceHop{1, target, std::chrono::microseconds(500), true}}, {}};
          },
      .GetInterfaces =
          [this] {
            step("getInterfaces");
            return Interfaces;
          },
      .GetDNSServers =
          [this] {
            step("getDNSServers");
            return SystemDNS;
          },
      .HasRoutingTool =
          [this] {
            step("hasRoutingTool");
            return RoutingToolPresent;
          },
      .GetRoutingTable =
          [this] {
            step("getRoutingTable");
            return Routes;
          },
      .DefaultGateway =
          [this] {
            step("defaultGateway");
            return Gateway;
          },
      .RunDNSQueryTest =
          [this](const std::string& domain, const std::string& server) {
            const Clock::time_point start = Clock::now();
            std::this_thread::sleep_for(LookupDelay);
            report::DNSQueryResult result;
            result.Domain = domain;
            result.Server = server;
            // Reports the scripted delay rather than the measured time, so the value is the same
            // on a slow machine.
            result.LookupTime = LookupDelay;
            result.Addresses = std::vector<std::string>{"192.0.2.7"};
            record(Lookups, {domain + "@" + server, 0, start, Clock::now()});
            return result;
          },
  };
}

// Tells the phases of a run apart by their packet count, which works only if the pre-test and main
// counts differ. A target pinged twice with the same count is listed twice.
std::vector<std::string> FakeNetwork::pingedWith(std::int64_t count) const {
  std::vector<std::string> targets;
  for (const auto& ping : Pings) {
    if (ping.Count == count) targets.push_back(ping.Target);
  }
  std::sort(targets.begin(), targets.end());
  return targets;
}

std::vector<std::string> FakeNetwork::traced() const {
  std::vector<std::string> targets;
  for (const auto& trace : Traceroutes) targets.push_back(trace.Target);
  return targets;
}

std::vector<std::string> FakeNetwork::lookedUp() const {
  std::vector<std::string> asked;
  for (const auto& lookup : Lookups) asked.push_back(lookup.Target);
  std::sort(asked.begin(), asked.end());
  return asked;
}

LoggedRun runLogged(const config::NetworkCatalogue& config, FakeNetwork& network) {
  ::testing::internal::CaptureStderr();
  // The run has returned before the capture is read on the next line, so Log holds what was
  // written to stderr during the whole run.
  LoggedRun run{runNetworkHealth(config, network.pieces()), {}};
  run.Log = quorvane::testing::LogTexts(::testing::internal::GetCapturedStderr());
  return run;
}

std::vector<std::string> targetsOf(const std::vector<report::PingResult>& pings) {
  std::vector<std::string> targets;
  for (const auto& ping : pings) targets.push_back(ping.Target);
  std::sort(targets.begin(), targets.end());
  return targets;
}

std::string describe(const report::PingResult& ping) {
  std::ostringstream text;
  // Durations are printed as bare counts in their own unit. Two results with equal text agree in
  // all the printed fields, and a mismatch shows both in the test output.
  text << ping.Target << " " << ping.PacketsSent << "/" << ping.PacketsRecv << " " << ping.PacketLossPercent << "% "
       << ping.MinLatency.count() << "/" << ping.AvgLatency.count() << "/" << ping.MaxLatency.count() << "/"
       << ping.Jitter.count();
  return text.str();
}

// Follows the iteration order of the map, which says nothing about the order in which the
// traceroutes ran; traced() gives that.
std::vector<std::string> keysOf(const report::TraceMap& traces) {
  std::vector<std::string> keys;
  for (const auto& [target, hops] : traces) keys.push_back(target);
  return keys;
}

}  // namespace quorvane::nethealth::testing
