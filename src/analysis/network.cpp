/*
 * Grades the network step: gateway, pings, resolvers, VPN and divergence. analyzeNetHealth runs in
 * a fixed order, because the pings decide whether the state network is reachable, and the DNS
 * labels depend on that answer. The divergence label is written last, over the connectivity label
 * the earlier steps have read. Pings and queries are sorted into parties by address, and each
 * party gets one label.
 */
#include <span>

#include "analysis/internal.hpp"
#include "analysis/labels.hpp"
#include "analysis/vpn.hpp"
#include "common/time.hpp"
#include "config/state_network.hpp"

namespace quorvane::analysis {

namespace {

constexpr double kFullLoss = 100;
constexpr double kPingWarnLoss = 2;
constexpr double kPingBadMs = 400;
constexpr double kPingWarnMs = 200;

// The default gateway is one hop away: any loss or a few milliseconds already matter.
constexpr double kGatewayBadMs = 20;
constexpr double kGatewayWarnMs = 5;

// Compared with >, so a lookup of exactly 200 ms is not yet slow.
constexpr auto kSlowLookup = std::chrono::milliseconds(200);

template <typename T>
std::span<const T> items(const std::optional<std::vector<T>>& list) {
  // The span only points into the optional's vector, which must outlive it. A missing list becomes
  // an empty span, so loops over it simply do not run.
  return list ? std::span<const T>(*list) : std::span<const T>();
}

bool isInternetTarget(std::string_view target, std::string_view publicEdge) {
  // The emptiness test keeps a ping without a target from matching an edge address that is not
  // configured.
  return config::IsOneOf(config::kPublicResolvers, target) || (!publicEdge.empty() && target == publicEdge);
}

StatusIndicator gradeGateway(const report::PingResult& gateway) {
  if (gateway.Target.empty()) return StatusIndicator(kInfo);
  // Loss is tested before latency: 1 percent loss at 1 ms is bad, while without loss 4 ms is good,
  // 5 ms a warning and 20 ms bad.
  if (gateway.PacketLossPercent > 0) return StatusIndicator(kBad);
  return getStatus(common::WholeMilliseconds(gateway.AvgLatency), kGatewayWarnMs, kGatewayBadMs);
}

enum class ServerClass { Estadual, Internet, System };

ServerClass classify(std::string_view server) {
  if (config::IsOneOf(config::kStateResolvers, server)) return ServerClass::Estadual;
  if (config::IsOneOf(config::kPublicResolvers, server)) return ServerClass::Internet;
  // Any server in neither list is taken as the machine's own resolver.
  return ServerClass::System;
}

struct QueryCounts {
  int Queries = 0;
  int Failures = 0;
  int Slow = 0;

