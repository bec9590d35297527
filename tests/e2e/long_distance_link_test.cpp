// The sandbox's long-distance link (sandbox.sh --delay, --jitter, --loss, --queue with --rate),
// measured from inside the client's namespace with real tools: ping toward the far end for round
// trips, their spread, loss and order; curl downloading from the world's speed-test server for
// the rate and for a full queue's latency. Each row is one sandbox and what its probe must show.
// The bounds leave room for a machine busy with other tests, as a mean or a spread moves little
// with load, and a single slow wake-up of the line cannot move a median.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/sandbox_run.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::e2e {
namespace {

// The far end of the line: the world's side of the link, 192.168.77.1.
constexpr const char* kWarmUp = "ping -c 1 -w 10 192.168.77.1 >/dev/null\n";
// A download that lasts as long as curl reads, from the company's speed-test server.
constexpr const char* kBulkURL = "http://velocimetro.sistemas.intra.estado.example/api/v1/speedtest?phase=download";

// What one ping run printed: each answer's round trip in arrival order, and the summary.
struct Pings {
  std::vector<int> Sequence;
  std::vector<double> RoundTripsMs;
  int Sent = 0;
  double MinMs = 0;
  double AvgMs = 0;
  double MaxMs = 0;
  double MdevMs = 0;

  double lossShare() const { return Sent == 0 ? 1 : 1 - static_cast<double>(RoundTripsMs.size()) / Sent; }
  // The round trip that this share of the answers took at most.
  double quantileMs(double share) const {
    std::vector<double> sorted = RoundTripsMs;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1))];
  }
  double medianMs() const { return quantileMs(0.5); }
};

// The lines the probe printed after "== name" and before the next section.
std::string section(const std::string& out, const std::string& name) {
  const std::string marker = "== " + name + "\n";
  const auto start = out.find(marker);
  if (start == std::string::npos) return "";
  const auto from = start + marker.size();
  const auto end = out.find("\n== ", from);
  return out.substr(from, end == std::string::npos ? std::string::npos : end + 1 - from);
}

Pings parsePings(const std::string& text) {
  static const std::regex kAnswer(R"(icmp_seq=(\d+) ttl=\d+ time=([\d.]+) ms)");
  static const std::regex kSent(R"((\d+) packets transmitted)");
  static const std::regex kSummary(R"(rtt min/avg/max/mdev = ([\d.]+)/([\d.]+)/([\d.]+)/([\d.]+) ms)");
  Pings pings;
  for (std::sregex_iterator it(text.begin(), text.end(), kAnswer), end; it != end; ++it) {
    pings.Sequence.push_back(std::stoi((*it)[1].str()));
    pings.RoundTripsMs.push_back(std::stod((*it)[2].str()));
  }
  std::smatch match;
  if (std::regex_search(text, match, kSent)) pings.Sent = std::stoi(match[1].str());
  if (std::regex_search(text, match, kSummary)) {
    pings.MinMs = std::stod(match[1].str());
    pings.AvgMs = std::stod(match[2].str());
    pings.MaxMs = std::stod(match[3].str());
    pings.MdevMs = std::stod(match[4].str());
  }
  return pings;
}

// Bytes the client's interface received, and when: "BYTES SECONDS".
constexpr const char* kWireReading =
    "echo \"$(awk 'NR > 2 { sub(/:/, \" \"); if ($1 != \"lo\") print $2 }' /proc/net/dev) $(date +%s.%N)\"\n";

double wireMegabits(const std::string& out) {
  double bytesBefore = 0, secondsBefore = 0, bytesAfter = 0, secondsAfter = 0;
  std::istringstream(section(out, "wire before")) >> bytesBefore >> secondsBefore;
  std::istringstream(section(out, "wire after")) >> bytesAfter >> secondsAfter;
  if (secondsAfter <= secondsBefore) return 0;
  return (bytesAfter - bytesBefore) * 8 / (secondsAfter - secondsBefore) / 1e6;
}

