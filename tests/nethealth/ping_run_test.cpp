#include <gtest/gtest.h>

#include "nethealth/probe_fake_tools.hpp"
#include "nethealth/tool_state.hpp"

namespace quorvane::nethealth {
namespace {

using namespace std::chrono_literals;
using testing::FakeTools;

ToolState probedPing() { return {"ping", {"-c", "%d", "-i", "0.4"}, "ping -c <count> -i 0.4", {}}; }

std::string printing(const std::string& fixture, int status) {
  return "cat '" + std::string(QV_FIXTURES_DIR) + "/nethealth/ping/" + fixture + "'\nexit " + std::to_string(status);
}

TEST(RunPing, OutcomeFollowsStatusAndOutput) {
  struct Case {
    std::string name;
    std::string body;
    std::int64_t received;
    double loss;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"success is parsed", printing("iputils_all_answered.txt", 0), 5, 0, ""},
      {"total loss exits 1 but its summary counts", printing("iputils_all_lost.txt", 1), 0, 100, ""},
      {"failure without output reports status and standard error",
       "echo 'ping: alvo.invalid: Name or service not known' >&2; exit 2", 0, 0,
       "falha ao executar comando ping: exit status 2 - ping: alvo.invalid: Name or service not known\n"},
      {"success without a summary", "exit 0", 0, 0,
       "[Ping Parser Unix] não foi possível parsear as estatísticas de pacotes (PT ou EN)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTools tools;
    tools.Add("ping", c.body);
    const PingOutcome outcome = runPingWith(probedPing(), "alvo.invalid", 3);
    EXPECT_EQ(tools.Calls("ping"), "-c 3 -i 0.4 alvo.invalid\n");
    EXPECT_EQ(outcome.Err.Message(), c.error);
    EXPECT_EQ(outcome.Result.PacketsRecv, c.received);
    EXPECT_DOUBLE_EQ(outcome.Result.PacketLossPercent, c.loss);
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
  FakeTools nothing(/*alone=*/true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PingOutcome outcome = runPingWith(c.tool, "127.0.0.1", 3);
    EXPECT_EQ(outcome.Err.Message(), c.error);
    EXPECT_EQ(outcome.Result.Target, "");
  }
}

}  // namespace
}  // namespace quorvane::nethealth
