// The status page's answer, captured as a run captures it: the HTTP client cuts the body at the
// end of its first JSON value and the collector keeps the unhealthy subtrees of what it decodes.
// The capture then goes where a run puts it: the report file, the upload and the screen. What
// is kept is unhealthy, what is printed holds no control character, and the file and the
// printed report grow in proportion to the page.

#include <string>
#include <vector>

#include "analysis/analysis.hpp"
#include "cli/run_inputs.hpp"
#include "fuzz_input.hpp"
#include "invariants.hpp"
#include "loopback_server.hpp"
#include "platform/json/writer.hpp"
#include "presenter/presenter.hpp"
#include "report/json_fields.hpp"
#include "statuspage/statuspage.hpp"

namespace {

namespace fz = quorvane::fuzz;
namespace json = quorvane::platform::json;
using quorvane::report::Issue;

// The collector keeps a node when it is not operational or when it keeps a descendant.
void requireOnlyUnhealthy(const std::vector<Issue>& issues) {
  std::vector<const Issue*> pending;
  for (const Issue& issue : issues) pending.push_back(&issue);
  while (!pending.empty()) {
    const Issue* issue = pending.back();
    pending.pop_back();
    const bool operational = issue->Status == "operational" || issue->Status == "OK" || issue->Status == "Normal";
    fz::Require(!operational || !issue->Children.empty(), "a healthy leaf was kept: " + issue->Name);
    for (const Issue& child : issue->Children) pending.push_back(&child);
  }
}

// What a run makes of one capture: the file's text, the upload's body and the printed report.
struct Outputs {
  std::string File;
  std::string Upload;
  std::string Printed;
};

Outputs outputsOf(const quorvane::report::Snapshot& snapshot) {
  const auto& settings = fz::BuiltInSettings();
  const quorvane::report::AnalyzedReport analyzed =
      quorvane::analysis::Analyze(quorvane::cli::makeAnalysisSettings(settings), {snapshot}, {});
  return {json::Encode(analyzed, json::Form::Indented).Value, json::Encode(analyzed, json::Form::Compact).Value,
          quorvane::presenter::FormatFullReport(quorvane::cli::makePresenterSettings(settings), analyzed)};
}

Outputs capture(std::string body) {
  fz::LoopbackServer& server = fz::LoopbackServer::Get();
  static const quorvane::statuspage::Collector collector =
      quorvane::statuspage::NewCollector(server.URL() + "/status.json");
  server.Serve([body = std::move(body)](std::string_view) { return fz::Answer(200, "application/json", body); });
  const quorvane::report::Snapshot snapshot = collector.Capture("start");
  fz::Require(snapshot.Error.empty() || snapshot.GlobalState == "unreachable", "an error with a state");
  requireOnlyUnhealthy(snapshot.Issues);
  return outputsOf(snapshot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // What a page with nothing unhealthy gives: the part of every output that no input pays for.
  static const Outputs empty = capture("{}");
  const Outputs outputs = capture(std::string(fz::AsText(data, size)));
  fz::RequirePrintable(outputs.Printed, "the printed report");
  // A byte of the page may come back escaped six times over ("\u001b"), and each node of a few
  // bytes gives a few lines of members; beyond that only the lines' indentation could grow, with
  // the depth. The slack holds an error text and the time's varying width.
  constexpr std::size_t kPerPageByte = 64;
  constexpr std::size_t kSlack = 1024;
  fz::RequireLinear(outputs.File.size(), size, kPerPageByte, empty.File.size() + kSlack, "the report file");
  fz::RequireLinear(outputs.Upload.size(), size, kPerPageByte, empty.Upload.size() + kSlack, "the upload");
  fz::RequireLinear(outputs.Printed.size(), size, kPerPageByte, empty.Printed.size() + kSlack, "the printed report");
  return 0;
}