// The delay line's count, each direction, of frames longer than the MTU: aggregates of packets.
std::vector<int> oversizedFrames(const std::string& lineLog) {
  static const std::regex kCount(R"((\d+) maiores que a MTU)");
  std::vector<int> counts;
  for (std::sregex_iterator it(lineLog.begin(), lineLog.end(), kCount), end; it != end; ++it) {
    counts.push_back(std::stoi((*it)[1].str()));
  }
  return counts;
}

// Each ping's round trip and when it arrived, from ping -D: "[SECONDS.MICROS] ... time=X ms".
struct TimedPing {
  double At = 0;
  double RoundTripMs = 0;
};

std::vector<TimedPing> parseTimedPings(const std::string& text) {
  static const std::regex kAnswer(R"(\[(\d+\.\d+)\][^\n]*time=([\d.]+) ms)");
  std::vector<TimedPing> pings;
  for (std::sregex_iterator it(text.begin(), text.end(), kAnswer), end; it != end; ++it) {
    pings.push_back({std::stod((*it)[1].str()), std::stod((*it)[2].str())});
  }
  return pings;
}

// A figure of the client's printed report: the number after the label.
double printedFigure(const std::string& out, const std::string& label) {
  const std::regex figure(label + R"(\s*:\s*([\d.]+))");
  std::smatch match;
  return std::regex_search(out, match, figure) ? std::stod(match[1].str()) : -1;
}

struct LinkRow {
  std::string Name;
  std::vector<std::string> Link;  // sandbox.sh options
  std::string Probe;              // a bash script run in the client's namespace
  // Checks the probe's output and the delay line's log.
  std::function<void(const std::string& out, const std::string& lineLog)> Check;
};

std::ostream& operator<<(std::ostream& out, const LinkRow& row) { return out << row.Name; }

// The client's latency under load against ICMP through the same queue at the same moments, for
// one speed test (the client's step). Reno senders keep the queue busy (the host's BBR would keep
// it nearly empty); the pings' own rise and fall mark the transfers, which follow one another with
// equal lengths.
LinkRow loadedLatencyRow(std::string name, const std::string& step, int pingSeconds) {
  return {
      std::move(name),
      {"--congestion", "reno", "--delay", "20", "--rate", "20mbit", "--queue", "200", "--speedtest-phases", "2,8,8"},
      fmt::format("{0}ping -D -i 0.2 -w {2} 192.168.77.1 >pings.out &\npinger=$!\n"
                  "{1} --no-wait --steps={3} >client.out\nkill $pinger\nwait $pinger || true\n"
                  "echo '== pings'\ncat pings.out\necho '== client'\ncat client.out\n",
                  kWarmUp, QV_CLI_BINARY, pingSeconds, step),
      [](const std::string& out, const std::string&) {
        const std::vector<TimedPing> pings = parseTimedPings(section(out, "pings"));
        const std::string client = section(out, "client");
        const double downloadMedian = printedFigure(client, "Latência no Download");
        const double uploadMedian = printedFigure(client, "Latência no Upload");
        ASSERT_GT(downloadMedian, 0) << client;
        ASSERT_GT(uploadMedian, 0) << client;
        // The transfers: from the first ping that waited in the queue to the last one.
        constexpr double kQueued = 40 + 30;
        const auto first =
            std::find_if(pings.begin(), pings.end(), [](const TimedPing& p) { return p.RoundTripMs > kQueued; });
        const auto last =
            std::find_if(pings.rbegin(), pings.rend(), [](const TimedPing& p) { return p.RoundTripMs > kQueued; });
        ASSERT_NE(first, pings.end()) << out;
        const double start = first->At, end = last->At, middle = (start + end) / 2;
        Pings duringDownload, duringUpload;
        for (const TimedPing& p : pings) {
          if (p.At >= start && p.At < middle) duringDownload.RoundTripsMs.push_back(p.RoundTripMs);
          if (p.At >= middle && p.At <= end) duringUpload.RoundTripsMs.push_back(p.RoundTripMs);
        }
        ASSERT_GE(duringDownload.RoundTripsMs.size(), 20U) << out;
        ASSERT_GE(duringUpload.RoundTripsMs.size(), 20U) << out;
        const double icmpDownload = duringDownload.medianMs(), icmpUpload = duringUpload.medianMs();
        EXPECT_GT(icmpDownload, 100) << "the queue filled";
        for (const auto& [direction, measured, icmp] :
             {std::tuple{"download", downloadMedian, icmpDownload}, std::tuple{"upload", uploadMedian, icmpUpload}}) {
          EXPECT_NEAR(measured, icmp, std::max(5.0, 0.1 * icmp)) << direction;
        }
        std::cout << fmt::format(
            "sob carga: download cliente {:.2f} ms, ICMP {:.2f} ms; upload cliente {:.2f} ms, ICMP {:.2f} ms "
            "(transferências de {:.1f} s pelo ping)\n",
            downloadMedian, icmpDownload, uploadMedian, icmpUpload, end - start);
      }};
}

