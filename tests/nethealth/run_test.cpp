// The network run on a scripted network: order of operations, what lands in the record,
// the tools' probes, traceroutes, and how failures are logged and joined.

#include <gtest/gtest.h>

#include <algorithm>

#include "nethealth/run_fakes.hpp"
#include "support/sanitizers.hpp"

namespace quorvane::nethealth {
namespace {

using testing::describe;
using testing::FakeNetwork;
using testing::keysOf;
using testing::kUnreachableLine;
using testing::runLogged;
using testing::targetsOf;

// With an untouched fake the one state target answers, so the pre-test passes. A run then sends 4
// pings: one pre-test with 2 packets, then the gateway and both targets with 4 each.
config::NetworkCatalogue smallConfig() {
  config::NetworkCatalogue config;
  config.PingTargets = {"10.1.1.1", "192.0.2.1"};
  config.TracerouteTargets = {"10.1.1.1", "192.0.2.1"};
  config.PublicDNSServers = {"8.8.8.8"};
  config.InternalDNSServers = {"10.1.1.2"};
  config.PublicDomains = {"www.example.com"};
  config.InternalDomains = {"intra.example"};
  config.PingCount = 4;
  config.PreTestPingCount = 2;
  return config;
}

// Zero and negative counts both fall back, to 100 for the main pings and 5 for the pre-test, and
// each count does so on its own field. The last row shows that valid counts pass through
// unchanged.
TEST(NetworkRun, CountsBelowOneTakeTheirDefaults) {
  struct Case {
    std::int64_t PingCount, PreTestPingCount, WantPing, WantPreTest;
    std::string WantCmd;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 100, 5, "ping -c 100 -W 100"},
                                         {-1, -7, 100, 5, "ping -c 100 -W 100"},
                                         {7, 3, 7, 3, "ping -c 7 -W 7"}}) {
    SCOPED_TRACE(c.PingCount);
    config::NetworkCatalogue config = smallConfig();
    config.PingCount = c.PingCount;
    config.PreTestPingCount = c.PreTestPingCount;
    FakeNetwork network;
    // The placeholder stands twice, so the expected command proves that each occurrence is
    // replaced: a count of 7 gives "ping -c 7 -W 7".
    network.PingDisplay = "ping -c <count> -W <count>";
    auto run = runLogged(config, network).Outcome;

    EXPECT_EQ(run.Value.PingCmd, c.WantCmd);
    EXPECT_EQ(network.pingedWith(c.WantPreTest), std::vector<std::string>{"10.1.1.1"});
    EXPECT_EQ(network.pingedWith(c.WantPing), (std::vector<std::string>{"10.1.1.1", "192.0.2.1", "192.168.0.1"}));
    // One pre-test ping and three main pings are accounted for above, so a total of 4 rules out a
    // ping sent with some other count.
    EXPECT_EQ(network.Pings.size(), 4u);
  }
}

