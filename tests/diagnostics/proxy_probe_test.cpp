#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/runner.hpp"
#include "platform/json/json.hpp"
#include "report/json_fields.hpp"
#include "support/forward_proxy.hpp"
#include "support/http_server.hpp"
#include "support/tls_server.hpp"

namespace quorvane::diagnostics {
namespace {

using namespace std::chrono_literals;

enum class ProxyState { Unset, Working, Refusing };

struct ProbeRun {
  report::FullReport Report;
  std::string JSON;
  std::string Log;
};

// The real quick check, speed-test driver and probe; the status page is left out.
ProbeRun runWith(const SuiteConfig& config, const std::vector<std::int64_t>& selection) {
  Collectors collectors = DefaultCollectors(config);
  collectors.CaptureStatus = [](std::string_view stepID) {
    report::Snapshot snapshot;
    snapshot.StepID = std::string(stepID);
    return snapshot;
  };
  common::Channel<Progress> progress(0);
  std::jthread display([&] {
    while (progress.Receive()) {
    }
  });
  ProbeRun run;
  ::testing::internal::CaptureStderr();
  run.Report = runSuite(selection, progress, config, collectors).Report;
  run.Log = ::testing::internal::GetCapturedStderr();
  const auto encoded = report::json::Encode(run.Report, report::json::Form::Compact);
  EXPECT_FALSE(encoded.Err) << encoded.Err.Message();
  run.JSON = encoded.Value;
  return run;
}

// When nothing answers directly, one GET through the environment's proxy shows whether the
// proxy is the way out; the proxy's credentials stay out of the report and the log.
TEST(ProxyProbe, OneRequestThroughTheProxyWhenNothingAnswersDirectly) {
  const testing::TLSAnsweringServer service("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  const std::string refused = "https://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort()) + "/";
  const std::string sanity = "https://dominio-inexistente.quorvane.invalid";

  const struct {
    std::string name;
    std::vector<std::int64_t> selection;
    std::string serviceURL;  // the quick check's and the speed test's server alike
    ProxyState proxy;
    std::optional<int> wantProbeStatus;  // nullopt: no probe
    std::string wantLog;
  } cases[] = {
      {"direct refused, the proxy reaches the service",
       {3},
       refused,
       ProxyState::Working,
       200,
       "INFO (diagnostics): Sondagem pelo proxy do ambiente (127.0.0.1:"},
      {"direct refused, the proxy refuses too",
       {3},
       refused,
       ProxyState::Refusing,
       0,
       "WARN (diagnostics): Sondagem pelo proxy do ambiente (127.0.0.1:"},
      {"the speed test's server out of reach",
       {4},
       refused,
       ProxyState::Working,
       200,
       "INFO (diagnostics): Sondagem pelo proxy do ambiente (127.0.0.1:"},
      {"one probe for both steps",
       {3, 4},
       refused,
       ProxyState::Working,
       200,
       "INFO (diagnostics): Sondagem pelo proxy do ambiente (127.0.0.1:"},
      {"the service answers directly", {3}, service.URL() + "/", ProxyState::Working, std::nullopt, ""},
      {"no proxy variable", {3}, refused, ProxyState::Unset, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reaches the service whatever the request names, as a company's proxy reaches the internet.
    testing::ForwardProxy proxy(std::stoi(service.URL().substr(service.URL().rfind(':') + 1)));
    const int proxyPort = c.proxy == ProxyState::Refusing ? testing::UnusedLoopbackPort() : proxy.Port();
    SuiteConfig config;
    config.Endpoints = {{sanity, true}, {c.serviceURL, false}};
    config.PublicURL = c.serviceURL;
    if (c.proxy != ProxyState::Unset) {
      config.Proxy = {.Variables = {"https_proxy", "no_proxy"},
                      .URL = "http://user:secret@127.0.0.1:" + std::to_string(proxyPort)};
    }

    const ProbeRun run = runWith(config, c.selection);

    EXPECT_EQ(run.Report.Proxy.has_value(), c.proxy != ProxyState::Unset);
    EXPECT_EQ(run.JSON.find(R"("proxy":)") != std::string::npos, c.proxy != ProxyState::Unset) << run.JSON;
    EXPECT_EQ(proxy.RequestLines().size(), c.proxy == ProxyState::Working && c.wantProbeStatus ? 1u : 0u);
    if (c.proxy != ProxyState::Unset) {
      ASSERT_TRUE(run.Report.Proxy);
      const report::ProxySettings& recorded = *run.Report.Proxy;
      EXPECT_EQ(recorded.Variables, (std::vector<std::string>{"https_proxy", "no_proxy"}));
      EXPECT_EQ(recorded.Host, "127.0.0.1");
      EXPECT_EQ(recorded.Port, proxyPort);
      ASSERT_EQ(recorded.Probe.has_value(), c.wantProbeStatus.has_value());
    }
    if (c.wantProbeStatus) {
      const report::ProxyProbe& probe = *run.Report.Proxy->Probe;
      EXPECT_EQ(probe.URL, c.serviceURL);
      EXPECT_EQ(probe.StatusCode, *c.wantProbeStatus);
      EXPECT_GT(probe.TotalTime, 0ns);
      if (*c.wantProbeStatus == 0) {
        EXPECT_TRUE(probe.Error.starts_with("requisição pelo proxy do ambiente: Get \"" + c.serviceURL + "\": "))
            << probe.Error;
      } else {
        EXPECT_EQ(probe.Error, "");
      }
      EXPECT_NE(run.Log.find(c.wantLog + std::to_string(proxyPort) + ")"), std::string::npos) << run.Log;
    } else {
      EXPECT_EQ(run.Log.find("Sondagem"), std::string::npos) << run.Log;
    }
    for (const std::string& text : {run.JSON, run.Log}) {
      EXPECT_EQ(text.find("secret"), std::string::npos) << text;
      EXPECT_EQ(text.find("user:"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace quorvane::diagnostics