std::vector<LinkRow> linkRows() {
  return {
      {"RoundTripIsTwiceTheDelay",
       {"--delay", "20", "--rate", "none"},
       fmt::format("{}echo '== idle'\nping -c 100 -i 0.02 192.168.77.1\n", kWarmUp),
       [](const std::string& out, const std::string&) {
         const Pings idle = parsePings(section(out, "idle"));
         ASSERT_EQ(idle.RoundTripsMs.size(), 100U) << out;
         // The line holds each frame for the whole delay, each way: never a shorter round trip.
         EXPECT_GE(idle.MinMs, 40.0);
         EXPECT_NEAR(idle.medianMs(), 40.0, 0.5);
         std::cout << fmt::format("ida e volta: mediana {:.1f} ms, mínima {:.3f} ms (configurado 2 × 20 ms)\n",
                                  idle.medianMs(), idle.MinMs);
       }},
      {"JitterSpreadsTheRoundTrip",
       {"--delay", "20", "--jitter", "4", "--rate", "none"},
       fmt::format("{}echo '== idle'\nping -c 400 -i 0.02 192.168.77.1\n", kWarmUp),
       [](const std::string& out, const std::string&) {
         const Pings idle = parsePings(section(out, "idle"));
         ASSERT_EQ(idle.RoundTripsMs.size(), 400U) << out;
         // Each way's delay is even within 20 ± 4 ms: a round trip spreads with a standard
         // deviation of 4 × √(2/3) = 3.27 ms around 40 ms (pings 20 ms apart never catch up with
         // one another, so the order rule leaves them alone).
         const double expectedMdev = 4 * std::sqrt(2.0 / 3);
         EXPECT_NEAR(idle.MdevMs, expectedMdev, 0.15 * expectedMdev);
         EXPECT_NEAR(idle.medianMs(), 40.0, 1.0);
         EXPECT_GE(idle.MinMs, 32.0);
         std::cout << fmt::format(
             "jitter: mdev {:.3f} ms (esperado {:.3f}), mediana {:.1f} ms, média {:.3f} ms, de {:.3f} a {:.3f}\n",
             idle.MdevMs, expectedMdev, idle.medianMs(), idle.AvgMs, idle.MinMs, idle.MaxMs);
       }},
      {"LossIsRandomAndOrderIsKept",
       {"--delay", "10", "--jitter", "2", "--loss", "5", "--rate", "none"},
       fmt::format("{}echo '== flood'\nping -c 2000 -i 0.002 -W 2 192.168.77.1\n", kWarmUp),
       [](const std::string& out, const std::string&) {
         const Pings flood = parsePings(section(out, "flood"));
         ASSERT_EQ(flood.Sent, 2000) << out;
         // A round trip survives both ways with 0.95²: 9.75 % lost, σ = 0.66 points over 2000
         // pings; 4σ either side.
         const double expected = 1 - 0.95 * 0.95;
         const double sigma = std::sqrt(expected * (1 - expected) / flood.Sent);
         EXPECT_NEAR(flood.lossShare(), expected, 4 * sigma);
         // Pings 2 ms apart with a jitter spread of 4 ms each way would overtake one another but
         // for the line's order rule.
         EXPECT_TRUE(std::is_sorted(flood.Sequence.begin(), flood.Sequence.end()) &&
                     std::adjacent_find(flood.Sequence.begin(), flood.Sequence.end()) == flood.Sequence.end())
             << out;
         std::cout << fmt::format("perda: {:.2f} % das idas e voltas (esperado {:.2f} ± {:.2f})\n",
                                  100 * flood.lossShare(), 100 * expected, 400 * sigma);
       }},
      {"FullQueueAddsItsDepth",
       {"--delay", "20", "--rate", "50mbit", "--queue", "40"},
       fmt::format("{0}echo '== idle'\nping -c 50 -i 0.02 192.168.77.1\n"
                   "for i in 1 2 3 4; do curl -s -o /dev/null --max-time 8 -w '%{{speed_download}}\\n' '{1}' "
                   ">curl-$i.out & done\n"
                   "sleep 2\necho '== wire before'\n{2}"
                   "echo '== loaded'\nping -c 60 -i 0.05 192.168.77.1\n"
                   "echo '== wire after'\n{2}"
                   "wait\necho '== downloads'\ncat curl-*.out\n",
                   kWarmUp, kBulkURL, kWireReading),
       [](const std::string& out, const std::string& lineLog) {
         const Pings idle = parsePings(section(out, "idle"));
         const Pings loaded = parsePings(section(out, "loaded"));
         ASSERT_EQ(idle.RoundTripsMs.size(), 50U) << out;
         ASSERT_GE(loaded.RoundTripsMs.size(), 30U) << out;
         EXPECT_NEAR(idle.medianMs(), 40.0, 0.5);
         // Four downloads keep the queue toward the client full: each answer waits its 40 ms
         // there, and no longer, as frames that would wait longer are dropped (a slow wake-up of
         // a loaded machine may still stretch one or two round trips).
         EXPECT_NEAR(loaded.medianMs(), 80.0, 8.0);
         EXPECT_LE(loaded.quantileMs(0.9), 88.0);
         // The client's interface counts whole frames, as the rate limit does.
         const double megabits = wireMegabits(out);
         EXPECT_GE(megabits, 45.0);
         EXPECT_LE(megabits, 51.0);
         double downloaded = 0;
         std::istringstream speeds(section(out, "downloads"));
         for (double speed = 0; speeds >> speed;) downloaded += speed * 8 / 1e6;
         // TCP's payload is 1448 of every 1514 bytes on the wire, 47.8 Mbit/s at most; the
         // downloads' average includes their slow start.
         EXPECT_GE(downloaded, 40.0);
         // One packet per frame: the ends' segmentation offload is off.
         EXPECT_EQ(oversizedFrames(lineLog), (std::vector<int>{0, 0})) << lineLog;
         std::cout << fmt::format(
             "gargalo: ociosa {:.1f} ms, carregada mediana {:.1f} ms (percentil 90 {:.1f}, máxima {:.1f}; "
             "esperado 2 × 20 + 40), fio {:.2f} Mbit/s, downloads {:.2f} Mbit/s (taxa 50 Mbit/s)\n{}",
             idle.medianMs(), loaded.medianMs(), loaded.quantileMs(0.9), loaded.MaxMs, megabits, downloaded, lineLog);
       }},
      loadedLatencyRow("LoadedLatencyIsWhatAPingThroughTheQueueSees", "4", 40),
      loadedLatencyRow("PublicLoadedLatencyIsWhatAPingThroughTheQueueSees", "6", 45),
  };
}

class LongDistanceLinkTest : public ::testing::TestWithParam<LinkRow> {
 protected:
  quorvane::testing::TempDir workDir_;
};

TEST_P(LongDistanceLinkTest, MeasuresAsConfigured) {
  const LinkRow& row = GetParam();
  std::string skipReason;
  const platform::exec::Output out =
      RunProbeInSandbox(row.Link, {"bash", "-euc", row.Probe}, std::chrono::seconds(60), workDir_.Path(), skipReason);
  if (!skipReason.empty()) GTEST_SKIP() << skipReason;
  ASSERT_EQ(out.ExitStatus, 0) << out.Stdout << out.Stderr;
  row.Check(out.Stdout, quorvane::testing::ReadFile(workDir_.Path() / "reports" / "line.log"));
}

INSTANTIATE_TEST_SUITE_P(Sandbox, LongDistanceLinkTest, ::testing::ValuesIn(linkRows()),
                         [](const auto& paramInfo) { return paramInfo.param.Name; });

}  // namespace
}  // namespace quorvane::e2e
