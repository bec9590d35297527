#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.hpp"
#include "config/installation.hpp"

namespace quorvane::config {
namespace {

struct URLParts {
  std::string scheme;
  std::string host;
  std::string rest;  // path and query, as written
};

URLParts split(const std::string& url) {
  URLParts parts;
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return parts;
  parts.scheme = url.substr(0, schemeEnd);
  const auto hostStart = schemeEnd + 3;
  const auto hostEnd = url.find_first_of("/?#", hostStart);
  parts.host = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  if (hostEnd != std::string::npos) parts.rest = url.substr(hostEnd);
  return parts;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::uint32_t ipv4(const std::string& text) {
  in_addr addr{};
  EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &addr), 1) << text;
  return ntohl(addr.s_addr);
}

bool inBlock(const std::string& address, const std::string& cidr) {
  const auto slash = cidr.find('/');
  const int bits = std::stoi(cidr.substr(slash + 1));
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return (ipv4(address) & mask) == (ipv4(cidr.substr(0, slash)) & mask);
}

Settings defaults() {
  return Load([](const std::string&) { return std::optional<std::string>(); });
}

TEST(Installation, EmbeddedFileIsComplete) {
  auto [values, err] = ParseInstallation(EmbeddedInstallationJSON());
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(values.QuickCheckEndpoints.size(), 25u);
  EXPECT_EQ(values.ElectronicProcessServices.size(), 7u);
  EXPECT_EQ(values.PublicDomains.size(), 3u);
  EXPECT_EQ(values.InternalDomains.size(), 1u);
  for (const auto* text :
       {&values.CentralServerURL, &values.EstadualSpeedtestURL, &values.StatusPageURL, &values.PublicEdgeAddress,
        &values.PublicAddressBlock, &values.InternalSystemsDomain, &values.DeepInspectionPageURL}) {
    EXPECT_FALSE(text->empty());
  }
}

TEST(Installation, MalformedOrIncompleteTextIsAnError) {
  for (const char* text : {"", "{", "[]", "{\"central_server_url\": \"https://x.example\"}"}) {
    auto [values, err] = ParseInstallation(text);
    EXPECT_TRUE(err) << text;
  }
}

TEST(Catalogue, DefaultURLsUseTheInstallationHosts) {
  const Settings s = defaults();
  const auto central = split(s.ServerAPIURL);
  EXPECT_EQ(central.scheme, "https");
  EXPECT_EQ(central.rest, "");
  const auto estadual = split(s.EstadualURL);
  EXPECT_EQ(estadual.scheme, "https");
  EXPECT_EQ(estadual.rest, "");
  EXPECT_TRUE(endsWith(estadual.host, "." + s.InternalSystemsDomain)) << estadual.host;
  const auto status = split(s.StatusPageAPIURL);
  EXPECT_EQ(status.scheme, "https");
  EXPECT_EQ(status.rest, "/api/status");
}

TEST(Catalogue, NetworkTargets) {
  const Settings s = defaults();
  const auto& net = s.NetHealthConfig;
  const std::string edge = s.PublicEdgeAddress;
  EXPECT_EQ(net.PingTargets,
            (std::vector<std::string>{"10.1.1.1", "10.1.1.2", "10.1.1.40", "10.1.19.157", edge, "8.8.8.8"}));
  EXPECT_EQ(net.TracerouteTargets, (std::vector<std::string>{"10.1.1.2", "10.1.1.40", "10.1.19.157", edge, "8.8.8.8"}));
  EXPECT_EQ(net.PublicDNSServers, (std::vector<std::string>{"8.8.8.8", "1.1.1.1"}));
  EXPECT_EQ(net.InternalDNSServers, (std::vector<std::string>{"10.1.1.2", "10.1.1.100"}));
  EXPECT_EQ(net.PingCount, 100);
  EXPECT_EQ(net.PreTestPingCount, 5);

  ASSERT_EQ(s.PublicIPPools.size(), 1u);
  EXPECT_TRUE(endsWith(s.PublicIPPools[0], "/18"));
  EXPECT_TRUE(inBlock(edge, s.PublicIPPools[0])) << edge << " outside " << s.PublicIPPools[0];

  ASSERT_EQ(net.PublicDomains.size(), 3u);
  EXPECT_EQ(net.PublicDomains[0], split(s.AppHealthEndpoints[1].URL).host);   // the search site
  EXPECT_EQ(net.PublicDomains[1], split(s.AppHealthEndpoints[7].URL).host);   // the public systems portal
  EXPECT_EQ(net.PublicDomains[2], split(s.AppHealthEndpoints[16].URL).host);  // the inbox service
  EXPECT_EQ(net.InternalDomains, std::vector<std::string>{"www." + s.InternalSystemsDomain});

  EXPECT_EQ(s.VPNPools,
            (std::vector<std::string>{"10.254.253.0/24", "10.254.250.0/24", "10.254.251.0/24", "10.254.252.0/24",
                                      "10.254.227.0/24", "10.254.228.0/24", "10.254.0.0/24", "10.254.2.0/24"}));
}

TEST(Catalogue, QuickCheckEntriesHaveTheirShapes) {
  enum Shape { HostOnly, HostSlash, Page, Wsdl, PathSlash, VersionedAPI };
  const std::vector<Shape> shapes = {HostOnly,  HostOnly, HostOnly, HostOnly,  HostOnly,  HostOnly,     HostOnly,
                                     HostOnly,  Page,     Wsdl,     PathSlash, PathSlash, VersionedAPI, Wsdl,
                                     HostOnly,  Wsdl,     HostOnly, HostSlash, HostOnly,  HostOnly,     HostOnly,
                                     HostSlash, HostOnly, HostOnly, HostSlash};
  const Settings s = defaults();
  ASSERT_EQ(s.AppHealthEndpoints.size(), shapes.size());
  std::set<std::string> seen;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const auto& entry = s.AppHealthEndpoints[i];
    SCOPED_TRACE("entry " + std::to_string(i + 1) + ": " + entry.URL);
    EXPECT_TRUE(seen.insert(entry.URL).second) << "duplicate URL";
    EXPECT_EQ(entry.SanityCheck, i == 0);
    const auto parts = split(entry.URL);
    EXPECT_EQ(parts.scheme, i == 13 ? "http" : "https");
    EXPECT_FALSE(parts.host.empty());
    switch (shapes[i]) {
      case HostOnly:
        EXPECT_EQ(parts.rest, "");
        break;
      case HostSlash:
        EXPECT_EQ(parts.rest, "/");
        break;
      case Page:
        EXPECT_GT(parts.rest.size(), 1u);
        EXPECT_EQ(parts.rest.find('?'), std::string::npos);
        break;
      case Wsdl:
        EXPECT_TRUE(endsWith(parts.rest, "?wsdl"));
        break;
      case PathSlash:
        EXPECT_GT(parts.rest.size(), 1u);
        EXPECT_TRUE(endsWith(parts.rest, "/"));
        break;
      case VersionedAPI:
        EXPECT_NE(parts.rest.find("/v1"), std::string::npos);
        break;
    }
  }
  EXPECT_TRUE(endsWith(split(s.AppHealthEndpoints[0].URL).host, ".example"));
  EXPECT_EQ(split(s.AppHealthEndpoints[14].URL).host, split(s.AppHealthEndpoints[15].URL).host);
  EXPECT_EQ(s.AppHealthEndpoints[18].URL, s.ServerAPIURL);
}

