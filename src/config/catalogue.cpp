#include "config/catalogue.hpp"

namespace quorvane::config {

namespace {

// The quick-check entry whose page (with its password-recovery link) the deep inspection also hits.
constexpr std::size_t kDigitalGovernmentPageEntry = 8;

constexpr const char* kAliveBody = "{\"status\":\"alive\"}";
constexpr const char* kPasswordRecoveryText = "Esqueci a senha";
constexpr const char* kActuatorHealthyBody = "{\"status\":\"UP\",\"groups\":[\"liveness\",\"readiness\"]}";

}  // namespace

nethealth::NetworkHealthConfig networkCatalogue(const Installation& installation) {
  const std::string& edge = installation.PublicEdgeAddress;
  nethealth::NetworkHealthConfig net;
  net.PingTargets = {"10.1.1.1", "10.1.1.2", "10.1.1.40", "10.1.19.157", edge, "8.8.8.8"};
  net.TracerouteTargets = {"10.1.1.2", "10.1.1.40", "10.1.19.157", edge, "8.8.8.8"};
  net.PublicDNSServers = {"8.8.8.8", "1.1.1.1"};
  net.InternalDNSServers = {"10.1.1.2", "10.1.1.100"};
  net.PublicDomains = installation.PublicDomains;
  net.InternalDomains = installation.InternalDomains;
  net.PingCount = 100;
  net.PreTestPingCount = 5;
  return net;
}

deephealth::DeepHealthConfig deepCatalogue(const Installation& installation, const std::string& serverAPIURL) {
  deephealth::DeepHealthConfig deep;
  deep.Endpoints.push_back({serverAPIURL + "/healthz", kAliveBody, {}});
  if (installation.QuickCheckEndpoints.size() > kDigitalGovernmentPageEntry) {
    deep.Endpoints.push_back(
        {installation.QuickCheckEndpoints[kDigitalGovernmentPageEntry].URL, kPasswordRecoveryText, {}});
  }
  for (const auto& service : installation.ElectronicProcessServices) {
    deep.Endpoints.push_back(
        {"https://" + service.Host + "/" + service.Service + "/actuator/health", kActuatorHealthyBody, {}});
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

ThresholdTable thresholdTable() {
  //        latency     jitter     download   upload     loss       TTFB        DNS        TCP        TLS
  return {{{150, 250, 20, 50, 20, 10, 10, 5, 1, 2, 800, 1500, 300, 500, 300, 600, 500, 1000},
           {250, 400, 40, 80, 10, 5, 5, 2, 1, 2, 1200, 2000, 500, 800, 500, 800, 800, 1500},
           {20, 50, 10, 20, 40, 20, 20, 10, 0.1, 1, 600, 1000, 100, 300, 50, 100, 200, 500}}};
}

}  // namespace quorvane::config