// The order is proven in two ways: Steps for the calls made one after another, and the recorded
// timestamps for pings, lookups and traceroutes, which do not appear in Steps.
TEST(NetworkRun, FillsTheRecordFromEveryPieceInOrder) {
  FakeNetwork network;
  auto [run, log] = runLogged(smallConfig(), network);

  EXPECT_FALSE(run.Err) << run.Err.Message();
  // A run in which everything answers writes nothing at all, so any line in the log of another
  // test comes from what that test scripted.
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(run.Value.EstadualReachable);
  EXPECT_FALSE(run.Value.EstadualDivergency);
  EXPECT_EQ(run.Value.TracerouteCmd, "traceroute -w 1 -q 3 -n -m 20");
  EXPECT_EQ(run.Value.PingCmd, "ping -c 4 -i 0.4");
  // An assertion rather than an expectation, because the next line reads through the optional and
  // must not run when it is empty.
  ASSERT_TRUE(run.Value.InterfaceInfo.has_value());
  EXPECT_EQ(run.Value.InterfaceInfo->at(0).Name, "eth0");
  EXPECT_EQ(run.Value.SystemDNS.Servers, std::vector<std::string>{"192.168.0.1"});
  ASSERT_TRUE(run.Value.RoutingTable.has_value());
  EXPECT_EQ(run.Value.RoutingTable->at(0).Gateway, "192.168.0.1");
  EXPECT_EQ(run.Value.GatewayPing.Target, "192.168.0.1");
  EXPECT_EQ(run.Value.GatewayPing.PacketsRecv, 4);
  EXPECT_EQ(targetsOf(*run.Value.TargetPings), (std::vector<std::string>{"10.1.1.1", "192.0.2.1"}));
  // Compares with what the fake was asked instead of a fixed number: one record entry for each
  // lookup made.
  EXPECT_EQ(run.Value.DNSQueries->size(), network.Lookups.size());
  EXPECT_EQ(run.Value.TracerouteMode, "sequential");
  EXPECT_EQ(keysOf(*run.Value.Traceroutes), (std::vector<std::string>{"10.1.1.1", "192.0.2.1"}));

  // The traceroute probe comes before the ping probe, and the routing tool is checked for before
  // the table is read.
  EXPECT_EQ(network.Steps, (std::vector<std::string>{"probeTraceroute", "probePing", "getInterfaces", "getDNSServers",
                                                     "hasRoutingTool", "getRoutingTable", "defaultGateway"}));
  // Pre-test, then the gateway alone, then the concurrent phase, then the traceroutes.
  const auto& pings = network.Pings;
  ASSERT_EQ(pings.size(), 4u);
  // The first two positions are fixed because the pre-test and the gateway ping each finish before
  // the next phase starts. The two target pings behind them may be recorded in either order.
  EXPECT_EQ(pings[0].Count, 2);
  EXPECT_EQ(pings[1].Target, "192.168.0.1");
  // Less-or-equal, since without a scripted delay two neighbouring clock readings may be the same.
  EXPECT_LE(pings[0].End, pings[1].Start);
  for (std::size_t i = 2; i < pings.size(); ++i) EXPECT_LE(pings[1].End, pings[i].Start);
  EXPECT_EQ(network.traced(), (std::vector<std::string>{"10.1.1.1", "192.0.2.1"}));
  // Traceroutes are recorded in call order, so ending before the first one means ending before all
  // of them.
  for (const auto& call : network.Pings) EXPECT_LE(call.End, network.Traceroutes[0].Start);
  for (const auto& call : network.Lookups) EXPECT_LE(call.End, network.Traceroutes[0].Start);
}

// Both probes are needed before anything is measured. Each row breaks one of them and checks that
// the run returns its error with an otherwise untouched record.
TEST(NetworkRun, AFailedToolProbeStopsTheRunAtOnce) {
  struct Case {
    std::string Name;
    common::Error TracerouteProbe, PingProbe;
    std::string WantMessage;
    std::vector<std::string> WantSteps;
  };
  const common::Error tracerouteCause(
      "sondagem de traceroute falhou: não foi possível determinar flags válidos para traceroute no Linux");
  const common::Error pingCause("sondagem de ping falhou: falha crítica ao determinar flags de ping");
  // An empty error means that the probe succeeds. In the first row the ping probe is not even
  // tried, in the second it is the last step taken.
  for (const Case& c : std::vector<Case>{
           {"traceroute",
            tracerouteCause,
            {},
            "falha na sondagem de flags do traceroute: " + tracerouteCause.Message(),
            {"probeTraceroute"}},
           {"ping",
            {},
            pingCause,
            "falha na sondagem de flags do ping: " + pingCause.Message(),
            {"probeTraceroute", "probePing"}},
       }) {
    SCOPED_TRACE(c.Name);
    FakeNetwork network;
    network.TracerouteProbeError = c.TracerouteProbe;
    network.PingProbeError = c.PingProbe;
    auto [run, log] = runLogged(smallConfig(), network);

    EXPECT_EQ(run.Err.Message(), c.WantMessage);
    // The cause is dereferenced on the next line, so a null one has to end the test here.
    ASSERT_NE(run.Err.Cause(), nullptr);
    // An Error is true in a condition when it holds a failure, so this picks the one probe error
    // set in the row and compares it without the prefix the run put in front.
    EXPECT_EQ(run.Err.Cause()->Message(), (c.TracerouteProbe ? c.TracerouteProbe : c.PingProbe).Message());
    EXPECT_FALSE(run.Value.EstadualReachable);
    // A failed probe is reported through the returned error alone; no log line goes with it.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(network.Steps, c.WantSteps);
    EXPECT_TRUE(network.Pings.empty());
    EXPECT_TRUE(network.Lookups.empty());
    EXPECT_TRUE(network.Traceroutes.empty());
    // The fresh record: empty lists and map, nothing else.
    ASSERT_TRUE(run.Value.TargetPings && run.Value.DNSQueries && run.Value.Traceroutes);
    EXPECT_TRUE(run.Value.TargetPings->empty());
    EXPECT_TRUE(run.Value.DNSQueries->empty());
    EXPECT_TRUE(run.Value.Traceroutes->empty());
    EXPECT_EQ(run.Value.PingCmd, "");
    // Empty in the ping row too, where the traceroute probe did succeed: no command is kept unless
    // both probes pass.
    EXPECT_EQ(run.Value.TracerouteCmd, "");
    EXPECT_EQ(run.Value.TracerouteMode, "");
  }
}

