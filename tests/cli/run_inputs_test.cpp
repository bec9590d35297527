#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/run_inputs.hpp"

namespace quorvane::cli {
namespace {

using std::chrono::seconds;

config::Settings settingsOf(const std::map<std::string, std::string>& environment) {
  return config::Load([&](const std::string& name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  });
}

TEST(RunInputs, TheSuiteReceivesEverySettingItUses) {
  const config::Settings settings = settingsOf({{"QUORVANE_API_KEY", "chave"},
                                                {"STATUS_PAGE_API_URL", "https://status.example/api"},
                                                {"QUORVANE_PUBLIC_URL", "https://publico.example"},
                                                {"QUORVANE_ESTADUAL_URL", "https://estadual.example"},
                                                {"QUORVANE_VELOCIMETRO_PING_DUR", "3"},
                                                {"QUORVANE_VELOCIMETRO_DL_DUR", "4"},
                                                {"QUORVANE_VELOCIMETRO_UL_DUR", "5"},
                                                {"no_proxy", "localhost"},
                                                {"HTTPS_PROXY", "http://user:secret@proxy:3128"}});
  const diagnostics::SuiteConfig suite = makeSuiteConfig(settings, "sessao");
  EXPECT_EQ(suite.SessionID, "sessao");
  EXPECT_EQ(suite.Source.ClientVersion, settings.ClientVersion);
  EXPECT_EQ(suite.APIKey, "chave");
  EXPECT_EQ(suite.StatusPageURL, "https://status.example/api");
  EXPECT_EQ(suite.PublicURL, "https://publico.example");
  EXPECT_EQ(suite.EstadualURL, "https://estadual.example");
  EXPECT_EQ(suite.SpeedTest.PingDuration, seconds(3));
  EXPECT_EQ(suite.SpeedTest.DownloadDuration, seconds(4));
  EXPECT_EQ(suite.SpeedTest.UploadDuration, seconds(5));
  // The pre-test and notice limits keep their production values.
  EXPECT_EQ(suite.SpeedTest.PreTestTimeout, seconds(30));
  EXPECT_EQ(suite.SpeedTest.NoticeTimeout, seconds(10));
  EXPECT_EQ(suite.Proxy.Variables, (std::vector<std::string>{"HTTPS_PROXY", "no_proxy"}));
  EXPECT_EQ(suite.Proxy.URL, "http://user:secret@proxy:3128");

  const config::NetworkCatalogue& net = settings.NetHealthConfig;
  EXPECT_EQ(suite.NetHealth.PingTargets, net.PingTargets);
  EXPECT_EQ(suite.NetHealth.TracerouteTargets, net.TracerouteTargets);
  EXPECT_EQ(suite.NetHealth.PublicDNSServers, net.PublicDNSServers);
  EXPECT_EQ(suite.NetHealth.InternalDNSServers, net.InternalDNSServers);
  EXPECT_EQ(suite.NetHealth.PublicDomains, net.PublicDomains);
  EXPECT_EQ(suite.NetHealth.InternalDomains, net.InternalDomains);
  EXPECT_EQ(suite.NetHealth.PingCount, 100);
  EXPECT_EQ(suite.NetHealth.PreTestPingCount, 5);

  ASSERT_EQ(suite.Endpoints.size(), settings.AppHealthEndpoints.size());
  for (std::size_t i = 0; i < suite.Endpoints.size(); ++i) {
    EXPECT_EQ(suite.Endpoints[i].URL, settings.AppHealthEndpoints[i].URL);
    EXPECT_EQ(suite.Endpoints[i].SanityCheck, settings.AppHealthEndpoints[i].SanityCheck);
  }

  const config::DeepCatalogue& deep = suite.DeepHealth;
  EXPECT_EQ(deep.HitCount, 30);
  EXPECT_EQ(deep.NumWorkers, 6);
  EXPECT_EQ(deep.InterHitDelayMs, 1500);
  ASSERT_EQ(deep.Endpoints.size(), settings.DeepHealth.Endpoints.size());
  for (std::size_t i = 0; i < deep.Endpoints.size(); ++i) {
    EXPECT_EQ(deep.Endpoints[i].URL, settings.DeepHealth.Endpoints[i].URL);
    EXPECT_EQ(deep.Endpoints[i].ExpectedString, settings.DeepHealth.Endpoints[i].ExpectedString);
    // No catalogue entry sets its own limit: each takes the inspection's default.
    EXPECT_EQ(deep.Endpoints[i].Timeout.count(), 0) << deep.Endpoints[i].URL;
  }
}

// The analysis grades against the built-in catalogue: its sanity-check entry is not counted;
// the text report knows the same entry.
TEST(RunInputs, TheAnalysisKnowsTheCataloguesSanityCheck) {
  const config::Settings settings = settingsOf({});
  const analysis::AnalysisSettings analysisSettings = makeAnalysisSettings(settings);
  const auto& endpoints = settings.AppHealthEndpoints;
  const auto sanity = std::find_if(endpoints.begin(), endpoints.end(), [](const auto& e) { return e.SanityCheck; });
  ASSERT_NE(sanity, endpoints.end());
  EXPECT_EQ(analysisSettings.SanityCheckURL, sanity->URL);
  EXPECT_EQ(makePresenterSettings(settings).SanityCheckURL, sanity->URL);
  EXPECT_EQ(analysisSettings.PublicEdgeAddress, settings.PublicEdgeAddress);
  EXPECT_EQ(analysisSettings.VPNPools, settings.VPNPools);

  report::FullReport full;
  full.PublicVelocimetroResult.Error = report::kSkippedByUser;
  full.EstadualVelocimetroResult.Error = report::kSkippedByUser;
  full.PublicSpeedtestResult.Error = report::kSkippedByUser;
  report::EndpointResult failing;
  failing.URL = sanity->URL;
  failing.Status = "DOWN";
  failing.Error = "lookup falhou";
  report::EndpointResult healthy;
  healthy.URL = "https://servico.example";
  healthy.Status = "200 OK";
  full.AppHealth = {{failing, healthy}};
  EXPECT_EQ(analysis::Analyze(analysisSettings, {}, full).Analysis.OverallStatus, report::kGood);

  full.AppHealth->front().URL += "/";
  EXPECT_EQ(analysis::Analyze(analysisSettings, {}, full).Analysis.OverallStatus, report::kBad);
}

}  // namespace
}  // namespace quorvane::cli
