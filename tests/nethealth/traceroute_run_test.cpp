/*
 * Tests how runTracerouteWith combines the exit status, output and time limit of the tool into
 * hops and an error. Shell scripts registered with FakeTools answer as traceroute, and
 * probedTraceroute supplies the options to run it with. Hops already printed are kept when the
 * tool exits with a failure or is stopped at its limit, though only the limit is then reported as
 * an error. A failed probe or a tool that cannot be found gives an error and no hops.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/format.hpp"
#include "nethealth/probe_fake_tools.hpp"
#include "nethealth/tool_state.hpp"
#include "support/sanitizers.hpp"

namespace quorvane::nethealth {
namespace {

using testing::FakeTools;

// The options are those expected back in the call log, where the target address follows them as
// the last argument. The empty last field means that the probe left no error; failedProbe below
// shows the opposite.
ToolState probedTraceroute() {
  return {"traceroute", {"-w", "1", "-q", "3", "-n", "-m", "20"}, "traceroute -w 1 -q 3 -n -m 20", {}};
}

TEST(RunTraceroute, OutcomeFollowsStatusAndOutput) {
  // Three printed lines make two hops: the heading gives none, and the silent second hop counts.
  const std::string hops =
      "echo 'traceroute to 127.0.0.1 (127.0.0.1), 20 hops max, 60 byte packets'\n"
      "echo ' 1  127.0.0.1  0.037 ms  0.005 ms  0.005 ms'\n"
      "echo ' 2  * * *'\n";
  struct Case {
    std::string name;
    std::string body;
    std::size_t hops;
    std::string error;
  };
  // A failing status matters here only when standard output is empty: the same hops with exit 1
  // give no error. The text written to standard error is not part of the expected message, which
  // names just the status.
  const std::vector<Case> cases = {
      {"success is parsed", hops + "exit 0", 2, ""},
      {"failure with output is parsed too", hops + "exit 1", 2, ""},
      {"failure without output reports the status", "echo 'send: No route to host' >&2; exit 1", 0,
       "falha ao executar comando traceroute: exit status 1"},
      {"success with blank output", "echo", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so that the call log compared below holds this run alone. Comparing
    // the whole log also shows that the tool ran exactly once.
    FakeTools tools;
    tools.Add("traceroute", c.body);
    const common::Result<std::vector<report::TraceHop>> outcome = runTracerouteWith(probedTraceroute(), "127.0.0.1");
    EXPECT_EQ(tools.Calls("traceroute"), "-w 1 -q 3 -n -m 20 127.0.0.1\n");
    EXPECT_EQ(outcome.Err.Message(), c.error);
    EXPECT_EQ(outcome.Value.size(), c.hops);
  }
}

TEST(RunTraceroute, StopsATracerouteThatOutlivesItsLimitKeepingItsHops) {
  // Long enough for the tool to print its first lines in this build; it then outlives the limit.
  const auto limit = quorvane::testing::SanitizerTime(std::chrono::milliseconds(300));
  // The count of this duration is written into the script as the argument of sleep, which reads it
  // as seconds.
  const auto outlived = quorvane::testing::SanitizerTime(std::chrono::seconds(5));
  FakeTools tools;
  tools.Add("traceroute", fmt::format("echo 'traceroute to 192.0.2.1 (192.0.2.1), 20 hops max, 60 byte packets'\n"
                                      "echo ' 1  127.0.0.1  0.037 ms  0.005 ms  0.005 ms'\n"
                                      "echo ' 2  * * *'\n"
                                      "sleep {}",
                                      outlived.count()));
  const auto started = std::chrono::steady_clock::now();
  const common::Result<std::vector<report::TraceHop>> outcome =
      runTracerouteWith(probedTraceroute(), "192.0.2.1", limit);
  // With an unscaled 5 s the run has to return in under 3 s, so waiting for the script to finish
  // by itself would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, outlived - std::chrono::seconds(2));  // well before its end
  EXPECT_EQ(outcome.Err.Message(),
            "comando traceroute excedeu o tempo limite de " + common::FormatDuration(limit) + " e foi interrompido");
  EXPECT_TRUE(outcome.Err.Is(common::ErrorKind::Timeout));
  // Both hops were printed before the sleep. The size is asserted first because the next lines
  // index into the list.
  ASSERT_EQ(outcome.Value.size(), 2u);
  EXPECT_EQ(outcome.Value[0].Address, "127.0.0.1");
  EXPECT_FALSE(outcome.Value[1].Success);
}

TEST(RunTraceroute, FailsBeforeRunningWhenItCannot) {
  const ToolState failedProbe{
      "traceroute", {}, "", common::Error("não foi possível determinar flags válidos para traceroute no Linux")};
  struct Case {
    std::string name;
    ToolState tool;
    std::string error;
  };
  // With no tool to be found in either case, the first one also shows that the error of the probe
  // is reported ahead of the missing program.
  const std::vector<Case> cases = {
      {"probe accepted no option", failedProbe,
       "sondagem de traceroute falhou: não foi possível determinar flags válidos para traceroute no Linux"},
      {"tool not on the search path", probedTraceroute(), "comando 'traceroute' não encontrado no PATH do sistema"},
  };
  // No script is added. The second case relies on traceroute not being found even on a machine
  // that has it installed.
  FakeTools nothing(/*alone=*/true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const common::Result<std::vector<report::TraceHop>> outcome = runTracerouteWith(c.tool, "127.0.0.1");
    EXPECT_EQ(outcome.Err.Message(), c.error);
    EXPECT_TRUE(outcome.Value.empty());
  }
}

}  // namespace
}  // namespace quorvane::nethealth
