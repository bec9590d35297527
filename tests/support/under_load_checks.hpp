#pragma once

#include <gtest/gtest.h>

#include <tuple>

#include "report/report.hpp"
#include "support/sanitizers.hpp"

namespace quorvane::testing {

// What a speed test's record of the link under load must show on loopback when every latency
// answer waited `waitMs` while the server served a transfer: both medians from that wait on (with
// room for a sanitizer), each 90th percentile at or above its median, nothing lost, and the round
// trips of a loopback connection.
inline void ExpectLoopbackUnderLoad(const report::UnderLoad& load, double waitMs) {
  for (const auto& [name, median, p90] : {std::tuple{"download", load.DownloadLatencyMs, load.DownloadLatencyP90Ms},
                                          std::tuple{"upload", load.UploadLatencyMs, load.UploadLatencyP90Ms}}) {
    SCOPED_TRACE(name);
    EXPECT_GE(median, waitMs);
    EXPECT_LT(median, waitMs + 100 * kSanitizerSlowdown);
    EXPECT_GE(p90, median);
  }
  // Loopback loses nothing; a resend or two of the kernel's tail-loss probes may show.
  EXPECT_LT(load.UploadRetransmitPercent, 1);
  EXPECT_LT(load.DownloadLossPercent, 1);
  EXPECT_GT(load.MinRTTMs, 0);
  EXPECT_LT(load.MinRTTMs, 50);
  EXPECT_GT(load.SmoothedRTTMs, 0);
}

}  // namespace quorvane::testing