// Skipping still leaves a map in the record, present but empty. The mode is what tells it apart
// from a sequential pass that found no hops.
TEST(NetworkRun, WithoutTracerouteTargetsTracingIsSkipped) {
  config::NetworkCatalogue config = smallConfig();
  config.TracerouteTargets.clear();
  FakeNetwork network;
  auto run = runLogged(config, network).Outcome;

  EXPECT_EQ(run.Value.TracerouteMode, "skipped");
  ASSERT_TRUE(run.Value.Traceroutes.has_value());
  EXPECT_TRUE(run.Value.Traceroutes->empty());
  EXPECT_TRUE(network.Traceroutes.empty());
}

TEST(NetworkRun, OnlyTraceroutesWithHopsAreKept) {
  config::NetworkCatalogue config = smallConfig();
  // One target for each outcome: no hops without an error, the fake's default single hop, and an
  // error.
  config.TracerouteTargets = {"192.0.2.1", "192.0.2.2", "192.0.2.3"};
  FakeNetwork network;
  network.Traces["192.0.2.1"] = {};  // blank output: no hop, no error
  network.Traces["192.0.2.3"] = {{}, common::Error("falha ao executar comando traceroute: exit status 1")};
  auto [run, log] = runLogged(config, network);

  EXPECT_EQ(run.Value.TracerouteMode, "sequential");
  // All three are traced, so a result without hops does not end the pass.
  EXPECT_EQ(network.traced(), config.TracerouteTargets);
  EXPECT_EQ(keysOf(*run.Value.Traceroutes), std::vector<std::string>{"192.0.2.2"});
  EXPECT_EQ(run.Value.Traceroutes->at("192.0.2.2").at(0).Address, "192.0.2.2");
  EXPECT_EQ(run.Err.Message(), "falha ao executar comando traceroute: exit status 1");
  EXPECT_EQ(log, std::vector<std::string>{"nethealth: falha no traceroute para 192.0.2.3: falha ao executar comando "
                                          "traceroute: exit status 1"});
}

