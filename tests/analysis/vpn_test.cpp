#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/labels.hpp"
#include "analysis/vpn.hpp"
#include "test_settings.hpp"

namespace quorvane::analysis {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Factors = std::vector<std::string>;

const std::vector<std::string> kVPNPools = {"10.254.253.0/24", "10.254.250.0/24", "10.254.251.0/24", "10.254.252.0/24",
                                            "10.254.227.0/24", "10.254.228.0/24", "10.254.0.0/24",   "10.254.2.0/24"};

constexpr const char* kStatePublicIP = "198.18.5.20";
constexpr const char* kDiscarded =
    "VPN Descartada: Probabilidade baixa ou evidência única insuficiente (Considerado Falso Positivo).";

// Owns the evidence that VPNEvidence only refers to.
struct Evidence {
  std::vector<report::RouteEntry> routes{};
  std::vector<report::InterfaceInfo> interfaces{};
  std::vector<report::PingResult> pings{};
  TraceMap traceroutes{};
  std::string publicIP{};
  std::string estadualIP{};
  std::string internetIP{};

  report::VPNAnalysisResult analyze(const std::vector<std::string>& publicPools = {kStateBlock},
                                    const std::vector<std::string>& vpnPools = kVPNPools) const {
    return analyzeVPN({routes, interfaces, pings, &traceroutes, publicIP, estadualIP, internetIP}, publicPools,
                      vpnPools);
  }
};

report::InterfaceInfo iface(std::string name, std::vector<std::string> addresses = {}) {
  report::InterfaceInfo i;
  i.Name = std::move(name);
  i.IPAddresses = std::move(addresses);
  i.IsUp = true;
  return i;
}

report::RouteEntry route(std::string destination, std::string interface) {
  return {std::move(destination), "", std::move(interface), 0};
}

report::PingResult ping(std::string target, double loss, std::chrono::nanoseconds avg) {
  report::PingResult p;
  p.Target = std::move(target);
  p.PacketLossPercent = loss;
  p.AvgLatency = avg;
  return p;
}

std::vector<report::TraceHop> hops(int count, const std::string& last, bool lastSucceeded = true) {
  std::vector<report::TraceHop> list;
  for (int ttl = 1; ttl <= count; ++ttl) {
    const bool isLast = ttl == count;
    list.push_back(
        {ttl, isLast ? last : "192.168.0." + std::to_string(ttl), milliseconds(ttl), isLast ? lastSucceeded : true});
  }
  return list;
}

const std::string kTun0Factor = "Interface suspeita encontrada: tun0";
const std::string kStatePublicFactor =
    std::string("IP Público (") + kStatePublicIP +
    ") pertence à rede do Governo (Possível VPN Full ou Acesso Direto não confirmado)";
const std::string kGenericRouteFactor = "Rota Split-Tunneling genérica detectada (ex: 192.168.50.0/24)";
const std::string kSlowFactor = "Latência alta para rede interna (10.1.1.2: 101ms) sugere encapsulamento";

struct VPNCase {
  std::string name;
  Evidence evidence;
  std::int64_t likelihood;
  bool detected;
  std::string_view status;
  std::optional<Factors> factors;
};

void expectVerdicts(const std::vector<VPNCase>& cases) {
  for (const auto& c : cases) {
    const auto result = c.evidence.analyze();
    EXPECT_EQ(result.Likelihood, c.likelihood) << c.name;
    EXPECT_EQ(result.IsDetected, c.detected) << c.name;
    EXPECT_EQ(result.Status, c.status) << c.name;
    EXPECT_EQ(result.Factors, c.factors) << c.name;
  }
}

TEST(AnalyzeVPN, PhysicalAccessStopsEveryOtherRule) {
  const Factors physical = {
      "Acesso Físico/Direto à Rede Metro Detectado.",
      std::string("IP Público Kavrelo (") + kStatePublicIP + ") + IP Interno Metro (10.1.5.20) fora do Pool VPN.",
      "Ignorando interfaces virtuais (WSL/VirtualBox) devido à confirmação de rede física.",
  };
  Evidence withInternetPath{.interfaces = {iface("tun0", {"10.254.253.9/24"})},
                            .publicIP = kStatePublicIP,
                            .estadualIP = "10.254.253.9",
                            .internetIP = "10.1.5.20"};
  Evidence withStatePathOnly{.interfaces = {iface("tun0")}, .publicIP = kStatePublicIP, .estadualIP = "10.1.5.20"};
  Evidence internetPathInPool{.publicIP = kStatePublicIP, .estadualIP = "10.1.5.20", .internetIP = "10.254.250.7"};
  Evidence internalOutsideTen{.publicIP = kStatePublicIP, .internetIP = "172.16.5.20"};
  Evidence publicOutsideBlock{.interfaces = {iface("tun0")}, .publicIP = "203.0.113.9", .internetIP = "10.1.5.20"};
  expectVerdicts({
      {"internet-path address in no pool, even with tun0", withInternetPath, 0, false, kGood, physical},
      {"state-network address used when the internet path saw nothing", withStatePathOnly, 0, false, kGood, physical},
      // The internet-path address is the one judged: in a pool, no physical access; the
      // public-address rule alone is then discarded.
      {"internet-path address in a pool", internetPathInPool, 0, false, kGood, Factors{kStatePublicFactor, kDiscarded}},
      {"internal address outside 10/8", internalOutsideTen, 0, false, kGood, Factors{kStatePublicFactor, kDiscarded}},
      {"public address outside the state's block", publicOutsideBlock, 0, false, kGood,
       Factors{kTun0Factor, kDiscarded}},
  });
}

TEST(AnalyzeVPN, ScoresAndFalsePositives) {
  Evidence nothing;
  Evidence tun0{.interfaces = {iface("tun0")}};
  Evidence twoNames{.interfaces = {iface("eth0"), iface("tun0"), iface("wg-VPN")}};
  Evidence nameWithGeneric{
      .routes = {route("0.0.0.0/0", "eth0"), route("192.168.50.0/24", "tun0"), route("172.16.0.0/12", "tun0")},
      .interfaces = {iface("tun0")}};
  Evidence nameAndPoolAddress{.interfaces = {iface("tun0", {"10.254.253.9/24"})}};
  Evidence estadualInPool{.estadualIP = "10.254.250.7"};
  Evidence over100{.interfaces = {iface("tun0")}, .estadualIP = "10.254.250.7"};
  Evidence publicAlone{.publicIP = kStatePublicIP};
  Evidence publicAndSlow{.pings = {ping("10.1.1.2", 0, milliseconds(101))}, .publicIP = kStatePublicIP};
  Evidence slowAndGeneric{.routes = {route("0.0.0.0/0", "eth0"), route("192.168.50.0/24", "wlan0")},
                          .pings = {ping("10.1.1.2", 0, milliseconds(101))}};
  expectVerdicts({
      {"no evidence", nothing, 0, false, kGood, std::nullopt},
      {"tun0 alone is a false positive", tun0, 0, false, kGood, Factors{kTun0Factor, kDiscarded}},
      {"two VPN interface names", twoNames, 80, true, kWarning,
       Factors{kTun0Factor, "Interface suspeita encontrada: wg-VPN"}},
      {"tun0 and a generic split route", nameWithGeneric, 50, false, kInfo,
       Factors{kTun0Factor, "Rota Split-Tunneling genérica detectada (ex: 192.168.50.0/24)"}},
      {"tun0 with a pool address", nameAndPoolAddress, 70, true, kWarning,
       Factors{kTun0Factor, "Interface com IP de VPN da KAVRELO: tun0 (10.254.253.9)"}},
      {"state-network address in a pool alone is kept", estadualInPool, 80, true, kWarning,
       Factors{"Conexão na Rede Estadual originada de IP Pool VPN KAVRELO: 10.254.250.7"}},
      {"score 120 is capped at 100", over100, 100, true, kWarning,
       Factors{kTun0Factor, "Conexão na Rede Estadual originada de IP Pool VPN KAVRELO: 10.254.250.7"}},
      {"public address alone is discarded", publicAlone, 0, false, kGood, Factors{kStatePublicFactor, kDiscarded}},
      {"public address and a slow internal target survive", publicAndSlow, 30, false, kInfo,
       Factors{kStatePublicFactor, kSlowFactor}},
      {"slow target and a generic split route are discarded", slowAndGeneric, 0, false, kGood,
       Factors{"Rota Split-Tunneling genérica detectada (ex: 192.168.50.0/24)", kSlowFactor, kDiscarded}},
  });
}

// Only the split-tunnelling factors, with the score they carry.
struct RouteCase {
  std::string name;
  std::vector<report::RouteEntry> routes;
  Factors factors;
  std::int64_t points;
};

TEST(AnalyzeVPN, SplitTunnellingRoutes) {
  // A fixed second piece of evidence (two interface names, 80 points) keeps the verdict
  // from being discarded, so that the route factors and points show unchanged.
  const std::vector<RouteCase> cases = {
      {"route table as ip prints it: no default route", {route("default", "eth0"), route("10.0.0.0/8", "tun0")}, {}, 0},
      {"corporate route via another interface",
       {route("0.0.0.0/0", "eth0"), route("10.0.0.0/8", "tun0")},
       {"Rota Split-Tunneling para Rede Corporativa (10.x): 10.0.0.0/8 via tun0"},
       40},
      {"\"Default\" with a capital letter is a default route",
       {route("Default", "eth0"), route("10.10.0.0/16", "ppp0")},
       {"Rota Split-Tunneling para Rede Corporativa (10.x): 10.10.0.0/16 via ppp0"},
       40},
      {"the first default route decides",
       {route("0.0.0.0/0", "tun0"), route("0.0.0.0/0", "eth0"), route("10.10.0.0/16", "tun0")},
       {},
       0},
      {"default route without an interface", {route("0.0.0.0/0", ""), route("10.0.0.0/8", "tun0")}, {}, 0},
      {"same interface as the default route", {route("0.0.0.0/0", "eth0"), route("10.10.0.0/16", "eth0")}, {}, 0},
      {"virtual interfaces are ignored",
       {route("0.0.0.0/0", "eth0"), route("10.10.0.0/16", "docker0"), route("10.20.0.0/16", "vEthernet (WSL)"),
        route("172.17.0.0/16", "br-Container1")},
       {},
       0},
      {"host routes are skipped",
       {route("0.0.0.0/0", "eth0"), route("10.1.1.1/32", "tun0"), route("10.1.1.2 255.255.255.255", "tun0")},
       {},
       0},
      {"destinations that are not addresses are skipped",
       {route("0.0.0.0/0", "eth0"), route("link-local/16", "tun0"), route("fe80::/64", "tun0")},
       {},
       0},
      {"white space around the address is dropped",
       {route("0.0.0.0/0", "eth0"), route(" 10.8.0.0 /24", "tun0")},
       {"Rota Split-Tunneling para Rede Corporativa (10.x):  10.8.0.0 /24 via tun0"},
       40},
      {"generic routes: one factor and 10 points at most",
       {route("0.0.0.0/0", "eth0"), route("192.168.50.0/24", "wlan1"), route("172.20.0.0/16", "wlan1")},
       {"Rota Split-Tunneling genérica detectada (ex: 192.168.50.0/24)"},
       10},
      {"a corporate route stops the walk but keeps the generic points",
       {route("0.0.0.0/0", "eth0"), route("172.20.0.0/16", "wlan1"), route("10.0.0.0/8", "tun0"),
        route("10.9.0.0/16", "tun1")},
       {"Rota Split-Tunneling genérica detectada (ex: 172.20.0.0/16)",
        "Rota Split-Tunneling para Rede Corporativa (10.x): 10.0.0.0/8 via tun0"},
       50},
      {"public destinations add nothing", {route("0.0.0.0/0", "eth0"), route("203.0.113.0/24", "tun0")}, {}, 0},
  };
  for (const auto& c : cases) {
    Evidence e{.routes = c.routes, .interfaces = {iface("tun9"), iface("tap9")}};
    const auto result = e.analyze();
    Factors expected = {"Interface suspeita encontrada: tun9", "Interface suspeita encontrada: tap9"};
    expected.insert(expected.end(), c.factors.begin(), c.factors.end());
    EXPECT_EQ(result.Factors, expected) << c.name;
    EXPECT_EQ(result.Likelihood, std::min<std::int64_t>(80 + c.points, 100)) << c.name;
  }
}

// The rules that need a partner piece of evidence (an interface name worth 40 points).
struct PartneredCase {
  std::string name;
  Evidence evidence;
  std::optional<std::string> factor;
  std::int64_t likelihood;
};

void expectWithPartner(std::vector<PartneredCase> cases) {
  for (auto& c : cases) {
    c.evidence.interfaces.insert(c.evidence.interfaces.begin(), iface("tun0"));
    const auto result = c.evidence.analyze();
    Factors expected = {kTun0Factor};
    if (c.factor) {
      expected.push_back(*c.factor);
    } else {
      expected.push_back(kDiscarded);
    }
    EXPECT_EQ(result.Factors, expected) << c.name;
    EXPECT_EQ(result.Likelihood, c.likelihood) << c.name;
  }
}

TEST(AnalyzeVPN, ShortPathToAnInternalTarget) {
  expectWithPartner({
      {"3 hops ending at the target",
       {.traceroutes = {{"10.1.1.2", hops(3, "10.1.1.2")}}},
       "Acesso direto à rede interna: 10.1.1.2 em 3 saltos",
       70},
      {"4 hops",
       {.traceroutes = {{"10.1.1.2", hops(4, "10.1.1.2")}}},
       "Acesso direto à rede interna: 10.1.1.2 em 4 saltos",
       70},
      {"5 hops", {.traceroutes = {{"10.1.1.2", hops(5, "10.1.1.2")}}}, std::nullopt, 0},
      {"last hop failed", {.traceroutes = {{"10.1.1.2", hops(2, "10.1.1.2", false)}}}, std::nullopt, 0},
      {"last hop is another address", {.traceroutes = {{"10.1.1.2", hops(2, "10.1.1.1")}}}, std::nullopt, 0},
      {"172.16 is internal",
       {.traceroutes = {{"172.16.4.4", hops(1, "172.16.4.4")}}},
       "Acesso direto à rede interna: 172.16.4.4 em 1 saltos",
       70},
      {"a public target is not internal", {.traceroutes = {{"8.8.8.8", hops(2, "8.8.8.8")}}}, std::nullopt, 0},
      {"counted once",
       {.traceroutes = {{"10.1.1.2", hops(2, "10.1.1.2")}, {"10.1.1.40", hops(2, "10.1.1.40")}}},
       "Acesso direto à rede interna: 10.1.1.2 em 2 saltos",
       70},
  });
}

TEST(AnalyzeVPN, SlowInternalTarget) {
  expectWithPartner({
      {"100.5 ms counts as 100", {.pings = {ping("10.1.1.2", 0, microseconds(100'500))}}, std::nullopt, 0},
      {"101 ms", {.pings = {ping("10.1.1.2", 0, milliseconds(101))}}, kSlowFactor, 50},
      {"unanswered", {.pings = {ping("10.1.1.2", 100, milliseconds(300))}}, std::nullopt, 0},
      {"the first qualifying target, once",
       {.pings = {ping("8.8.8.8", 0, milliseconds(300)), ping("10.1.1.1", 100, milliseconds(300)),
                  ping("10.1.19.157", 50, milliseconds(250)), ping("10.1.1.2", 0, milliseconds(300))}},
       "Latência alta para rede interna (10.1.19.157: 250ms) sugere encapsulamento",
       50},
  });
}

TEST(AnalyzeVPN, InterfaceAddressInAPool) {
  expectWithPartner({
      {"plain address without a prefix",
       {.interfaces = {iface("eth1", {"fe80::1/64", "10.254.228.3"})}},
       "Interface com IP de VPN da KAVRELO: eth1 (10.254.228.3)",
       70},
      {"first match only",
       {.interfaces = {iface("eth1", {"192.168.0.2/24"}), iface("eth2", {"10.254.0.9/16", "10.254.2.1/24"}),
                       iface("eth3", {"10.254.253.1/24"})}},
       "Interface com IP de VPN da KAVRELO: eth2 (10.254.0.9)",
       70},
      {"outside every pool", {.interfaces = {iface("eth1", {"10.254.1.1/24", "10.1.5.20/16"})}}, std::nullopt, 0},
  });
}

TEST(AnalyzeVPN, InvalidPoolEntriesAreSkipped) {
  Evidence e{.estadualIP = "10.254.250.7"};
  const auto result = e.analyze({"not a block"}, {"10.254.250.0/33", "garbage", "10.254.250.0/24"});
  EXPECT_EQ(result.Likelihood, 80);
  EXPECT_EQ(e.analyze({kStateBlock}, {"garbage"}).Likelihood, 0);
}

}  // namespace
}  // namespace quorvane::analysis
