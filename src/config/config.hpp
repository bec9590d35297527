#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apphealth/apphealth.hpp"
#include "deephealth/deephealth.hpp"
#include "nethealth/nethealth.hpp"

namespace quorvane::config {

// Positions inside one thresholds profile: warn then bad for each metric.
enum ThresholdIndex : std::size_t {
  kLatencyWarn, kLatencyBad,
  kJitterWarn, kJitterBad,
  kDownloadWarn, kDownloadBad,
  kUploadWarn, kUploadBad,
  kPacketLossWarn, kPacketLossBad,
  kTTFBWarn, kTTFBBad,
  kDNSLookupWarn, kDNSLookupBad,
  kTCPConnectionWarn, kTCPConnectionBad,
  kTLSHandshakeWarn, kTLSHandshakeBad,
  kThresholdsPerProfile,
};

// Which profile grades a speed test.
enum ThresholdProfile : std::size_t {
  kProfileInternet,          // through the internet
  kProfileEstadualVPN,       // through the state network over a VPN
  kProfileEstadual,          // through the state network, no VPN
  kThresholdProfiles,
};

using ThresholdProfileValues = std::array<double, kThresholdsPerProfile>;
using ThresholdTable = std::array<ThresholdProfileValues, kThresholdProfiles>;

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

  nethealth::NetworkHealthConfig NetHealthConfig;
  std::vector<apphealth::EndpointConfig> AppHealthEndpoints;
  deephealth::DeepHealthConfig DeepHealth;
  std::vector<std::string> PublicIPPools;
  std::vector<std::string> VPNPools;
  ThresholdTable Thresholds{};

  // Installation values the analysis compares against, as the catalogue holds them.
  std::string PublicEdgeAddress;      // the state network's public border address
  std::string InternalSystemsDomain;  // the domain of the InternalDomains host

  // Build-time version text ("dev" marks a development build).
  std::string ClientVersion;
};

// Looks up one environment variable: nullopt when it is not present (present and empty is "").
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The real process environment.
EnvLookup ProcessEnvironment();

// The variable's value when present (even empty), else the default.
std::string getEnvOrDefault(const EnvLookup& env, const std::string& name, const std::string& fallback);

// Whole seconds (an optional sign and decimal digits); anything else logs a warning and
// gives the default. An absent variable gives the default silently.
std::chrono::nanoseconds getEnvOrDefaultDuration(const EnvLookup& env, const std::string& name,
                                                 std::chrono::nanoseconds fallback);

// Builds the settings from an environment and the installation values built into the client.
Settings Load(const EnvLookup& env);

// The process-wide settings, loaded from the real environment on first use.
const Settings& Get();

}  // namespace quorvane::config
