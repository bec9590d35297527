// Every exchange with a server against peers that misbehave: each ends within its time limit with
// its own text, nothing a peer sends makes the process grow, and nothing it sends reaches the
// terminal as a command.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/log.hpp"
#include "exchanges/hostile_peers.hpp"
#include "platform/http/http.hpp"
#include "support/sanitizers.hpp"
#include "support/terminal.hpp"
#include "velocimetro/phases.hpp"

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
      EXPECT_LT(std::chrono::steady_clock::now() - start, site.Limit + testing::SanitizerTime(std::chrono::seconds(2)));
      EXPECT_TRUE(outcome.starts_with(site.Want[i])) << outcome.substr(0, 300);
      // Such texts reach the user through the log: whatever a peer sent, its line commands nothing.
      ::testing::internal::CaptureStderr();
      common::LogLine(outcome);
      EXPECT_EQ(quorvane::testing::FirstTerminalCommand(::testing::internal::GetCapturedStderr()), "");
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss, (64 << 10) * testing::kSanitizerMemoryGrowth) << "peak resident size in KiB";
}

TEST(HostilePeers, CompanyServerExchangesEndInTimeWithTheirOwnText) { expectEveryOutcome(companyServerCallSites()); }

TEST(HostilePeers, UpdateDownloadsEndInTimeWithTheirOwnText) { expectEveryOutcome(updateCallSites()); }

TEST(HostilePeers, WebServiceChecksEndInTimeWithTheirOwnText) { expectEveryOutcome(webServiceCallSites()); }

// The speed test's download measures the link: a compressed body that then stalls counts as the
// bytes that came, about 64 KiB in the phase's second, not the 64 MiB they inflate to.
TEST(HostilePeers, SpeedTestDownloadCountsTheBytesThatCameNotWhatTheyInflateTo) {
  const std::vector<Peer> peers = hostilePeers();
  const auto bomb =
      std::find_if(peers.begin(), peers.end(), [](const Peer& p) { return p.Name == std::string_view("gzip bomb"); });
  ASSERT_NE(bomb, peers.end());
  const testing::ScriptedServer server(
      {{std::chrono::milliseconds(0), "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n"}, bomb->Script.back()},
      testing::ScriptEnd::Hold);
  const velocimetro::SpeedTestConfig config{.DownloadDuration = std::chrono::seconds(1)};
  const double rate = velocimetro::measureDownload(platform::http::Client({.Timeout = std::chrono::seconds(2)}),
                                                   server.URL(), config, std::chrono::milliseconds(1))
                          .Mbps;
  EXPECT_GT(rate, 0.2);
  EXPECT_LT(rate, 5.0) << "Mbit/s: counted after inflation";
}

TEST(HostilePeers, PublicSpeedTestExchangesEndInTimeWithTheirOwnText) {
  expectEveryOutcome(publicSpeedTestCallSites());
}

}  // namespace
}  // namespace quorvane::hostile