  StatusIndicator label() const {
    // Must come first: with no queries Failures == Queries also holds, and an unasked resolver
    // would be graded bad. Of three queries, three failures are bad, while one failure or one slow
    // answer is a warning.
    if (Queries == 0) return StatusIndicator(kInfo);
    if (Failures == Queries) return StatusIndicator(kBad);
    if (Failures == 0 && Slow == 0) return StatusIndicator(kGood);
    return StatusIndicator(kWarning);
  }
};

}  // namespace

StatusIndicator gradePing(const report::PingResult& ping) {
  // With every echo lost there is no latency to grade, so loss has to be settled before the
  // average is read.
  if (ping.PacketLossPercent >= kFullLoss) return StatusIndicator(kBad);
  if (ping.PacketLossPercent > kPingWarnLoss) return StatusIndicator(kWarning);
  return getStatus(common::WholeMilliseconds(ping.AvgLatency), kPingWarnMs, kPingBadMs);
}

DNSLabels analyzeDNSQueries(std::span<const report::DNSQueryResult> queries, std::string_view connectivity,
                            std::string_view internalSystemsDomain) {
  // The leading dot limits the match to names below the domain: for "corp.example",
  // "db.corp.example" matches and "mycorp.example" does not.
  const std::string internalSuffix = "." + std::string(internalSystemsDomain);
  QueryCounts estadual, internet, system;
  for (const auto& query : queries) {
    const ServerClass serverClass = classify(query.Server);
    const bool failed = !query.Error.empty();
    // The machine's own resolver cannot know internal names while the state network is out of reach.
    if (serverClass == ServerClass::System && failed && query.Domain.ends_with(internalSuffix) &&
        connectivity != kReachable) {
      // Skipped before any count is raised; if every system query ends here, the label is
      // information and not bad.
      continue;
    }
    QueryCounts& counts = serverClass == ServerClass::Estadual   ? estadual
                          : serverClass == ServerClass::Internet ? internet
                                                                 : system;
    ++counts.Queries;
    if (failed) {
      ++counts.Failures;
    } else if (query.LookupTime > kSlowLookup) {
      ++counts.Slow;
    }
  }
  return {estadual.label(), internet.label(), system.label()};
}

void analyzeNetHealth(const report::NetworkHealth& net, const report::PublicSpeedtestResult& publicSpeedtest,
                      const report::VelocimetroResult& estadual, const report::VelocimetroResult& internet,
                      const AnalysisSettings& settings, report::AnalysisResults& results) {
  results.GatewayPingStatus = gradeGateway(net.GatewayPing);

  StatusIndicator estadualLabel(kGood), internetLabel(kGood);
  bool estadualSeen = false, estadualAnswered = false;
  for (const auto& ping : items(net.TargetPings)) {
    const StatusIndicator grade = gradePing(ping);
    if (config::IsStateNetworkPingTarget(ping.Target)) {
      estadualSeen = true;
      // One target graded better than bad is enough. Bad covers latencies from 400 ms as well as
      // full loss, so such a target does not make the network reachable.
      estadualAnswered = estadualAnswered || grade != kBad;
      estadualLabel = getWorseStatus(estadualLabel, grade);
    } else if (isInternetTarget(ping.Target, settings.PublicEdgeAddress)) {
      internetLabel = getWorseStatus(internetLabel, grade);
    }
  }
  results.InternetPingStatus = internetLabel;
  if (estadualSeen && estadualAnswered) {
    results.RedeEstadualPingStatus = estadualLabel;
    results.EstadualConnectivityStatus = StatusIndicator(kReachable);
  } else {
    results.RedeEstadualPingStatus = StatusIndicator(kUnreachable);
    results.EstadualConnectivityStatus = StatusIndicator(kUnreachable);
  }

  const DNSLabels dns =
      analyzeDNSQueries(items(net.DNSQueries), results.EstadualConnectivityStatus, settings.InternalSystemsDomain);
  results.InternetDNSStatus = dns.Internet;
  results.SystemDNSStatus = dns.System;
  results.RedeEstadualDNSStatus =
      results.EstadualConnectivityStatus == kUnreachable ? StatusIndicator(kUnreachable) : dns.Estadual;

  // The spans and the traceroute pointer refer into net and own nothing, so this value must not
  // outlive the report.
  const VPNEvidence evidence{
      .Routes = items(net.RoutingTable),
      .Interfaces = items(net.InterfaceInfo),
      .TargetPings = items(net.TargetPings),
      .Traceroutes = net.Traceroutes ? &*net.Traceroutes : nullptr,
      .PublicIP = publicSpeedtest.ClientMetadata.IP,
      .EstadualIP = estadual.Speed.Metadata.DetectedIP,
      .InternetIP = internet.Speed.Metadata.DetectedIP,
  };
  results.VPNAnalysis = analyzeVPN(evidence, settings.PublicIPPools, settings.VPNPools);

  // Has to stay last: analyzeDNSQueries compares the connectivity label with kReachable, and an
  // earlier overwrite would make it skip failed internal names on a reachable network.
  if (net.EstadualDivergency) {
    results.EstadualConnectivityStatus = StatusIndicator(kDivergence);
    results.EstadualDivergencyStatus = StatusIndicator(kDivergence);
  }
}

}  // namespace quorvane::analysis
