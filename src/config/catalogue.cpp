/*
 * Builds the built-in settings that Load copies into its result: fixed lists and numbers, joined
 * with addresses and domains from the installation. Each function returns a fresh value and keeps
 * no state. Load logs a failed parse of the installation and still calls them with what it got.
 */
#include "config/catalogue.hpp"

#include "config/state_network.hpp"

namespace quorvane::config {

namespace {

constexpr const char* kAliveBody = "{\"status\":\"alive\"}";
constexpr const char* kPasswordRecoveryText = "Esqueci a senha";
constexpr const char* kActuatorHealthyBody = "{\"status\":\"UP\",\"groups\":[\"liveness\",\"readiness\"]}";

}  // namespace

NetworkCatalogue networkCatalogue(const Installation& installation) {
  const std::string& edge = installation.PublicEdgeAddress;
  // The first public resolver doubles as the internet target, so reordering that list changes what
  // is pinged and traced.
  const std::string internetTarget(kPublicResolvers.front());
  NetworkCatalogue net;
  net.PingTargets.assign(kStatePingTargets.begin(), kStatePingTargets.end());
  // Appended after the state network's targets, so both lists run from those to the public edge
  // and then the internet.
  net.PingTargets.insert(net.PingTargets.end(), {edge, internetTarget});
  net.TracerouteTargets.assign(kStateTracerouteTargets.begin(), kStateTracerouteTargets.end());
  net.TracerouteTargets.insert(net.TracerouteTargets.end(), {edge, internetTarget});
  net.PublicDNSServers.assign(kPublicResolvers.begin(), kPublicResolvers.end());
  net.InternalDNSServers.assign(kStateResolvers.begin(), kStateResolvers.end());
  net.PublicDomains = installation.PublicDomains;
  net.InternalDomains = installation.InternalDomains;
  net.PingCount = 100;
  net.PreTestPingCount = 5;
  return net;
}

DeepCatalogue deepCatalogue(const Installation& installation, const std::string& serverAPIURL) {
  DeepCatalogue deep;
  deep.Endpoints.push_back({serverAPIURL + "/healthz", kAliveBody});
  deep.Endpoints.push_back({installation.DeepInspectionPageURL, kPasswordRecoveryText});
  for (const auto& service : installation.ElectronicProcessServices) {
    deep.Endpoints.push_back(
        {"https://" + service.Host + "/" + service.Service + "/actuator/health", kActuatorHealthyBody});
  }
  deep.HitCount = 30;
  deep.NumWorkers = 6;
  deep.InterHitDelayMs = 1500;
  return deep;
}

std::vector<std::string> vpnPools() {
  return {"10.254.253.0/24", "10.254.250.0/24", "10.254.251.0/24", "10.254.252.0/24",
          "10.254.227.0/24", "10.254.228.0/24", "10.254.0.0/24",   "10.254.2.0/24"};
}

// In each pair the second value is the worse level: higher for times, jitter and loss, but lower
// for Download and Upload. A new pair must keep that direction. The designated names must also
// follow the order in which the structs declare their members, or the code does not compile.
ThresholdTable thresholdTable() {
  return {
      .Internet = {.Latency = {150, 250},
                   .Jitter = {20, 50},
                   .Download = {20, 10},
                   .Upload = {10, 5},
                   .PacketLoss = {1, 2},
                   .TTFB = {800, 1500},
                   .DNSLookup = {300, 500},
                   .TCPConnection = {300, 600},
                   .TLSHandshake = {500, 1000}},
      .EstadualVPN = {.Latency = {250, 400},
                      .Jitter = {40, 80},
                      .Download = {10, 5},
                      .Upload = {5, 2},
                      .PacketLoss = {1, 2},
                      .TTFB = {1200, 2000},
                      .DNSLookup = {500, 800},
                      .TCPConnection = {500, 800},
                      .TLSHandshake = {800, 1500}},
      .Estadual = {.Latency = {20, 50},
                   .Jitter = {10, 20},
                   .Download = {40, 20},
                   .Upload = {20, 10},
                   .PacketLoss = {0.1, 1},
                   .TTFB = {600, 1000},
                   .DNSLookup = {100, 300},
                   .TCPConnection = {50, 100},
                   .TLSHandshake = {200, 500}},
  };
}

}  // namespace quorvane::config
