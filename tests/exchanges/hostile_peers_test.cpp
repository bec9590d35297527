// Every exchange with a server against peers that misbehave: each ends within its time limit with
// its own text, and nothing a peer sends makes the process grow.

#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "exchanges/hostile_peers.hpp"

namespace quorvane::hostile {
namespace {

// Each caller against each peer; then nothing a peer sent, endless bodies, bombs and trailing
// data alike, made the process grow past what a client needs.
void expectEveryOutcome(const std::vector<CallSite>& sites) {
  const std::vector<Peer> peers = hostilePeers();
  for (const CallSite& site : sites) {
    ASSERT_EQ(site.Want.size(), peers.size()) << site.Name;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      SCOPED_TRACE(fmt::format("{} / {}", site.Name, peers[i].Name));
      const testing::ScriptedServer server(peers[i].Script, peers[i].End);
      const auto start = std::chrono::steady_clock::now();
      const std::string outcome = site.Outcome(server.URL());
      EXPECT_LT(std::chrono::steady_clock::now() - start, site.Limit + std::chrono::seconds(2));
      EXPECT_TRUE(outcome.starts_with(site.Want[i])) << outcome;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss, 64 << 10) << "peak resident size in KiB";
}

TEST(HostilePeers, CompanyServerExchangesEndInTimeWithTheirOwnText) { expectEveryOutcome(companyServerCallSites()); }

TEST(HostilePeers, UpdateDownloadsEndInTimeWithTheirOwnText) { expectEveryOutcome(updateCallSites()); }

TEST(HostilePeers, WebServiceChecksEndInTimeWithTheirOwnText) { expectEveryOutcome(webServiceCallSites()); }

TEST(HostilePeers, PublicSpeedTestExchangesEndInTimeWithTheirOwnText) {
  expectEveryOutcome(publicSpeedTestCallSites());
}

}  // namespace
}  // namespace quorvane::hostile
