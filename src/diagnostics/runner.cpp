/*
 * Runs the diagnostic steps one after another and gathers their results in a single report that
 * later steps read back: step 5 looks at what step 2 stored, and a proxy probe made in step 3 is
 * not repeated in step 4. For a step, runSuite gets a pair of actions from Suite, calls the
 * executing or the skipping one, then writes the outcome to the execution log. A step's error or
 * standard exception ends up in that log and the loop goes on. Steps never overlap, so they share
 * the report without a lock.
 */
#include "diagnostics/runner.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/time.hpp"
#include "diagnostics/proxy_probe.hpp"
#include "report/steps.hpp"

namespace quorvane::diagnostics {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kEndpointTimeout{15};
constexpr const char* kEstadualUnreachable = "Rede Estadual Inacessível (teste ignorado)";

// The steady clock keeps the measure right when the system time is changed meanwhile. Fractions
// are cut off: 1999 microseconds give 1.
std::int64_t millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A collector that failed before gathering anything never created its list: the report says
// null, as for a step not run, rather than an empty list that reads as nothing found.
template <typename T>
void storeList(std::optional<std::vector<T>>& field, std::vector<T>&& results, const common::Error& err) {
  // Partial results outlive an error: three results with an error are stored as three. An empty
  // list without an error stays an empty list; only an error with no results gives null.
  if (err && results.empty()) {
    field.reset();
  } else {
    field = std::move(results);
  }
}

// What one step does when it runs, and what it leaves in the report when it does not.
struct StepActions {
  // True for steps 2, 3 and 7: the status page is captured just before they execute.
  bool CapturesStatus = false;
  std::function<common::Error(report::FullReport&)> Execute;
  std::function<void(report::FullReport&)> StoreSkipped;
};

class Suite {
 public:
  // Both arguments are kept by reference and must outlive the suite. The actions it hands out
  // capture this, so they in turn must not outlive the suite.
  Suite(const SuiteConfig& config, const Collectors& collectors) : config_(config), collectors_(collectors) {}

  // Only builds the actions; no collector runs until the caller invokes Execute. The collector's
  // value is stored before its error is returned, so a failed step still leaves what it gathered
  // in the report.
  StepActions actionsFor(report::Step step) {
    switch (step) {
      case report::Step::Preflight:
        return {false,
                [this](report::FullReport& r) {
                  r.Preflight = collectors_.CheckTools();
                  return common::Error();
                },
                [](report::FullReport& r) { r.Preflight = {}; }};
      case report::Step::SysMetrics:
        return {false,
                [this](report::FullReport& r) {
                  auto [metrics, err] = collectors_.GetMetrics();
                  r.SysMetrics = std::move(metrics);
                  return err;
                },
                [](report::FullReport& r) { r.SysMetrics = {}; }};
      case report::Step::NetHealth:
        return {true,
                [this](report::FullReport& r) {
                  auto [health, err] = collectors_.RunNetHealth(config_.NetHealth);
                  r.NetHealth = std::move(health);
                  return err;
                },
                [](report::FullReport& r) { r.NetHealth = {}; }};
      case report::Step::AppHealth:
        return {true,
                [this](report::FullReport& r) {
                  auto [results, err] = collectors_.CheckEndpoints(config_.Endpoints, kEndpointTimeout);
                  storeList(r.AppHealth, std::move(results), err);
                  // Must follow storeList, since the test reads the stored field. A list reset to
                  // null there counts as no finding, and no probe is made.
                  if (noServiceAnswered(r.AppHealth)) probeProxyOnce(r, config_, collectors_);
                  return err;
                },
                [](report::FullReport& r) { r.AppHealth.reset(); }};
      case report::Step::VelocimetroInternet:
        return {false,
                [this](report::FullReport& r) {
                  auto [result, err, unanswered] =
                      collectors_.RunVelocimetroSuite(config_.PublicURL, config_.SessionID, config_.APIKey);
                  r.PublicVelocimetroResult = std::move(result);
                  // A server out of reach directly may still be within reach through the proxy.
                  if (unanswered) probeProxyOnce(r, config_, collectors_);
                  return err;
                },
                [](report::FullReport& r) { r.PublicVelocimetroResult = skippedVelocimetro(); }};
      case report::Step::VelocimetroEstadual:
        return {false, [this](report::FullReport& r) { return runEstadual(r); },
                [](report::FullReport& r) { r.EstadualVelocimetroResult = skippedVelocimetro(); }};
      case report::Step::PublicSpeedtest:
        return {false,
                [this](report::FullReport& r) {
                  auto [result, err] = collectors_.RunPublicSpeedtest();
                  r.PublicSpeedtestResult = std::move(result);
                  return err;
                },
                [](report::FullReport& r) {
                  r.PublicSpeedtestResult = {};
                  // The skip reason goes in the error field, which tells a skipped test from one
                  // that ran and has empty values.
                  r.PublicSpeedtestResult.Error = report::kSkippedByUser;
                }};
      case report::Step::DeepHealth:
        return {true,
                [this](report::FullReport& r) {
                  auto [results, err] = collectors_.RunDeepHealth(config_.DeepHealth);
                  storeList(r.DeepHealthResults, std::move(results), err);
                  return err;
                },
                [](report::FullReport& r) { r.DeepHealthResults.reset(); }};
    }
    // Every step has its case above, and -Wswitch names one that has none.
    std::abort();
  }

