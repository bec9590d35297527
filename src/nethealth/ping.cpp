#include <fmt/format.h>

#include "common/errorf.hpp"
#include "common/text.hpp"
#include "nethealth/tool_state.hpp"
#include "nethealth/tools.hpp"
#include "platform/exec/exec.hpp"

namespace quorvane::nethealth {
namespace {

namespace exec = platform::exec;

struct Option {
  std::string Flag;
  std::string Value;  // empty: the option takes no value
};

// Unprivileged ping on some systems refuses intervals below one second; a test run on
// loopback tells whether the faster interval is allowed here.
bool acceptsShortInterval() {
  const std::vector<std::string> arguments = {"-c", "1", "-i", "0.4", "127.0.0.1"};
  std::vector<std::string> argv{"ping"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return !exec::Run({.Argv = argv, .Timeout = pingTimeLimit(arguments)}).Err;
}

}  // namespace

ToolState probePingTool() {
  ToolState tool;
  tool.Command = "ping";
  const std::vector<Option> candidates = {
      {"-c", std::string(kCountPlaceholder)},
      {"-i", acceptsShortInterval() ? "0.4" : "1"},
  };

  std::vector<std::string> display;
  for (const Option& option : candidates) {
    tool.Template.push_back(option.Flag);
    display.push_back(option.Flag);
    if (!option.Value.empty()) {
      tool.Template.push_back(option.Value);
      display.push_back(option.Value == kCountPlaceholder ? std::string(kDisplayedCountPlaceholder) : option.Value);
    }
  }
  tool.Display = fmt::format("{} {}", tool.Command, fmt::join(display, " "));
  if (tool.Template.empty()) {
    tool.ProbeError = common::Error("falha crítica ao determinar flags de ping");
  }
  return tool;
}

common::Result<report::PingResult> runPingWith(const ToolState& tool, const std::string& target, std::int64_t count,
                                               std::optional<std::chrono::nanoseconds> limit) {
  if (tool.ProbeError) return {{}, common::Wrap(tool.ProbeError, "sondagem de ping falhou")};

  std::vector<std::string> arguments;
  for (const std::string& item : tool.Template) {
    arguments.push_back(item == kCountPlaceholder ? std::to_string(count) : item);
  }
  arguments.push_back(target);
  std::vector<std::string> argv{tool.Command};
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  if (!exec::LookPath(tool.Command)) {
    return {{}, common::Errorf("comando '%s' não encontrado no PATH do sistema", tool.Command)};
  }
  const std::chrono::nanoseconds timeLimit = limit.value_or(pingTimeLimit(arguments));
  const auto run = exec::Run({.Argv = argv, .Timeout = timeLimit});
  // Stopped before its summary: the replies it printed tell nothing about the loss.
  if (run.Err.Is(common::ErrorKind::Timeout)) return {{}, toolTimedOut(tool.Command, timeLimit)};
  // A ping that lost every packet exits non-zero but still prints its summary.
  if (!run.Err || !run.Value.Stdout.empty()) return parsePingOutput(run.Value.Stdout, target);
  return {{},
          common::Errorf("falha ao executar comando ping: %s - %s", run.Err.Message(),
                         std::string(common::TrimSpace(run.Value.Stderr)))};
}

}  // namespace quorvane::nethealth