TEST(Catalogue, DeepInspectionEndpoints) {
  const Settings s = defaults();
  const auto& deep = s.DeepHealth;
  EXPECT_EQ(deep.HitCount, 30);
  EXPECT_EQ(deep.NumWorkers, 6);
  EXPECT_EQ(deep.InterHitDelayMs, 1500);
  ASSERT_EQ(deep.Endpoints.size(), 9u);

  EXPECT_EQ(deep.Endpoints[0].URL, s.ServerAPIURL + "/healthz");
  EXPECT_EQ(deep.Endpoints[0].ExpectedString, "{\"status\":\"alive\"}");
  EXPECT_EQ(deep.Endpoints[1].URL, s.AppHealthEndpoints[8].URL);
  EXPECT_EQ(deep.Endpoints[1].ExpectedString, "Esqueci a senha");

  const std::string publicSystemsDomain = s.NetHealthConfig.PublicDomains[1].substr(4);  // drop "www."
  std::set<std::string> hosts;
  for (std::size_t i = 2; i < 9; ++i) {
    const auto& endpoint = deep.Endpoints[i];
    SCOPED_TRACE(endpoint.URL);
    EXPECT_EQ(endpoint.ExpectedString, "{\"status\":\"UP\",\"groups\":[\"liveness\",\"readiness\"]}");
    const auto parts = split(endpoint.URL);
    EXPECT_EQ(parts.scheme, "https");
    EXPECT_TRUE(endsWith(parts.host, "." + publicSystemsDomain));
    EXPECT_TRUE(endsWith(parts.rest, "/actuator/health"));
    EXPECT_EQ(std::count(parts.rest.begin(), parts.rest.end(), '/'), 3) << "host/<service>/actuator/health";
    hosts.insert(parts.host);
  }
  EXPECT_EQ(hosts.size(), 7u);
  EXPECT_EQ(split(deep.Endpoints[2].URL).host, split(s.AppHealthEndpoints[16].URL).host);
  EXPECT_EQ(split(deep.Endpoints[3].URL).host, split(s.AppHealthEndpoints[17].URL).host);
}

TEST(Catalogue, ThresholdProfiles) {
  const ThresholdTable t = defaults().Thresholds;
  // Spot checks of the values the analysis relies on.
  EXPECT_EQ(t.Estadual.Latency.Warn, 20);
  EXPECT_EQ(t.EstadualVPN.Latency.Warn, 250);
  EXPECT_EQ(t.Internet.Download.Warn, 20);
  EXPECT_EQ(t.Internet.Download.Bad, 10);
  EXPECT_EQ(t.Internet.TTFB.Bad, 1500);
  EXPECT_EQ(t.Estadual.PacketLoss.Warn, 0.1);
  EXPECT_EQ(t.EstadualVPN.TLSHandshake.Bad, 1500);
  EXPECT_EQ(t.Estadual.TCPConnection.Warn, 50);
  EXPECT_EQ(t.Internet.Upload.Bad, 5);
}

}  // namespace
}  // namespace quorvane::config