 private:
  static report::VelocimetroResult skippedVelocimetro() {
    report::VelocimetroResult result;
    result.Error = report::kSkippedByUser;
    return result;
  }

  // Step 5 runs only when the state network answered step 2 (a skipped step 2 did not), or
  // when its speed-test server answers anyway (a divergence worth reporting).
  common::Error runEstadual(report::FullReport& r) {
    bool reachable = r.NetHealth.EstadualReachable;
    // Asked only when step 2 did not find the network reachable, so a network already known to
    // answer costs no extra request.
    if (!reachable && collectors_.QuickCheckVelocimetro(config_.EstadualURL)) {
      common::Logf(
          "INFO (diagnostics): Sucesso em 'Ping HTTP' para Velocímetro Estadual. Divergência Detectada em 'Rede "
          "Estadual Acessível'.");
      // Written into step 2's own section, which holds only because step 2 has already stored its
      // result; storing it later would wipe the flag.
      r.NetHealth.EstadualDivergency = true;
      reachable = true;
    }
    if (!reachable) {
      common::Logf("INFO (velocimetro): Rede Estadual Inacessível. Ignorando teste.");
      r.EstadualVelocimetroResult = {};
      r.EstadualVelocimetroResult.Error = kEstadualUnreachable;
      // No error is returned, so the log counts this step as attempted and successful; the reason
      // for ignoring it stands only in the result's error field.
      return {};
    }
    VelocimetroOutcome outcome =
        collectors_.RunVelocimetroSuite(config_.EstadualURL, config_.SessionID, config_.APIKey);
    r.EstadualVelocimetroResult = std::move(outcome.Result);
    return outcome.Err;
  }

  const SuiteConfig& config_;
  const Collectors& collectors_;
};

// A collector that throws has failed its step like one that returns an error; the run goes on.
common::Error executeStep(const StepActions& actions, report::FullReport& report) {
  // A throwing collector never reaches the assignment of its result, so its section of the report
  // keeps the value it had before the step.
  try {
    return actions.Execute(report);
  } catch (const std::exception& e) {
    return common::Error(e.what());
  }
}

}  // namespace

void recordExecutionStep(report::FullReport& report, std::string_view stepID, bool attempted,
                         const common::Error& err) {
  report::ExecutionStep step;
  step.Name = std::string(stepID);
  step.Attempted = attempted;
  // A step that was not attempted is recorded as successful, so a reader of the log has to look at
  // both flags.
  step.Success = !(attempted && err);
  if (attempted && err) {
    step.Error = err.Message();
    common::Logf("ERRO DE EXECUÇÃO (%s): %s", step.Name, err.Message());
  }
  report.ExecutionLog.Steps.push_back(std::move(step));
}