// Breaks every piece that can be scripted to fail, except the probes, and shows that the run
// carries on through all of them. There is no state target, so the log opens with the unreachable
// line.
TEST(NetworkRun, EveryFailureIsLoggedAndJoinedInOrder) {
  config::NetworkCatalogue config = smallConfig();
  config.PingTargets = {"192.0.2.1", "192.0.2.2", "192.0.2.9"};
  config.TracerouteTargets = {"192.0.2.3", "192.0.2.4"};
  FakeNetwork network;
  network.Interfaces = {{}, common::Error("falha ao listar interfaces: permissão negada")};
  network.SystemDNS = {{}, common::Error("nenhum nameserver encontrado em /etc/resolv.conf")};
  network.Routes = {{}, common::Error("falha ao executar ip route: exit status 1")};
  network.Gateway = {"", common::Error("nenhuma rota padrão")};
  // The second target fails first: ping errors keep the order in which they happened.
  network.FailingTargets = {{"192.0.2.1", common::Error("ping um")}, {"192.0.2.2", common::Error("ping dois")}};
  network.PingDelays = {{"192.0.2.1", quorvane::testing::SanitizerTime(std::chrono::milliseconds(200))}};
  network.Traces = {{"192.0.2.3", {{}, common::Error("trace três")}},
                    {"192.0.2.4", {{}, common::Error("trace quatro")}}};
  auto [run, log] = runLogged(config, network);

  // Eight messages joined by "; ": four from the sequential steps, two pings, two traceroutes.
  // Only the gateway message gains a prefix, from the step that looks the gateway up.
  EXPECT_EQ(run.Err.Message(),
            "falha ao listar interfaces: permissão negada; nenhum nameserver encontrado em /etc/resolv.conf; "
            "falha ao executar ip route: exit status 1; falha ao descobrir o gateway padrão: nenhuma rota padrão; "
            "ping dois; ping um; trace três; trace quatro");
  // Nine lines: the unreachable one, which has no counterpart in the returned error, and one for
  // each of the eight failures in the same order.
  EXPECT_EQ(log, (std::vector<std::string>{
                     kUnreachableLine,
                     "WARN: nethealth falhou ao listar interfaces: falha ao listar interfaces: permissão negada",
                     "WARN: nethealth falhou ao detectar DNS do sistema: nenhum nameserver encontrado em "
                     "/etc/resolv.conf",
                     "nethealth: erro ao obter tabela de roteamento: falha ao executar ip route: exit status 1",
                     "nethealth: falha no teste de gateway: falha ao descobrir o gateway padrão: nenhuma rota padrão",
                     "nethealth: falha no ping para 192.0.2.2: ping dois",
                     "nethealth: falha no ping para 192.0.2.1: ping um",
                     "nethealth: falha no traceroute para 192.0.2.3: trace três",
                     "nethealth: falha no traceroute para 192.0.2.4: trace quatro",
                 }));

  // A list that could not be read stays unset instead of becoming an empty list, so the record
  // tells "failed" from "nothing found".
  EXPECT_FALSE(run.Value.InterfaceInfo.has_value());
  EXPECT_FALSE(run.Value.SystemDNS.Servers.has_value());
  EXPECT_FALSE(run.Value.RoutingTable.has_value());
  // With no address to ping, the gateway result keeps its default values; it is not filled in as
  // lost.
  EXPECT_EQ(describe(run.Value.GatewayPing), describe(report::PingResult{}));
  // The helper returns its targets sorted, so this comparison holds only while PingTargets above
  // is listed in text order.
  EXPECT_EQ(network.pingedWith(4), config.PingTargets);  // no gateway ping without a gateway
  EXPECT_TRUE(run.Value.Traceroutes->empty());
  // A failed ping counts every packet as lost; lookups failures never reach the error.
  report::PingResult lost;
  lost.Target = "192.0.2.2";
  lost.PacketsSent = 4;
  lost.PacketLossPercent = 100;
  // Results come in completion order: the two quick ones race each other, the delayed one ends last.
  ASSERT_EQ(run.Value.TargetPings->size(), 3u);
  const auto& quickFailure =
      run.Value.TargetPings->at(0).Target == "192.0.2.2" ? run.Value.TargetPings->at(0) : run.Value.TargetPings->at(1);
  const auto& quickSuccess =
      run.Value.TargetPings->at(0).Target == "192.0.2.2" ? run.Value.TargetPings->at(1) : run.Value.TargetPings->at(0);
  EXPECT_EQ(describe(quickFailure), describe(lost));
  EXPECT_EQ(quickSuccess.Target, "192.0.2.9");
  lost.Target = "192.0.2.1";
  EXPECT_EQ(describe(run.Value.TargetPings->at(2)), describe(lost));
}

