// The delay line's model of one direction, frame by frame on a made-up clock: the bottleneck's
// serialisation and tail drop, the delay's jitter that never reorders, loss that a seed repeats;
// and the command line that configures each direction.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "delay_line/link_model.hpp"
#include "delay_line/options.hpp"

namespace quorvane::delayline {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::size_t kFullFrame = 1514;  // bytes on the wire: a 1500-byte packet and its Ethernet header
// 1514 bytes at 100 Mbit/s.
constexpr std::int64_t kFullFrameAt100MbitNs = 121'120;

LinkConfig link(std::int64_t rate, std::int64_t queueMs, std::int64_t delayMs, std::int64_t jitterMs, double loss) {
  return {rate, queueMs * kMs, delayMs * kMs, jitterMs * kMs, loss};
}

TEST(LinkModel, SerialisesAtTheRateThenDelays) {
  LinkModel model(link(100'000'000, 50, 20, 0, 0), 1);
  // A burst of five frames at once leaves one frame time apart, the first after one frame time.
  for (std::int64_t i = 0; i < 5; ++i) {
    const Verdict verdict = model.Admit(0, kFullFrame);
    ASSERT_EQ(verdict.What, Fate::Carried);
    EXPECT_EQ(verdict.ReleaseNs, 20 * kMs + (i + 1) * kFullFrameAt100MbitNs);
  }
  // An idle link sends a frame at once.
  EXPECT_EQ(model.Admit(kMs * 1000, kFullFrame).ReleaseNs, kMs * 1000 + 20 * kMs + kFullFrameAt100MbitNs);
}

TEST(LinkModel, FullQueueAddsItsDepthAndDropsAtTheTail) {
  LinkModel model(link(100'000'000, 10, 20, 0, 0), 1);
  // Twice what the queue holds, all at once: the frames that would wait longer than 10 ms are
  // dropped, and the last one carried waits at most the depth.
  std::int64_t lastReleaseNs = 0;
  int carried = 0;
  for (int i = 0; i < 200; ++i) {
    const Verdict verdict = model.Admit(0, kFullFrame);
    if (verdict.What == Fate::Carried) {
      ++carried;
      lastReleaseNs = verdict.ReleaseNs;
    } else {
      EXPECT_EQ(verdict.What, Fate::QueueFull);
    }
  }
  EXPECT_EQ(carried, 10 * kMs / kFullFrameAt100MbitNs + 1);
  EXPECT_LE(lastReleaseNs, 20 * kMs + 10 * kMs + kFullFrameAt100MbitNs);
  EXPECT_GT(lastReleaseNs, 20 * kMs + 10 * kMs - kFullFrameAt100MbitNs);
}

TEST(LinkModel, JitterStaysWithinItsSpreadAndNeverReorders) {
  LinkModel model(link(0, 0, 20, 4, 0), 7);
  std::vector<std::int64_t> delays;
  std::int64_t previousNs = 0;
  for (std::int64_t i = 0; i < 20000; ++i) {
    const std::int64_t arrivalNs = i * kMs / 2;  // closer than the spread: the order rule matters
    const Verdict verdict = model.Admit(arrivalNs, kFullFrame);
    ASSERT_GE(verdict.ReleaseNs, previousNs) << i;
    previousNs = verdict.ReleaseNs;
    delays.push_back(verdict.ReleaseNs - arrivalNs);
  }
  EXPECT_GE(*std::min_element(delays.begin(), delays.end()), 16 * kMs);
  // Held back behind an earlier frame, a frame still leaves within 24 ms: that one arrived first.
  EXPECT_LE(*std::max_element(delays.begin(), delays.end()), 24 * kMs);

  // Frames far apart take the drawn delay itself: even within 20 ± 4 ms, mean 20 ms.
  LinkModel sparse(link(0, 0, 20, 4, 0), 7);
  double sum = 0;
  for (std::int64_t i = 0; i < 20000; ++i)
    sum += static_cast<double>(sparse.Admit(i * 100 * kMs, 64).ReleaseNs - i * 100 * kMs);
  EXPECT_NEAR(sum / 20000, 20.0 * kMs, 0.05 * kMs);
}

TEST(LinkModel, LossIsRandomPerFrameAndASeedRepeatsIt) {
  const auto fates = [](std::uint64_t seed) {
    LinkModel model(link(0, 0, 5, 0, 0.05), seed);
    std::vector<bool> lost;
    for (int i = 0; i < 20000; ++i) lost.push_back(model.Admit(i * kMs, 100).What == Fate::Lost);
    return lost;
  };
  const std::vector<bool> first = fates(42);
  const auto count = std::count(first.begin(), first.end(), true);
  // 5 % of 20000, σ ≈ 31: within 4σ.
  EXPECT_NEAR(static_cast<double>(count), 1000.0, 124.0);
  EXPECT_EQ(fates(42), first);
  EXPECT_NE(fates(43), first);
}

TEST(DelayLineOptions, EachDirectionTakesItsOwnValueOrBoth) {
  const auto [options, err] = ParseOptions({"--client-side=a", "--world-side=b", "--delay-ms=20,5", "--jitter-ms=1.5",
                                            "--loss-percent=2", "--rate=1.5mbit", "--queue-ms=40", "--seed=9"});
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(options.TowardWorld.DelayNs, 20 * kMs);
  EXPECT_EQ(options.TowardClient.DelayNs, 5 * kMs);
  EXPECT_EQ(options.TowardClient.JitterNs, 1'500'000);
  EXPECT_DOUBLE_EQ(options.TowardWorld.LossProbability, 0.02);
  EXPECT_EQ(options.TowardClient.RateBitsPerSecond, 1'500'000);
  EXPECT_EQ(options.TowardWorld.QueueNs, 40 * kMs);
  EXPECT_TRUE(options.SeedGiven);
}

TEST(DelayLineOptions, RefusesWhatCannotBeBuilt) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--world-side=b"}, "--client-side e --world-side são obrigatórios"},
      {{"--client-side=a", "--world-side=a"}, "as duas interfaces são a mesma"},
      {{"--client-side=a", "--world-side=b", "--delay-ms=x"}, R"(valor inválido para --delay-ms: "x")"},
      {{"--client-side=a", "--world-side=b", "--loss-percent=1,101"}, R"(valor inválido para --loss-percent: "1,101")"},
      {{"--client-side=a", "--world-side=b", "--rate=10Mbps", "--queue-ms=5"},
       R"(valor inválido para --rate: "10Mbps")"},
      {{"--client-side=a", "--world-side=b", "--rate=10mbit"}, "--rate e --queue-ms vão juntos"},
      {{"--client-side=a", "--world-side=b", "--delay-ms=2", "--jitter-ms=3"},
       "o jitter não pode passar do atraso (--jitter-ms, --delay-ms)"},
      {{"--client-side=a", "--world-side=b", "--frame-limit=0"}, R"(valor inválido para --frame-limit: "0")"},
      {{"--client-side=a", "--world-side=b", "--speed=1"}, "opção desconhecida: --speed"},
  };
  for (const auto& [args, message] : cases) {
    EXPECT_EQ(ParseOptions(args).Err.Message(), message) << args.back();
  }
}

}  // namespace
}  // namespace quorvane::delayline