// Skipped steps count on neither side: six attempted steps with one failure and two skipped ones
// give "5/6". With nothing attempted the score is "0/0".
std::string calculateExecutionScore(const std::vector<report::ExecutionStep>& steps) {
  auto attempted = std::count_if(steps.begin(), steps.end(), [](const auto& s) { return s.Attempted; });
  auto succeeded = std::count_if(steps.begin(), steps.end(), [](const auto& s) { return s.Attempted && s.Success; });
  return fmt::format("{}/{}", succeeded, attempted);
}

RunResult runSuite(const std::vector<std::int64_t>& selection, common::Channel<Progress>& progress,
                   const SuiteConfig& config, const Collectors& collectors) {
  const Clock::time_point runStart = Clock::now();
  // The display waits for the close: it must come on every path, a throw included.
  std::unique_ptr<common::Channel<Progress>, decltype([](common::Channel<Progress>* queue) { queue->Close(); })>
      closeProgress(&progress);
  RunResult out;
  report::FullReport& report = out.Report;
  report.ID = config.SessionID;
  report.Source = config.Source;
  report.Timestamp = common::Time::Now();
  report.Proxy = apphealth::DescribeProxy(config.Proxy);

  out.Snapshots.push_back(collectors.CaptureStatus(report::kStartCapture));

  // The set drops duplicates and the order of the request: {4, 2, 2} runs step 2, then step 4. A
  // selection holding only unknown numbers is still not empty, so it skips every step.
  const std::set<std::int64_t> selected(selection.begin(), selection.end());
  Suite suite(config, collectors);
  for (const report::StepInfo& step : report::kSteps) {
    const std::string id(step.ID);
    const std::string title(step.Title);
    const auto which = static_cast<report::Step>(step.Number);
    StepActions actions = suite.actionsFor(which);
    if (!selected.empty() && !selected.contains(step.Number)) {
      actions.StoreSkipped(report);
      // A skipped step still gets a timing of zero and a done event, with no running event before
      // it, so the report and the display account for it too.
      report.StepTimings[id] = 0;
      progress.Send(Progress{id, title, kStatusDone, 0});
      if (which == report::Step::NetHealth) {
        common::Logf("INFO (diagnostics): Etapa 2 'nethealth' ignorada. Assumindo Rede Estadual inacessível.");
      }
      recordExecutionStep(report, id, false, {});
      continue;
    }
    const Clock::time_point stepStart = Clock::now();
    progress.Send(Progress{id, title, kStatusRunning, 0});
    // Taken after stepStart, so the time spent on the capture is part of the step's duration.
    if (actions.CapturesStatus) out.Snapshots.push_back(collectors.CaptureStatus(id));
    common::Error err = executeStep(actions, report);
    const std::int64_t elapsed = millisecondsSince(stepStart);
    report.StepTimings[id] = elapsed;
    // Done means ended, not succeeded: a failed step sends the same status, and its error appears
    // only in the execution log.
    progress.Send(Progress{id, title, kStatusDone, elapsed});
    recordExecutionStep(report, id, true, err);
  }

  out.Snapshots.push_back(collectors.CaptureStatus(report::kEndCapture));
  // Runs the deleter now, once the last capture is taken, and leaves the pointer empty, so that
  // the queue is not closed a second time on return.
  closeProgress.reset();
  // Measured from the start of the run, so it includes the start and end captures and exceeds or
  // equals the sum of the step timings.
  report.TotalDurationMs = millisecondsSince(runStart);
  report.ExecutionScore = calculateExecutionScore(report.ExecutionLog.Steps);
  return out;
}

}  // namespace quorvane::diagnostics
