#pragma once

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
