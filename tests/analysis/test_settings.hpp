#pragma once

#include <optional>
#include <string>

#include "analysis/internal.hpp"
#include "config/config.hpp"

namespace quorvane::analysis {

inline constexpr const char* kStateBlock = "198.18.0.0/18";
inline constexpr const char* kEdgeAddress = "198.18.0.10";
inline constexpr const char* kInternalDomain = "sistemas.intra.estado.example";
inline constexpr const char* kSanityURL = "https://dominio-inexistente.quorvane.example";

// The built-in thresholds and VPN pools with installation values fixed here, so that
// the cases do not depend on the installation file the client was built with.
inline AnalysisSettings testSettings() {
  const config::Settings defaults = config::Load([](const std::string&) { return std::optional<std::string>(); });
  AnalysisSettings settings;
  settings.Thresholds = defaults.Thresholds;
  settings.VPNPools = defaults.VPNPools;
  settings.PublicIPPools = {kStateBlock};
  settings.PublicEdgeAddress = kEdgeAddress;
  settings.InternalSystemsDomain = kInternalDomain;
  settings.SanityCheckURL = kSanityURL;
  return settings;
}

}  // namespace quorvane::analysis
