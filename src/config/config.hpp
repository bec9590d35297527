#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::config {

// Steps 2, 3 and 7 take these catalogue types as their input just as the settings hold them.

// What step 2 tests.
struct NetworkCatalogue {
  std::vector<std::string> PingTargets;
  std::vector<std::string> TracerouteTargets;
  std::vector<std::string> PublicDNSServers;
  std::vector<std::string> InternalDNSServers;
  std::vector<std::string> PublicDomains;
  std::vector<std::string> InternalDomains;
  std::int64_t PingCount = 0;
  std::int64_t PreTestPingCount = 0;
};

// One web service of the quick check (step 3).
struct QuickCheckEntry {
  std::string URL;
  // The catalogue's host that must not resolve: a working check reports it down.
  bool SanityCheck = false;
};

// One service of the deep inspection (step 7).
struct DeepCheckEntry {
  std::string URL;
  std::string ExpectedString;           // empty: no body check
  std::chrono::nanoseconds Timeout{0};  // zero: the inspection's own limit per request
};

// The whole deep inspection: its services, and how often and how many at once they are asked.
struct DeepCatalogue {
  std::vector<DeepCheckEntry> Endpoints;
  std::int64_t HitCount = 0;
  std::int64_t NumWorkers = 0;
  std::int64_t InterHitDelayMs = 0;
};

// The limits of one measurement: at or beyond Warn it is "Atenção", at or beyond Bad "Ruim"
// (below them for throughputs, where higher is better).
struct Limits {
  double Warn = 0;
  double Bad = 0;
};

// The limits of every measurement of one speed test against the company's server.
struct SpeedThresholds {
  Limits Latency;        // ms
  Limits Jitter;         // ms
  Limits Download;       // Mbit/s, higher is better
  Limits Upload;         // Mbit/s, higher is better
  Limits PacketLoss;     // %
  Limits TTFB;           // ms
  Limits DNSLookup;      // ms
  Limits TCPConnection;  // ms
  Limits TLSHandshake;   // ms
};

// Which limits grade a speed test, by the path it took.
struct ThresholdTable {
  SpeedThresholds Internet;     // through the internet
  SpeedThresholds EstadualVPN;  // through the state network over a VPN
  SpeedThresholds Estadual;     // through the state network, no VPN
};

// A domain of the company's or the state's own services and the address blocks ("a.b.c.d/n")
// its names may resolve to: an answer outside them is a resolver pointing elsewhere.
struct CompanyDomain {
  std::string Domain;
  std::vector<std::string> AddressBlocks;
};

// The environment's proxy variables, as curl would read them for an https request.
struct ProxyEnvironment {
  // The names of the variables set and non-empty, in this order: http_proxy, https_proxy,
  // all_proxy, HTTP_PROXY, HTTPS_PROXY, ALL_PROXY, no_proxy, NO_PROXY. Empty when none of the
  // six proxy variables is set: no_proxy alone names no proxy.
  std::vector<std::string> Variables;
  // The value of the first of https_proxy, HTTPS_PROXY, all_proxy and ALL_PROXY that is set: the
  // proxy an https request goes through. It may hold a user name and password: never show it.
  std::string HTTPSProxy;
};

// Whether a host name is the domain itself or a name under it.
bool IsUnderDomain(std::string_view host, std::string_view domain);

// The company's domain a host name belongs to, or nullptr for a host outside them.
const CompanyDomain* CompanyDomainOf(const std::vector<CompanyDomain>& domains, std::string_view host);

// Every setting of the client and the built-in catalogue. Filled once at start, read-only after.
struct Settings {
  std::string ServerAPIURL;
  std::string PublicURL;
  std::string EstadualURL;
  std::string StatusPageAPIURL;
  std::string APIKey;
  std::chrono::nanoseconds VelocimetroPingDuration{0};
  std::chrono::nanoseconds VelocimetroDownloadDuration{0};
  std::chrono::nanoseconds VelocimetroUploadDuration{0};

  // Where the update check and download go instead of ServerAPIURL; empty: not set.
  std::string UpdateServerURL;

  NetworkCatalogue NetHealthConfig;
  std::vector<QuickCheckEntry> AppHealthEndpoints;
  DeepCatalogue DeepHealth;
  std::vector<std::string> PublicIPPools;
  std::vector<std::string> VPNPools;
  ThresholdTable Thresholds{};

  // Installation values the analysis compares against, as the catalogue holds them.
  std::string PublicEdgeAddress;      // the state network's public border address
  std::string InternalSystemsDomain;  // the domain of the InternalDomains host
  std::vector<CompanyDomain> CompanyDomains;

  ProxyEnvironment Proxy;

  // Build-time version text ("dev" marks a development build).
  std::string ClientVersion;
};

// Looks up one environment variable: nullopt when it is not present (present and empty is "").
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The real process environment.
EnvLookup ProcessEnvironment();

// The variable's value when present (even empty), else the default.
std::string getEnvOrDefault(const EnvLookup& env, const std::string& name, const std::string& fallback);

// A setting sent in a request header: the variable's value, or "" (as if not set) when it is
// absent or holds a control character, which could end the header line early or start
// another; a refused value is warned about without being shown.
std::string getEnvHeaderValue(const EnvLookup& env, const std::string& name);

// Whole seconds (an optional sign and decimal digits); anything else logs a warning and
// gives the default. An absent variable gives the default silently.
std::chrono::nanoseconds getEnvOrDefaultDuration(const EnvLookup& env, const std::string& name,
                                                 std::chrono::nanoseconds fallback);

// The proxy variables of the environment; their values are never logged.
ProxyEnvironment ReadProxyEnvironment(const EnvLookup& env);

// Builds the settings from an environment and the installation values built into the client.
Settings Load(const EnvLookup& env);

// The process-wide settings, loaded from the real environment on first use. Only the client's
// entry reads them; every module below it receives what it needs as parameters.
const Settings& Get();

}  // namespace quorvane::config
