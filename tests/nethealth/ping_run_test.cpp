/*
 * Checks how a ping run ends in a result or an error, and how long a ping or traceroute may last.
 * The run tests let FakeTools change PATH, call runPingWith with a ToolState and compare the error
 * text and the figures, along with the arguments the script recorded. FakeTools has to exist
 * before that call, because the tool is looked up on the changed PATH. The time-limit test starts
 * no process and only compares durations computed from argument lists.
 */
#include <gtest/gtest.h>

#include "nethealth/probe_fake_tools.hpp"
#include "nethealth/tool_state.hpp"

namespace quorvane::nethealth {
namespace {

using namespace std::chrono_literals;
using testing::FakeTools;

// The state left by a probe that succeeded. %d marks the place of the packet count and the target
// follows the template, so count 3 gives "-c 3 -i 0.4 alvo.invalid".
ToolState probedPing() { return {"ping", {"-c", "%d", "-i", "0.4"}, "ping -c <count> -i 0.4", {}}; }

// Shell body that prints a stored output and ends with the given status. The path stands in single
// quotes, so it must not contain one itself.
std::string printing(const std::string& fixture, int status) {
  return "cat '" + std::string(QV_FIXTURES_DIR) + "/nethealth/ping/" + fixture + "'\nexit " + std::to_string(status);
}

// The status alone does not decide: exit 1 with a readable summary is a result with 100% loss,
// while exit 0 without a summary is an error.
TEST(RunPing, OutcomeFollowsStatusAndOutput) {
  struct Case {
    std::string name;
    std::string body;
    std::int64_t received;
    double loss;
    // The whole expected message; empty means the run must succeed.
    std::string error;
  };
  const std::vector<Case> cases = {
      {"success is parsed", printing("iputils_all_answered.txt", 0), 5, 0, ""},
      {"total loss exits 1 but its summary counts", printing("iputils_all_lost.txt", 1), 0, 100, ""},
      {"failure without output reports status and standard error",
       "echo 'ping: alvo.invalid: Name or service not known' >&2; exit 2", 0, 0,
       "falha ao executar comando ping: exit status 2 - ping: alvo.invalid: Name or service not known"},
      {"standard error is quoted without its trailing blanks and line breaks",
       "printf 'ping: connect: Network is unreachable\\n\\n  ' >&2; exit 2", 0, 0,
       "falha ao executar comando ping: exit status 2 - ping: connect: Network is unreachable"},
      {"success without a summary", "exit 0", 0, 0,
       "[Ping Parser Unix] não foi possível parsear as estatísticas de pacotes (PT ou EN)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTools tools;
    tools.Add("ping", c.body);
    const common::Result<report::PingResult> outcome = runPingWith(probedPing(), "alvo.invalid", 3);
    // Exactly one line, so the tool is started once and not retried, even after a failure.
    EXPECT_EQ(tools.Calls("ping"), "-c 3 -i 0.4 alvo.invalid\n");
    EXPECT_EQ(outcome.Err.Message(), c.error);
    EXPECT_EQ(outcome.Value.PacketsRecv, c.received);
    EXPECT_DOUBLE_EQ(outcome.Value.PacketLossPercent, c.loss);
  }
}

TEST(RunPing, StopsAPingThatOutlivesItsLimit) {
  FakeTools tools;
  tools.Add("ping", "echo '64 bytes from 192.0.2.1: icmp_seq=1 ttl=64 time=0.085 ms'; sleep 5");
  const auto started = std::chrono::steady_clock::now();
  const common::Result<report::PingResult> outcome = runPingWith(probedPing(), "192.0.2.1", 3, 300ms);
  // The bound lies between the 300 ms limit and the 5 s sleep: it leaves room for a slow machine,
  // yet fails if the run waits for the script to finish.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_EQ(outcome.Err.Message(), "comando ping excedeu o tempo limite de 300ms e foi interrompido");
  // Lets a caller recognise a timeout by its kind, without matching the text.
  EXPECT_TRUE(outcome.Err.Is(common::ErrorKind::Timeout));
  // The replies printed before the stop tell nothing about the loss: no result, the caller substitutes.
  EXPECT_EQ(outcome.Value.Target, "");
  EXPECT_EQ(outcome.Value.PacketsSent, 0);
}

TEST(ToolTimeLimits, FollowTheToolsOwnArguments) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::chrono::nanoseconds want;
  };
  // ping: count × interval, then 10 s for the last reply and 10 s of margin.
  const std::vector<Case> pings = {
      {"the run's default: 100 packets at 0.4 s", {"-c", "100", "-i", "0.4", "192.0.2.1"}, 60s},
      {"the pre-test: 5 packets at 0.4 s", {"-c", "5", "-i", "0.4", "10.1.1.1"}, 22s},
      {"the probe: 1 packet at 0.4 s", {"-c", "1", "-i", "0.4", "127.0.0.1"}, 20400ms},
      {"the one-second fallback interval", {"-c", "100", "-i", "1", "192.0.2.1"}, 120s},
      {"no interval: the tool's 1 s", {"-c", "3", "192.0.2.1"}, 23s},
      {"no count: as for one packet", {"-i", "0.4", "192.0.2.1"}, 20400ms},
      {"unreadable figures: the defaults", {"-c", "x", "-i", "-2", "192.0.2.1"}, 21s},
      {"an absurd count stops at a day", {"-c", "9223372036854775807", "-i", "1", "192.0.2.1"}, 24h},
  };
  // With c packets at interval i the limit is c × i + 20 s: 5 × 0.4 s + 20 s = 22 s. In the
  // unreadable row both x and -2 are replaced, giving 1 × 1 s + 20 s = 21 s. The largest 64-bit
  // count would overflow as nanoseconds, hence the cap.
  for (const Case& c : pings) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pingTimeLimit(c.arguments), c.want);
  }
  // traceroute: hops × probes × wait, then 10 s of margin, at most 3 minutes.
  const std::vector<Case> traceroutes = {
      {"every option accepted: 20 hops × 3 probes × 1 s", {"-w", "1", "-q", "3", "-n", "-m", "20", "192.0.2.1"}, 70s},
      {"wait rejected: the tool's 5 s", {"-q", "3", "-n", "-m", "20", "192.0.2.1"}, 3min},
      {"hops rejected: the tool's 30", {"-w", "1", "-q", "3", "-n", "192.0.2.1"}, 100s},
      {"a wait written MAX,HERE,NEAR", {"-w", "0.5,3,10", "-q", "1", "-m", "10", "192.0.2.1"}, 15s},
      {"an unreadable wait: the tool's 5 s", {"-w", "x", "-q", "1", "-m", "2", "192.0.2.1"}, 20s},
      {"no option at all, bounded", {"192.0.2.1"}, 3min},
  };
  // An option missing from the list counts with the tool's own default: without -w, 20 × 3 × 5 s =
  // 300 s is cut to 3 min. Of 0.5,3,10 only the first figure counts: 10 × 1 × 0.5 s + 10 s = 15 s.
  for (const Case& c : traceroutes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tracerouteTimeLimit(c.arguments), c.want);
  }
}

TEST(RunPing, FailsBeforeRunningWhenItCannot) {
  ToolState failedProbe{"ping", {}, "", common::Error("falha crítica ao determinar flags de ping")};
  struct Case {
    std::string name;
    ToolState tool;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"probe left no options", failedProbe, "sondagem de ping falhou: falha crítica ao determinar flags de ping"},
      {"tool not on the search path", probedPing(), "comando 'ping' não encontrado no PATH do sistema"},
  };
  // No tool is added, so neither row can find a ping. The first row must still report the probe's
  // error, which fixes the order: the probe result is checked before the search path.
  FakeTools nothing(/*alone=*/true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const common::Result<report::PingResult> outcome = runPingWith(c.tool, "127.0.0.1", 3);
    EXPECT_EQ(outcome.Err.Message(), c.error);
    EXPECT_EQ(outcome.Value.Target, "");
  }
}

}  // namespace
}  // namespace quorvane::nethealth
