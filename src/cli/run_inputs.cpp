/*
 * Builds the parameter structs of the suite, the analysis and the presenter from the settings,
 * mostly by copying fields. The sanity check URL is looked up in the endpoint list by one helper
 * that the analysis and presenter builders share.
 */
#include "cli/run_inputs.hpp"

#include <algorithm>
#include <utility>

#include "report/storage.hpp"

namespace quorvane::cli {
namespace {

// The analysis and the text report must agree on which entry is the sanity check.
std::string catalogueSanityCheckURL(const std::vector<config::QuickCheckEntry>& entries) {
  // The first marked entry wins and later ones are ignored; an empty list, or one with no mark,
  // gives an empty URL.
  const auto sanity = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.SanityCheck; });
  return sanity != entries.end() ? sanity->URL : "";
}

}  // namespace

// The session ID is the one input that does not come from the settings. Designated initializers
// must follow the declaration order of SuiteConfig, so reordering its fields there means
// reordering them here.
diagnostics::SuiteConfig makeSuiteConfig(const config::Settings& settings, std::string sessionID) {
  return diagnostics::SuiteConfig{
      .SessionID = std::move(sessionID),
      .Source = report::NewSource("cli", settings.ClientVersion),
      .APIKey = settings.APIKey,
      .StatusPageURL = settings.StatusPageAPIURL,
      .PublicURL = settings.PublicURL,
      .EstadualURL = settings.EstadualURL,
      .SpeedTest = {.PingDuration = settings.VelocimetroPingDuration,
                    .DownloadDuration = settings.VelocimetroDownloadDuration,
                    .UploadDuration = settings.VelocimetroUploadDuration},
      .Endpoints = settings.AppHealthEndpoints,
      .NetHealth = settings.NetHealthConfig,
      .DeepHealth = settings.DeepHealth,
      .Proxy = {.Variables = settings.Proxy.Variables, .URL = settings.Proxy.HTTPSProxy},
  };
}

analysis::AnalysisSettings makeAnalysisSettings(const config::Settings& settings) {
  return analysis::AnalysisSettings{
      .Thresholds = settings.Thresholds,
      .PublicIPPools = settings.PublicIPPools,
      .VPNPools = settings.VPNPools,
      .PublicEdgeAddress = settings.PublicEdgeAddress,
      .InternalSystemsDomain = settings.InternalSystemsDomain,
      .SanityCheckURL = catalogueSanityCheckURL(settings.AppHealthEndpoints),
      .CompanyDomains = settings.CompanyDomains,
  };
}

// Pass the same settings as to makeAnalysisSettings, or the two could name different entries.
presenter::PresenterSettings makePresenterSettings(const config::Settings& settings) {
  return presenter::PresenterSettings{.SanityCheckURL = catalogueSanityCheckURL(settings.AppHealthEndpoints)};
}

}  // namespace quorvane::cli