// Unlike the case without a default route, the address is known here, so the result names the
// gateway and counts all 4 packets as sent and lost.
TEST(NetworkRun, AGatewayPingThatFailsCountsEveryPacketLost) {
  const std::string unparsable = "[Ping Parser Unix] não foi possível parsear as estatísticas de pacotes (PT ou EN)";
  // A failed command, unreadable output and a timeout all lead to the same substitute; only the
  // message passed on differs.
  const std::vector<std::string> failures = {
      "falha ao executar comando ping: exit status 2 - erro",
      unparsable,  // the fake leaves only the target, as the parser does
      "comando ping excedeu o tempo limite de 1m0s e foi interrompido",
  };
  for (const std::string& failure : failures) {
    SCOPED_TRACE(failure);
    FakeNetwork network;
    // The gateway is not among the catalogue's ping targets, so this breaks the gateway ping and
    // no other. That is why one message and one log line are expected below.
    network.FailingTargets = {{"192.168.0.1", common::Error(failure)}};
    auto [run, log] = runLogged(smallConfig(), network);

    EXPECT_EQ(run.Err.Message(), failure);
    // The same substitute as a failed target ping, so that the analysis grades it as lost.
    report::PingResult lost;
    lost.Target = "192.168.0.1";
    lost.PacketsSent = 4;
    lost.PacketLossPercent = 100;
    EXPECT_EQ(describe(run.Value.GatewayPing), describe(lost));
    EXPECT_EQ(log, std::vector<std::string>{"nethealth: falha no teste de gateway: " + failure});
  }
}

// Total loss read from the output is a result, not an error. The parsed text goes through the
// gateway step unchanged, and the "+4 errors" part must not upset the figures around it.
TEST(NetworkRun, AGatewayThatAnswersWithErrorsOnlyIsLost) {
  // What iputils prints when the gateway does not answer and the host reports it unreachable.
  const common::Result<report::PingResult> parsed = parsePingOutput(
      "--- 192.168.0.1 ping statistics ---\n"
      "4 packets transmitted, 0 received, +4 errors, 100% packet loss, time 3062ms\n",
      "192.168.0.1");
  FakeNetwork network;
  Pieces pieces = network.pieces();
  pieces.DefaultGateway = [] { return common::Result<std::string>{"192.168.0.1", {}}; };
  // Replaces the fake's ping, and with it the tool check and the recording. It refers to parsed,
  // which must live as long as pieces does, and ignores the count, so the 4 sent packets below
  // come from the text.
  pieces.RunPingTest = [&parsed](const ToolState&, const std::string&, std::int64_t) { return parsed; };
  const common::Result<report::PingResult> gateway = runGatewayPingTest(4, network.pingTool(), pieces);

  EXPECT_FALSE(gateway.Err) << gateway.Err.Message();
  EXPECT_EQ(gateway.Value.PacketsSent, 4);
  EXPECT_EQ(gateway.Value.PacketsRecv, 0);
  EXPECT_DOUBLE_EQ(gateway.Value.PacketLossPercent, 100);
}

// A host without the tool is no failure: the table stays unset as after a failed read, but the
// error is empty and the log has an INFO line only.
TEST(NetworkRun, WithoutTheRoutingToolRoutesAreSkippedQuietly) {
  FakeNetwork network;
  network.RoutingToolPresent = false;
  auto [run, log] = runLogged(smallConfig(), network);

  EXPECT_FALSE(run.Err) << run.Err.Message();
  EXPECT_FALSE(run.Value.RoutingTable.has_value());
  // Checks that the table was not requested at all, rather than requested and thrown away.
  EXPECT_EQ(std::count(network.Steps.begin(), network.Steps.end(), "getRoutingTable"), 0);
  EXPECT_EQ(log, std::vector<std::string>{"INFO (nethealth): Ferramenta de roteamento não disponível. Ignorando."});
}

}  // namespace
}  // namespace quorvane::nethealth
