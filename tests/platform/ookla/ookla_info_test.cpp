// The service client's control-host requests: user information and the server list.

#include <gtest/gtest.h>

#include "platform/ookla/fake_service.hpp"
#include "platform/ookla/ookla.hpp"

namespace quorvane::platform::ookla {
namespace {

using testing::FakeService;
using testing::FakeServiceOptions;
using testing::FakeTestServer;

// The distances of these three run against the real ones from the user in Brasília: the service
// puts Goiânia first and Brasília last, while by position Brasília is nearest. The order of a
// result thus shows which distance ranked it.
const FakeTestServer kGoiania{.Dir = "goiania", .Name = "Goiânia", .Lat = "-16.6869", .Lon = "-49.2648", .Distance = 1};
const FakeTestServer kManaus{.Dir = "manaus", .Name = "Manaus", .Lat = "-3.1190", .Lon = "-60.0217", .Distance = 2};
const FakeTestServer kBrasilia{
    .Dir = "brasilia", .Name = "Brasília", .Lat = "-15.7801", .Lon = "-47.9292", .Distance = 3};

TEST(OoklaUserInfo, ReadsTheClientElementAndRejectsWhatIsNotOne) {
  struct Case {
    const char* Name;
    int Status;
    std::optional<std::string> Body;
    bool Fails;
  };
  const std::vector<Case> cases = {
      {"the service's document", 200, std::nullopt, false},
      {"an error status", 500, std::nullopt, true},
      {"an empty body", 200, "", true},
      {"no client element", 200, "<settings><server-config threadcount=\"4\"/></settings>", true},
      {"not XML", 200, "<settings><client ip=", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A body of nullopt makes the service send its default document, while one that is set is sent
    // as it stands, even when empty.
    FakeService service(FakeServiceOptions{.ConfigStatus = c.Status, .ConfigBody = c.Body});
    Client client(service.ClientSettings());
    auto [user, err] = client.FetchUserInfo();
    EXPECT_EQ(static_cast<bool>(err), c.Fails) << err.Message();
    if (c.Fails) continue;
    EXPECT_EQ(user.IP, testing::kFakeUserIP);
    EXPECT_EQ(user.Isp, testing::kFakeUserIsp);
    EXPECT_EQ(user.Lat, testing::kFakeUserLat);
    EXPECT_EQ(user.Lon, testing::kFakeUserLon);
    // A set of one element means that no request went out under another agent.
    EXPECT_EQ(service.UserAgents(), std::set<std::string>{service.ClientSettings().UserAgent});
  }
}

TEST(OoklaServerList, RanksByTheDistanceFromTheUserOnceTheUserIsKnown) {
  FakeService service(FakeServiceOptions{.Servers = {kGoiania, kManaus, kBrasilia}});
  Client client(service.ClientSettings());
  // Must come before FetchServers on the same client, which keeps the user's position and ranks by
  // it.
  ASSERT_FALSE(client.FetchUserInfo().Err);

  auto [servers, err] = client.FetchServers();
  ASSERT_FALSE(err) << err.Message();
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(servers[0].Name, "Brasília");
  // The service's own estimate was 3, so 5.20 can come only from the two positions.
  EXPECT_NEAR(servers[0].Distance, 5.20, 0.01);
  EXPECT_EQ(servers[1].Name, "Goiânia");
  EXPECT_NEAR(servers[1].Distance, 177.84, 0.01);
  EXPECT_EQ(servers[2].Name, "Manaus");
  EXPECT_NEAR(servers[2].Distance, 1936.77, 0.01);

  // Numbers in the list are read as texts.
  EXPECT_EQ(servers[0].ID, "5002");
  // The text passes through a number on its way. A trailing zero would be lost there, as in
  // Manaus's "-3.1190", so the comparison uses a value without one.
  EXPECT_EQ(servers[0].Lat, "-15.7801");
  EXPECT_EQ(servers[0].URL, service.UploadURL("brasilia"));
  EXPECT_EQ(servers[0].Host, "brasilia.example:8080");
  EXPECT_EQ(servers[0].Country, testing::kFakeCountry);
  EXPECT_EQ(servers[0].Sponsor, "Patrocinador brasilia");
}

TEST(OoklaServerList, KeepsTheServicesDistancesWithoutTheUser) {
  FakeService service(FakeServiceOptions{.Servers = {kBrasilia, kManaus, kGoiania}});
  // A new client that never fetched the user has no position to measure from. The servers are
  // listed farthest first, so an unsorted result would fail too.
  auto [servers, err] = Client(service.ClientSettings()).FetchServers();
  ASSERT_FALSE(err) << err.Message();
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(servers[0].Name, "Goiânia");
  EXPECT_EQ(servers[0].Distance, 1);
  EXPECT_EQ(servers[2].Name, "Brasília");
}

TEST(OoklaServerList, APositionOrDistanceThatIsNoNumberIsUnknown) {
  // "nan" and "inf" read as numbers; a server there would sit at a distance no order can place.
  const std::string list = R"([{"name":"Longe","lat":"nan","lon":"-47.9","distance":9},)"
                           R"({"name":"Perto","lat":"-15.7801","lon":"-47.9292","distance":8},)"
                           R"({"name":"Sem estimativa","lat":"inf","lon":"1","distance":"nan"}])";
  // The given list replaces the one made from Servers, so kBrasilia does not appear in the result.
  FakeService service(FakeServiceOptions{.Servers = {kBrasilia}, .ListBody = list});
  Client client(service.ClientSettings());
  ASSERT_FALSE(client.FetchUserInfo().Err);
  auto [servers, err] = client.FetchServers();
  ASSERT_FALSE(err) << err.Message();
  ASSERT_EQ(servers.size(), 3u);
  // Neither its position nor its distance is usable, so it counts as 0 and ranks first. "Perto"
  // has a valid position, and its listed 8 gives way to 5.20. "Longe" lacks a latitude and keeps
  // its listed 9, which gives the order 0, 5.20, 9.
  EXPECT_EQ(servers[0].Name, "Sem estimativa");
  EXPECT_EQ(servers[0].Distance, 0);
  EXPECT_EQ(servers[1].Name, "Perto");
  EXPECT_NEAR(servers[1].Distance, 5.20, 0.01);
  EXPECT_EQ(servers[2].Name, "Longe");
  EXPECT_EQ(servers[2].Distance, 9);
}

TEST(OoklaServerList, FailsWithoutAUsableList) {
  struct Case {
    const char* Name;
    int Status;
    std::string Body;
  };
  const std::vector<Case> cases = {
      {"an error status", 503, "[]"},
      {"an empty list", 200, "[]"},
      {"entries that are not servers", 200, "[1, \"a\"]"},
      {"not a list", 200, "{\"servers\": []}"},
      {"not JSON", 200, "[{\"url\":"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The 503 case carries a body that parses, and the object case is valid JSON of the wrong
    // shape, so neither the status nor the parsing alone can decide.
    FakeService service(FakeServiceOptions{.Servers = {kBrasilia}, .ListStatus = c.Status, .ListBody = c.Body});
    auto [servers, err] = Client(service.ClientSettings()).FetchServers();
    EXPECT_TRUE(err);
    // An error must come with no servers at all, so that a caller cannot take up a partial list.
    EXPECT_TRUE(servers.empty());
  }
}

}  // namespace
}  // namespace quorvane::platform::ookla
