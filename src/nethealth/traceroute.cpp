#include <re2/re2.h>

#include <fmt/format.h>

#include "common/log.hpp"
#include "nethealth/tool_state.hpp"
#include "nethealth/tools.hpp"
#include "platform/exec/exec.hpp"

namespace quorvane::nethealth {
namespace {

namespace exec = platform::exec;

// How the traceroute implementations of the various distributions refuse an option.
const RE2 optionRejected("(invalid|Bad|unrecognized) option");

struct Option {
  std::string Flag;
  std::string Value;  // empty: the option takes no value
};

// The option given alone: an implementation that does not know it says so on standard
// error, one that knows it merely complains about the missing value or target.
bool rejectsOption(const std::string& command, const std::string& flag) {
  const auto run = exec::Run({.Argv = {command, flag}, .Timeout = kTracerouteProbeLimit});
  return RE2::PartialMatch(run.Value.Stderr, optionRejected);
}

}  // namespace

ToolState probeTracerouteTool() {
  ToolState tool;
  tool.Command = "traceroute";
  const std::vector<Option> candidates = {
      {"-w", "1"},   // wait one second per probe
      {"-q", "3"},   // three probes per hop
      {"-n", ""},    // numeric addresses, no name look-ups
      {"-m", "20"},  // at most 20 hops
  };

  for (const Option& option : candidates) {
    if (rejectsOption(tool.Command, option.Flag)) {
      common::Logf("nethealth: 'traceroute %s' parece não ser suportado nesta distro. O teste não será executado.",
                   option.Flag);
      continue;
    }
    tool.Template.push_back(option.Flag);
    if (!option.Value.empty()) tool.Template.push_back(option.Value);
  }
  if (tool.Template.empty()) {
    tool.ProbeError = common::Error("não foi possível determinar flags válidos para traceroute no Linux");
  } else {
    tool.Display = fmt::format("{} {}", tool.Command, fmt::join(tool.Template, " "));
  }
  return tool;
}

common::Result<std::vector<report::TraceHop>> runTracerouteWith(const ToolState& tool, const std::string& target,
                                                                std::optional<std::chrono::nanoseconds> limit) {
  if (tool.ProbeError) return {{}, common::Wrap(tool.ProbeError, "sondagem de traceroute falhou")};

  std::vector<std::string> arguments = tool.Template;
  arguments.push_back(target);
  std::vector<std::string> argv{tool.Command};
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  if (!exec::LookPath(tool.Command)) {
    return {{}, common::Errorf("comando '%s' não encontrado no PATH do sistema", tool.Command)};
  }
  // Standard error is not needed: the hops are on standard output, and a run that printed
  // nothing is explained by its exit status.
  const std::chrono::nanoseconds timeLimit = limit.value_or(tracerouteTimeLimit(arguments));
  const auto run = exec::Run({.Argv = argv, .Timeout = timeLimit});
  if (run.Err.Is(common::ErrorKind::Timeout)) {
    // The hops printed before the stop still tell part of the path.
    common::Result<std::vector<report::TraceHop>> partial = parseTracerouteOutput(run.Value.Stdout);
    partial.Err = toolTimedOut(tool.Command, timeLimit);
    return partial;
  }
  if (run.Err && run.Value.Stdout.empty()) {
    return {{}, common::Wrap(run.Err, fmt::format("falha ao executar comando {}", tool.Command))};
  }
  return parseTracerouteOutput(run.Value.Stdout);
}

}  // namespace quorvane::nethealth
