// Choosing a test server and measuring its latency.

#include <gtest/gtest.h>

#include "platform/ookla/fake_service.hpp"
#include "platform/ookla/ookla.hpp"

namespace quorvane::platform::ookla {
namespace {

using std::chrono::milliseconds;
using testing::FakeService;
using testing::FakeServiceOptions;
using testing::FakeTestServer;

// A server `km` away by the service's estimate (the user is not fetched in these tests).
FakeTestServer serverAt(std::string dir, double km, std::vector<milliseconds> delays = {}, int answers = -1) {
  // The coordinates must be numbers, because the fake service converts them when it builds its
  // list. With the user unknown they do not affect the ranking; Distance does.
  return FakeTestServer{.Dir = dir,
                        .Name = dir,
                        .Lat = "0",
                        .Lon = "0",
                        .Distance = km,
                        .LatencyDelays = std::move(delays),
                        .LatencyAnswers = answers};
}

// Keeps the order, so that comparing the names also checks the ranking.
std::vector<std::string> names(const std::vector<Server>& servers) {
  std::vector<std::string> out;
  for (const auto& s : servers) out.push_back(s.Name);
  return out;
}

TEST(OoklaChoice, ProbesTheFiveNearestAndKeepsThoseThatAnswerFastestFirst) {
  // Each probed server gets a warm-up and then a timed request, so the second delay decides: 0 ms
  // for "rapido", 60 for "medio" and 150 for "lento". "mudo" fails its warm-up, while "falha"
  // answers that and fails the timed probe.
  FakeService service(FakeServiceOptions{.Servers = {
                                             serverAt("lento", 1, {milliseconds(0), milliseconds(150)}),
                                             serverAt("mudo", 2, {}, 0),
                                             serverAt("rapido", 3),
                                             serverAt("medio", 4, {milliseconds(0), milliseconds(60)}),
                                             serverAt("falha", 5, {}, 1),
                                             serverAt("distante", 6),
                                         }});
  Client client(service.ClientSettings());
  auto [servers, listErr] = client.FetchServers();
  ASSERT_FALSE(listErr) << listErr.Message();

  // An empty list of preferred identifiers makes the client probe.
  auto [chosen, err] = client.ChooseServers(servers, {});
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(names(chosen), (std::vector<std::string>{"rapido", "medio", "lento"}));
  // A warm-up and a timed probe each; the sixth is not tried.
  EXPECT_EQ(service.LatencyRequests("rapido"), 2);
  // Two requests show that "falha" was dropped for its timed probe and not for its warm-up.
  EXPECT_EQ(service.LatencyRequests("falha"), 2);
  EXPECT_EQ(service.LatencyRequests("distante"), 0);
}

TEST(OoklaChoice, FailsWhenNoCandidateAnswers) {
  // The two fail at different steps: "a" at its first request, "b" at its second.
  FakeService service(FakeServiceOptions{.Servers = {serverAt("a", 1, {}, 0), serverAt("b", 2, {}, 1)}});
  Client client(service.ClientSettings());
  auto [servers, listErr] = client.FetchServers();
  ASSERT_FALSE(listErr) << listErr.Message();
  auto [chosen, err] = client.ChooseServers(servers, {});
  EXPECT_TRUE(err);
  EXPECT_TRUE(chosen.empty());
}

TEST(OoklaChoice, AStalledCandidateDoesNotOutlastTheLimit) {
  // "parado" is the nearer one and stalls for 1500 ms, so "ok" can be chosen only if the stalled
  // probe is given up and the other's result kept.
  FakeService service(FakeServiceOptions{.Servers = {serverAt("parado", 1, {milliseconds(1500)}), serverAt("ok", 2)}});
  Settings settings = service.ClientSettings();
  settings.ChoiceLimit = milliseconds(500);
  Client client(settings);
  auto [servers, listErr] = client.FetchServers();
  ASSERT_FALSE(listErr) << listErr.Message();
  const auto started = std::chrono::steady_clock::now();
  auto [chosen, err] = client.ChooseServers(servers, {});
  // The bound lies between the limit of 500 ms and the stall of 1500 ms, with slack for a slow
  // machine: waiting out the stall would break it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(1400));
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(names(chosen), std::vector<std::string>{"ok"});
}

TEST(OoklaChoice, PreferredIdentifiersChooseWithoutProbing) {
  FakeService service(FakeServiceOptions{.Servers = {serverAt("a", 1), serverAt("b", 2), serverAt("c", 3)}});
  Client client(service.ClientSettings());
  auto [servers, listErr] = client.FetchServers();
  ASSERT_FALSE(listErr) << listErr.Message();

  // Identifiers start at 5000 in list order, so "5002" is "c" and "5000" is "a". The result
  // follows the order of preference and not the distance, and the unknown "9999" is passed over.
  auto [chosen, err] = client.ChooseServers(servers, {"5002", "9999", "5000"});
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(names(chosen), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(service.LatencyRequests("a") + service.LatencyRequests("c"), 0);

  // When no preferred identifier is in the list the choice fails; it does not fall back on
  // probing.
  EXPECT_TRUE(client.ChooseServers(servers, {"9999"}).Err);
}

TEST(OoklaLatency, AveragesTenRoundTripsOverOneConnectionAfterAWarmUp) {
  // The warm-up is slow; the ten timed round trips alternate 20 and 60 ms: mean 40, deviation 20.
  std::vector<milliseconds> delays = {milliseconds(600)};
  // These fill places 1 to 10 behind the warm-up at place 0. With 11 requests the list does not
  // wrap, so the 600 ms delay is used once.
  for (int i = 0; i < 10; ++i) delays.push_back(milliseconds(i % 2 == 0 ? 20 : 60));
  FakeService service(FakeServiceOptions{.Servers = {serverAt("s", 1, delays)}});
  Client client(service.ClientSettings());
  auto [servers, listErr] = client.FetchServers();
  ASSERT_FALSE(listErr) << listErr.Message();

  auto [latency, err] = client.LatencyTest(servers[0]);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(service.LatencyRequests("s"), 11);
  // A second connection would add its setup time to a round trip that should hold the answer
  // alone.
  EXPECT_EQ(service.Connections("latency"), 1u);
  // The delays set the floor, as a sleep does not end early; the network and scheduling can only
  // add, so the upper bound is much looser.
  EXPECT_GE(latency.Mean, milliseconds(39));
  EXPECT_LT(latency.Mean, milliseconds(85));  // with the warm-up it would exceed 90
  EXPECT_GE(latency.Jitter, milliseconds(15));
  EXPECT_LT(latency.Jitter, milliseconds(45));  // with the warm-up it would exceed 150
}

TEST(OoklaLatency, FailsOnAFailedProbeOrWhenTheLimitPasses) {
  struct Case {
    const char* Name;
    FakeTestServer Server;
  };
  const std::vector<Case> cases = {
      {"a probe answered with an error", serverAt("s", 1, {}, 3)},
      {"a stalled probe", serverAt("s", 1, {milliseconds(0), milliseconds(1500)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeService service(FakeServiceOptions{.Servers = {c.Server}});
    Settings settings = service.ClientSettings();
    // Shorter than the stall of 1500 ms, so the second case ends by the limit. The first case
    // needs no limit: requests 0 to 2 succeed and request 3 gets a 500.
    settings.LatencyLimit = milliseconds(700);
    Client client(settings);
    auto [servers, listErr] = client.FetchServers();
    ASSERT_FALSE(listErr) << listErr.Message();
    auto [latency, err] = client.LatencyTest(servers[0]);
    EXPECT_TRUE(err);
    // Probes answered before the failure must not leave a partial mean behind.
    EXPECT_EQ(latency.Mean, std::chrono::nanoseconds(0));
  }
}

}  // namespace
}  // namespace quorvane::platform::ookla
