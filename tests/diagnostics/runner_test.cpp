/*
 * Runs the whole suite against fake collectors and checks what comes out of it: the progress
 * events, the standard error log, the order of collector calls and the final report. Each test
 * sets the fields of a fake world, passes a selection of step numbers to a shared helper and
 * compares the outcome. The helper drains the progress queue on a second thread while the suite
 * runs on the calling one, and joins it before the events are read. An empty selection stands for
 * all eight steps, numbered from 0 to 7.
 */
#include "diagnostics/runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/json/json.hpp"
#include "report/json_fields.hpp"
#include "report/steps.hpp"

namespace quorvane::diagnostics {
namespace {

// Collectors that answer at once and remember what they were asked.
struct FakeWorld {
  bool estadualReachable = false;
  bool estadualServerAnswers = false;
  common::Error publicSpeedtestError;
  bool deepHealthThrows = false;
  // What the list collectors of steps 3 and 7 give back: how many results, and which error.
  std::size_t listResults = 2;
  common::Error appHealthError;
  common::Error deepHealthError;
  std::vector<std::string> velocimetroURLs;
  std::vector<std::string> quickChecked;
  std::vector<std::string> calls;

  // The lambdas capture this, so the world must stay in place and alive for as long as the
  // collectors are used. Those that stand for a step add to calls, which gives the tests the order
  // of execution.
  Collectors collectors() {
    return Collectors{
        .CheckTools =
            [this] {
              calls.push_back("preflight");
              report::Capabilities caps;
              caps.CanPing = true;
              return caps;
            },
        .GetMetrics =
            [this] {
              calls.push_back("sysmetrics");
              common::Result<report::Metrics> r;
              r.Value.Hostname = "estacao";
              return r;
            },
        .RunNetHealth =
            [this](const config::NetworkCatalogue& c) {
              calls.push_back("nethealth");
              common::Result<report::NetworkHealth> r;
              r.Value.PingCmd = "ping -c " + std::to_string(c.PingCount);
              r.Value.EstadualReachable = estadualReachable;
              return r;
            },
        .CheckEndpoints =
            [this](const std::vector<config::QuickCheckEntry>& endpoints, std::chrono::nanoseconds timeout) {
              calls.push_back("apphealth");
              EXPECT_EQ(timeout, std::chrono::seconds(15));
              common::Result<std::vector<report::EndpointResult>> r;
              for (const auto& e : endpoints) {
                // Caps the list at listResults: with the two configured endpoints, 2 keeps both
                // and 0 gives an empty list.
                if (r.Value.size() == listResults) break;
                report::EndpointResult result;
                result.URL = e.URL;
                r.Value.push_back(result);
              }
              // Set beside whatever was gathered, so a test can have an error together with
              // partial results.
              r.Err = appHealthError;
              return r;
            },
        .RunVelocimetroSuite =
            [this](const std::string& url, const std::string& session, const std::string& key) {
              calls.push_back("velocimetro");
              velocimetroURLs.push_back(url);
              EXPECT_EQ(session, "abc123");
              EXPECT_EQ(key, "chave");
              VelocimetroOutcome out;
              // 12.5 has an exact binary form, so the tests can compare it with plain equality.
              out.Result.Speed.PingMs = 12.5;
              return out;
            },
        .QuickCheckVelocimetro =
            [this](const std::string& url) {
              // Recorded apart from calls, because the quick check is a decision inside the state
              // network's speed step and not a step of its own.
              quickChecked.push_back(url);
              return estadualServerAnswers;
            },
        .ProbeProxy =
            [this](const apphealth::ProxyConfig&, const std::string& url) {
              calls.push_back("proxy_probe");
              report::ProxyProbe probe;
              probe.URL = url;
              return probe;
            },
        .RunPublicSpeedtest =
            [this] {
              calls.push_back("public_speedtest");
              publicspeedtest::RunResult r;
              r.Err = publicSpeedtestError;
              return r;
            },
        .RunDeepHealth =
            [this](const config::DeepCatalogue&) {
              calls.push_back("deephealth");
              // Thrown after the call is recorded, so the step still shows up as started.
              if (deepHealthThrows) throw std::runtime_error("pool de conexões esgotado");
              common::Result<std::vector<report::DeepHealthResult>> r;
              // At most one result: listResults of 2 gives 1 here, and 0 gives none.
              for (std::size_t i = 0; i < std::min<std::size_t>(listResults, 1); ++i)
                r.Value.emplace_back().URL = "https://x.example/healthz";
              r.Err = deepHealthError;
              return r;
            },
        .CaptureStatus =
            [](std::string_view stepID) {
              report::Snapshot s;
              s.StepID = std::string(stepID);
              s.GlobalState = "operational";
              return s;
            },
    };
  }
};

struct Outcome {
  RunResult result;
  std::vector<Progress> events;
  std::string log;
};

// Gives each test the same configuration, so differences in outcome come from the world and the
// selection alone. The collectors above expect exactly this session and key.
Outcome runOn(FakeWorld& world, const std::vector<std::int64_t>& selection) {
  SuiteConfig config;
  config.SessionID = "abc123";
  config.APIKey = "chave";
  config.PublicURL = "https://publico.example";
  config.EstadualURL = "https://estadual.example";
  config.Endpoints = {{"https://a.example", true}, {"https://b.example", false}};
  config.NetHealth.PingCount = 100;
  Outcome out;
  common::Channel<Progress> queue(0);
  // Must be running before the suite starts, as nothing else takes events off the queue. Its loop
  // ends when Receive returns empty, so the suite has to close the queue on every path or the join
  // below would hang.
  std::jthread receiver([&] {
    while (auto event = queue.Receive()) out.events.push_back(*event);
  });
  ::testing::internal::CaptureStderr();
  out.result = runSuite(selection, queue, config, world.collectors());
  out.log = ::testing::internal::GetCapturedStderr();
  // After the join no other thread touches the events, so they can be read without a lock.
  receiver.join();
  return out;
}

std::vector<std::string> snapshotIDs(const RunResult& r) {
  std::vector<std::string> ids;
  for (const auto& s : r.Snapshots) ids.push_back(s.StepID);
  return ids;
}

TEST(Runner, SingleSelectedStep) {
  FakeWorld world;
  Outcome out = runOn(world, {3});
  const report::FullReport& r = out.result.Report;

  // Seven skipped steps send one event each and the step that runs sends two: 7 + 2 = 9.
  ASSERT_EQ(out.events.size(), 9u);
  // The two indexes part at step 3, which uses events 3 and 4; step 4 is then event 5 and step 7
  // is event 8.
  for (std::size_t i = 0, step = 0; i < out.events.size(); ++i, ++step) {
    const Progress& e = out.events[i];
    EXPECT_EQ(e.StepID, report::kSteps[step].ID);
    EXPECT_EQ(e.Message, report::kSteps[step].Title);
    if (step == 3) {
      EXPECT_EQ(e.Status, "Executando...");
      EXPECT_EQ(out.events[++i].Status, "OK");
    } else {
      EXPECT_EQ(e.Status, "OK");
      EXPECT_EQ(e.DurationMs, 0);
    }
  }
  EXPECT_EQ(world.calls, std::vector<std::string>{"apphealth"});
  // Selecting one step drops the snapshots of the others, but the start and end ones are taken
  // regardless.
  EXPECT_EQ(snapshotIDs(out.result), (std::vector<std::string>{"start", "apphealth", "end"}));
  EXPECT_NE(out.log.find("INFO (diagnostics): Etapa 2 'nethealth' ignorada. Assumindo Rede Estadual inacessível.\n"),
            std::string::npos);
  EXPECT_EQ(r.ExecutionScore, "1/1");
  EXPECT_EQ(r.StepTimings.size(), 8u);
  ASSERT_TRUE(r.AppHealth.has_value());
  EXPECT_EQ(r.AppHealth->size(), 2u);
  // A skipped list step leaves its optional unset, which differs from a step that ran and found
  // nothing.
  EXPECT_FALSE(r.DeepHealthResults.has_value());
  EXPECT_EQ(r.PublicVelocimetroResult.Error, "Etapa ignorada pelo usuário");
  EXPECT_EQ(r.EstadualVelocimetroResult.Error, "Etapa ignorada pelo usuário");
  EXPECT_EQ(r.PublicSpeedtestResult.Error, "Etapa ignorada pelo usuário");
  EXPECT_FALSE(r.Preflight.CanPing);
  EXPECT_EQ(r.ID, "abc123");
  ASSERT_EQ(r.ExecutionLog.Steps.size(), 8u);
  for (const auto& step : r.ExecutionLog.Steps) {
    // A skipped step is logged as successful, so Attempted is what tells it from one that ran.
    EXPECT_EQ(step.Attempted, step.Name == "apphealth") << step.Name;
    EXPECT_TRUE(step.Success) << step.Name;
  }
}

// The empty selection runs everything, and the injected error has to mark its own step without
// stopping the deep health step after it.
TEST(Runner, FullRunWithOneFailure) {
  FakeWorld world;
  world.estadualReachable = true;
  world.publicSpeedtestError = common::Error("sem internet");
  Outcome out = runOn(world, {});
  const report::FullReport& r = out.result.Report;

  EXPECT_EQ(world.calls, (std::vector<std::string>{"preflight", "sysmetrics", "nethealth", "apphealth", "velocimetro",
                                                   "velocimetro", "public_speedtest", "deephealth"}));
  // The same collector serves both speed steps, so the order of URLs shows which came first:
  // public, then state.
  EXPECT_EQ(world.velocimetroURLs, (std::vector<std::string>{"https://publico.example", "https://estadual.example"}));
  // The network step already found the state network reachable, so no second opinion is asked for.
  EXPECT_TRUE(world.quickChecked.empty());
  EXPECT_EQ(snapshotIDs(out.result),
            (std::vector<std::string>{"start", "nethealth", "apphealth", "deephealth", "end"}));
  // Each of the eight steps sends a start and an end event: 8 × 2 = 16.
  EXPECT_EQ(out.events.size(), 16u);
  EXPECT_EQ(r.ExecutionScore, "7/8");
  const report::ExecutionStep& failed = r.ExecutionLog.Steps[6];
  EXPECT_EQ(failed.Name, "public_speedtest");
  EXPECT_FALSE(failed.Success);
  EXPECT_EQ(failed.Error, "sem internet");
  EXPECT_NE(out.log.find("ERRO DE EXECUÇÃO (public_speedtest): sem internet\n"), std::string::npos);
  // The notice about a skipped network step must be missing, since that step ran.
  EXPECT_EQ(out.log.find("Etapa 2"), std::string::npos);
  EXPECT_EQ(r.SysMetrics.Hostname, "estacao");
  EXPECT_EQ(r.NetHealth.PingCmd, "ping -c 100");
  EXPECT_TRUE(r.Preflight.CanPing);
  EXPECT_EQ(r.EstadualVelocimetroResult.Speed.PingMs, 12.5);
  EXPECT_FALSE(r.NetHealth.EstadualDivergency);
  ASSERT_TRUE(r.DeepHealthResults.has_value());
  EXPECT_EQ(r.DeepHealthResults->size(), 1u);
}

// Before, the throw left the queue open and the display waiting for ever.
TEST(Runner, ACollectorThatThrowsFailsItsStepAndTheRunEnds) {
  FakeWorld world;
  world.deepHealthThrows = true;
  Outcome out = runOn(world, {});
  const report::FullReport& r = out.result.Report;

  EXPECT_EQ(out.events.size(), 16u);
  EXPECT_EQ(out.events.back().StepID, "deephealth");
  // The closing status is OK even for a failed step; the failure is found in the execution log and
  // the score.
  EXPECT_EQ(out.events.back().Status, "OK");
  // The throw costs neither the step's own snapshot nor the final one.
  EXPECT_EQ(snapshotIDs(out.result),
            (std::vector<std::string>{"start", "nethealth", "apphealth", "deephealth", "end"}));
  EXPECT_EQ(r.ExecutionScore, "7/8");
  ASSERT_EQ(r.ExecutionLog.Steps.size(), 8u);
  const report::ExecutionStep& failed = r.ExecutionLog.Steps[7];
  EXPECT_EQ(failed.Name, "deephealth");
  EXPECT_TRUE(failed.Attempted);
  EXPECT_FALSE(failed.Success);
  EXPECT_EQ(failed.Error, "pool de conexões esgotado");
  EXPECT_NE(out.log.find("ERRO DE EXECUÇÃO (deephealth): pool de conexões esgotado\n"), std::string::npos);
  // The exception came before any result was handed back, so the list stays unset.
  EXPECT_FALSE(r.DeepHealthResults.has_value());
}

// A list collector that fails with nothing gathered leaves its list uncreated (null), not empty.
TEST(Runner, AFailedListStepWithoutResultsLeavesNoList) {
  const struct {
    std::string name;
    std::size_t results;
    bool fails;
    // Two expectations are needed because the fakes cap differently: listResults of 2 yields two
    // endpoints but one deep result.
    std::optional<std::size_t> wantApp, wantDeep;
    std::string wantApplicationJSON, wantDeepJSON;
  } cases[] = {
      {"failure and no results", 0, true, std::nullopt, std::nullopt, R"("application_health":null)",
       R"("deep_health_results":null)"},
      {"success and no results", 0, false, 0, 0, R"("application_health":[])", R"("deep_health_results":[])"},
      {"failure with results", 2, true, 2, 1, R"("application_health":[{)", R"("deep_health_results":[{)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld world;
    world.listResults = c.results;
    if (c.fails) {
      world.appHealthError = common::Error("falha nas aplicações");
      world.deepHealthError = common::Error("TECHNICAL_ERROR: URL inválida no DeepHealth /healthz");
    }
    Outcome out = runOn(world, {3, 7});
    const report::FullReport& r = out.result.Report;
    // The error alone decides success, so a step that gathered results and also failed still
    // scores nothing: 0/2 in the last case.
    EXPECT_EQ(r.ExecutionScore, c.fails ? "0/2" : "2/2");
    ASSERT_EQ(r.AppHealth.has_value(), c.wantApp.has_value());
    if (c.wantApp) {
      EXPECT_EQ(r.AppHealth->size(), *c.wantApp);
    }
    ASSERT_EQ(r.DeepHealthResults.has_value(), c.wantDeep.has_value());
    if (c.wantDeep) {
      EXPECT_EQ(r.DeepHealthResults->size(), *c.wantDeep);
    }
    // The compact form matters, as the expected fragments have no space after the colon.
    const common::Result<std::string> encoded = report::json::Encode(r, report::json::Form::Compact);
    ASSERT_FALSE(encoded.Err) << encoded.Err.Message();
    EXPECT_NE(encoded.Value.find(c.wantApplicationJSON), std::string::npos) << encoded.Value;
    EXPECT_NE(encoded.Value.find(c.wantDeepJSON), std::string::npos) << encoded.Value;
  }
}

// With only step 5 selected there is no network result to rely on, so the quick check of the state
// URL decides whether the speed test runs. An answer counts as a divergency and starts the test;
// silence skips it with an error text.
TEST(Runner, StateNetworkDecision) {
  struct Case {
    std::string name;
    bool serverAnswers;
    bool expectDivergency;
    std::string expectError;
    std::size_t expectSpeedTests;
  };
  const std::vector<Case> cases = {
      {"server answers the quick check", true, true, "", 1},
      {"nothing answers", false, false, "Rede Estadual Inacessível (teste ignorado)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld world;
    world.estadualServerAnswers = c.serverAnswers;
    Outcome out = runOn(world, {5});
    const report::FullReport& r = out.result.Report;
    EXPECT_EQ(world.quickChecked, std::vector<std::string>{"https://estadual.example"});
    EXPECT_EQ(r.NetHealth.EstadualDivergency, c.expectDivergency);
    EXPECT_EQ(r.EstadualVelocimetroResult.Error, c.expectError);
    EXPECT_EQ(world.velocimetroURLs.size(), c.expectSpeedTests);
    // A test ignored for an unreachable network still counts as a success, so both cases score
    // 1/1.
    EXPECT_EQ(r.ExecutionScore, "1/1");
    // The network step did not run, although the speed step writes its divergency flag into the
    // same block.
    EXPECT_EQ(r.NetHealth.PingCmd, "");
    // Comparing the search result with the flag checks both directions: the message appears in one
    // case and is missing in the other.
    EXPECT_EQ(out.log.find("Divergência Detectada") != std::string::npos, c.serverAnswers) << out.log;
    EXPECT_EQ(out.log.find("INFO (velocimetro): Rede Estadual Inacessível. Ignorando teste.") != std::string::npos,
              !c.serverAnswers)
        << out.log;
  }
}

TEST(Runner, NothingSelected) {
  FakeWorld world;
  // Step 9 does not exist. It is passed over, but the selection is not empty, so this does not
  // turn into a full run.
  Outcome out = runOn(world, {9});
  const report::FullReport& r = out.result.Report;
  EXPECT_TRUE(world.calls.empty());
  EXPECT_EQ(r.ExecutionScore, "0/0");
  EXPECT_EQ(snapshotIDs(out.result), (std::vector<std::string>{"start", "end"}));
  // Skipped steps keep an entry of 0 ms each, so the timings cover all eight steps.
  ASSERT_EQ(r.StepTimings.size(), 8u);
  for (const auto& [id, ms] : r.StepTimings) EXPECT_EQ(ms, 0) << id;
  EXPECT_EQ(out.events.size(), 8u);
}

TEST(Runner, StepsRunInTheirOwnOrderWhateverTheSelectionOrder) {
  FakeWorld world;
  // The repeated 7 runs once and 0 comes first, so two calls and a score of 2/2 are expected.
  Outcome out = runOn(world, {7, 0, 7});
  EXPECT_EQ(world.calls, (std::vector<std::string>{"preflight", "deephealth"}));
  EXPECT_EQ(out.result.Report.ExecutionScore, "2/2");
}

TEST(ExecutionScore, CountsOnlyAttemptedSteps) {
  std::vector<report::ExecutionStep> steps(3);
  steps[0].Attempted = steps[0].Success = true;
  steps[1].Attempted = true;
  // Successful but not attempted, as skipped steps are: it adds to neither number, which leaves
  // one success in two attempts.
  steps[2].Success = true;
  EXPECT_EQ(calculateExecutionScore(steps), "1/2");
  // No steps gives 0/0 and not an empty text.
  EXPECT_EQ(calculateExecutionScore({}), "0/0");
}

}  // namespace
}  // namespace quorvane::diagnostics
