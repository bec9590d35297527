// The state-network pre-test and what an unreachable state network leaves out: its targets,
// its resolvers, and which system resolvers still get asked.

#include <gtest/gtest.h>

#include "config/config.hpp"
#include "nethealth/run_fakes.hpp"

namespace quorvane::nethealth {
namespace {

using testing::describe;
using testing::FakeNetwork;
using testing::keysOf;
using testing::kUnreachableLine;
using testing::runLogged;
using testing::targetsOf;

TEST(StateNetworkTargets, AreRecognisedByTheirTextPrefixAlone) {
  struct Case {
    std::string Target;
    bool InTenNetwork;
  };
  for (const Case& c : std::vector<Case>{{"10.0.0.5", true},
                                         {"10.1.1.1", true},
                                         {"10.", true},
                                         {"100.1.1.1", false},
                                         {"110.1.1.1", false},
                                         {"10", false},
                                         {"dez.10.example", false},
                                         {"sistemas.intra.estado.example", false},
                                         {"", false}}) {
    EXPECT_EQ(isTenNetworkTarget(c.Target), c.InTenNetwork) << c.Target;
  }
  EXPECT_EQ(tenNetworkTargets({"8.8.8.8", "10.1.19.157", "100.1.1.1", "10.1.1.1"}),
            (std::vector<std::string>{"10.1.19.157", "10.1.1.1"}));
}

// Calls the pre-test directly, without a whole run. A target that fails with an error weighs the
// same as one that loses every packet: neither makes the network reachable.
TEST(StateNetworkPreTest, OneAnsweringTargetIsEnough) {
  struct Case {
    std::string Name;
    std::set<std::string> Silent;
    std::map<std::string, common::Error> Failing;
    bool WantReachable;
  };
  const common::Error failed("falha ao executar comando ping: exit status 2 - ");
  for (const Case& c : std::vector<Case>{
           {"one of two answers", {"10.1.1.1"}, {}, true},
           {"both silent", {"10.1.1.1", "10.1.1.2"}, {}, false},
           {"one silent, one failing", {"10.1.1.1"}, {{"10.1.1.2", failed}}, false},
       }) {
    SCOPED_TRACE(c.Name);
    FakeNetwork network;
    network.SilentTargets = c.Silent;
    network.FailingTargets = c.Failing;
    // The tool state has to be the fake's own. With any other, both pings would fail and the first
    // row would turn out unreachable.
    EXPECT_EQ(checkInternalConnectivity({"10.1.1.1", "10.1.1.2"}, 5, network.pingTool(), network.pieces()),
              c.WantReachable);
    // Both targets are pinged in each row, so an answer from one does not spare the other its
    // ping. The helper sorts, so nothing is said here about their order.
    EXPECT_EQ(network.pingedWith(5), (std::vector<std::string>{"10.1.1.1", "10.1.1.2"}));
  }
  FakeNetwork network;
  // An empty list gives false without a single ping. A catalogue without state targets is thus
  // treated as if the state network were down, which the next test follows through a whole run.
  EXPECT_FALSE(checkInternalConnectivity({}, 5, network.pingTool(), network.pieces()));
  EXPECT_TRUE(network.Pings.empty());
}

TEST(StateNetworkPreTest, WithoutStateTargetsNothingIsPretestedAndEverythingElseRuns) {
  config::NetworkCatalogue config;
  config.PingTargets = {"192.0.2.1", "100.1.1.1", "www.example.com"};
  config.TracerouteTargets = config.PingTargets;
  config.PublicDNSServers = {"8.8.8.8"};
  config.InternalDNSServers = {"10.1.1.2"};
  config.PublicDomains = {"www.example.com"};
  config.InternalDomains = {"intra.example"};
  config.PingCount = 4;
  config.PreTestPingCount = 2;
  FakeNetwork network;
  // The system resolver is also the public one, so it adds no lookups. What remains is one public
  // domain at one public server, and intra.example is asked nowhere.
  network.SystemDNS = {{"8.8.8.8"}, {}};
  auto [run, log] = runLogged(config, network);

  EXPECT_FALSE(run.Value.EstadualReachable);
  // The pre-test count of 2 differs from the main count of 4, so this finds pre-test pings and
  // nothing else.
  EXPECT_TRUE(network.pingedWith(2).empty());
  // The unreachable line is logged even though no pre-test ping was sent.
  EXPECT_EQ(log, std::vector<std::string>{kUnreachableLine});
  EXPECT_EQ(targetsOf(*run.Value.TargetPings), (std::vector<std::string>{"100.1.1.1", "192.0.2.1", "www.example.com"}));
  EXPECT_EQ(network.traced(), config.TracerouteTargets);
  EXPECT_EQ(network.lookedUp(), std::vector<std::string>{"www.example.com@8.8.8.8"});
}

// Mixes one silent state target, one public target whose ping fails and one that answers, to show
// that leaving out the state network is kept apart from an ordinary failure.
TEST(StateNetworkPreTest, AnUnreachableStateNetworkIsLeftOut) {
  config::NetworkCatalogue config;
  config.PingTargets = {"10.1.1.1", "192.0.2.1", "198.18.0.10"};
  config.TracerouteTargets = {"10.1.1.1", "198.18.0.10"};
  config.PingCount = 4;
  config.PreTestPingCount = 2;
  FakeNetwork network;
  network.SilentTargets = {"10.1.1.1"};
  network.FailingTargets = {{"192.0.2.1", common::Error("ping falhou")}};
  auto [run, log] = runLogged(config, network);

  EXPECT_FALSE(run.Value.EstadualReachable);
  EXPECT_EQ(network.pingedWith(2), std::vector<std::string>{"10.1.1.1"});
  EXPECT_EQ(network.pingedWith(4), (std::vector<std::string>{"192.0.2.1", "192.168.0.1", "198.18.0.10"}));
  // No entry at all for the state target; the failing public one counts every packet as lost.
  ASSERT_EQ(targetsOf(*run.Value.TargetPings), (std::vector<std::string>{"192.0.2.1", "198.18.0.10"}));
  // Pings end in no fixed order, so the failing one is looked up by target. The assertion above
  // guarantees that it is there, so the comparison does take place.
  for (const auto& ping : *run.Value.TargetPings) {
    if (ping.Target != "192.0.2.1") continue;
    report::PingResult lost;
    lost.Target = "192.0.2.1";
    // The fake's failed ping returns the target alone, so the 4 sent packets and the 100% loss can
    // only have been filled in by the run.
    lost.PacketsSent = 4;
    lost.PacketLossPercent = 100;
    EXPECT_EQ(describe(ping), describe(lost));
  }
  EXPECT_EQ(network.traced(), std::vector<std::string>{"198.18.0.10"});
  EXPECT_EQ(keysOf(*run.Value.Traceroutes), std::vector<std::string>{"198.18.0.10"});
  // The silent state target adds nothing to the error; it shows up only as the unreachable line in
  // the log.
  EXPECT_EQ(run.Err.Message(), "ping falhou");
  EXPECT_EQ(log, (std::vector<std::string>{kUnreachableLine, "nethealth: falha no ping para 192.0.2.1: ping falhou"}));
}

TEST(StateNetworkPreTest, DefaultCatalogueWithTheStateNetworkUnreachable) {
  // The callback finds no value for any name, so the settings are the built-in defaults whatever
  // the environment of the machine holds.
  const config::Settings settings = config::Load([](const std::string&) { return std::nullopt; });
  const config::NetworkCatalogue& config = settings.NetHealthConfig;
  ASSERT_EQ(config.PublicDomains.size(), 3u);
  // The expected lookups below use InternalDomains[0] only, so a second internal domain would need
  // its own entries there.
  ASSERT_EQ(config.InternalDomains.size(), 1u);
  const std::string edge = settings.PublicEdgeAddress;
  FakeNetwork network;
  // All four have to be silent, since one answer would be enough to make the state network
  // reachable.
  network.SilentTargets = {"10.1.1.1", "10.1.1.2", "10.1.1.40", "10.1.19.157"};
  network.SystemDNS = {{"8.8.8.8", "192.168.77.1"}, {}};
  auto [run, log] = runLogged(config, network);

  EXPECT_FALSE(run.Value.EstadualReachable);
  EXPECT_FALSE(run.Err) << run.Err.Message();
  EXPECT_EQ(network.pingedWith(5), (std::vector<std::string>{"10.1.1.1", "10.1.1.2", "10.1.1.40", "10.1.19.157"}));
  std::vector<std::string> pinged = {edge, "8.8.8.8"};
  // The place of the edge address in text order depends on the settings, so the list is sorted
  // here for the two sorted comparisons. traced() is compared in catalogue order instead, edge
  // first.
  std::sort(pinged.begin(), pinged.end());
  EXPECT_EQ(targetsOf(*run.Value.TargetPings), pinged);
  EXPECT_EQ(network.traced(), (std::vector<std::string>{edge, "8.8.8.8"}));
  EXPECT_EQ(keysOf(*run.Value.Traceroutes), pinged);
  EXPECT_EQ(run.Value.PingCmd, "ping -c 100 -i 0.4");

  std::vector<std::string> lookups;
  for (const auto& domain : config.PublicDomains) {
    for (const auto& server : {"8.8.8.8", "1.1.1.1"}) lookups.push_back(domain + "@" + server);
    lookups.push_back(domain + "@192.168.77.1");
  }
  lookups.push_back(config.InternalDomains[0] + "@192.168.77.1");
  std::sort(lookups.begin(), lookups.end());
  EXPECT_EQ(network.lookedUp(), lookups);
  EXPECT_EQ(run.Value.DNSQueries->size(), lookups.size());
}

// A system resolver counts as covered when the run already asks it as a public server, or as an
// internal one while the state network is reachable. Otherwise it is asked for the public and the
// internal domain alike.
TEST(StateNetworkPreTest, SystemResolversAreAskedUnlessAlreadyCovered) {
  struct Case {
    std::string Name;
    bool Reachable;
    std::vector<std::string> SystemServers;
    std::vector<std::string> WantLookups;  // sorted
  };
  // Both domains at two internal servers make 4 lookups, and the public domain at the public
  // server makes 5. Entries must be written in text order, because lookedUp() sorts and these
  // lists are not sorted again: ".100" comes before ".2".
  const std::vector<std::string> reachableBase = {"intra.example@10.1.1.100", "intra.example@10.1.1.2",
                                                  "www.example.com@10.1.1.100", "www.example.com@10.1.1.2",
                                                  "www.example.com@8.8.8.8"};
  for (const Case& c : std::vector<Case>{
           {"a public server is not asked again", true, {"8.8.8.8"}, reachableBase},
           {"an internal server is covered while the state network answers", true, {"10.1.1.2"}, reachableBase},
           {"an internal server is asked for every domain when it does not",
            false,
            {"10.1.1.2", "8.8.8.8"},
            {"intra.example@10.1.1.2", "www.example.com@10.1.1.2", "www.example.com@8.8.8.8"}},
           {"any other resolver is asked for every domain",
            false,
            {"192.168.0.1"},
            {"intra.example@192.168.0.1", "www.example.com@192.168.0.1", "www.example.com@8.8.8.8"}},
           {"no system resolver", false, {}, {"www.example.com@8.8.8.8"}},
       }) {
    SCOPED_TRACE(c.Name);
    config::NetworkCatalogue config;
    config.PingTargets = {"10.1.1.1"};
    config.PublicDNSServers = {"8.8.8.8"};
    config.InternalDNSServers = {"10.1.1.2", "10.1.1.100"};
    config.PublicDomains = {"www.example.com"};
    config.InternalDomains = {"intra.example"};
    FakeNetwork network;
    // The catalogue has a single state target, so its silence alone decides the pre-test.
    if (!c.Reachable) network.SilentTargets = {"10.1.1.1"};
    network.SystemDNS = {c.SystemServers, {}};
    auto run = runLogged(config, network).Outcome;

    EXPECT_EQ(run.Value.EstadualReachable, c.Reachable);
    // Repeated lookups would stay in the list, so this also shows that no resolver was asked twice
    // for the same domain.
    EXPECT_EQ(network.lookedUp(), c.WantLookups);
    EXPECT_EQ(run.Value.DNSQueries->size(), c.WantLookups.size());
  }
}

}  // namespace
}  // namespace quorvane::nethealth
