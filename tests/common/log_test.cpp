/*
 * Captures the standard error stream and checks the lines written to it. Each starts with the
 * local date and time, ends with one newline and stays whole when several threads write at once.
 * The time prefix is 20 characters long, so most tests cut it off and compare the rest.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/log.hpp"
#include "common/scoped_time_zone.hpp"

namespace quorvane::common {
namespace {

std::string localPrefix(std::time_t at) {
  std::tm local{};
  localtime_r(&at, &local);
  char buffer[32];
  return std::string(buffer, std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S ", &local));
}

// In a POSIX zone string the sign is reversed: "XYZ-11" lies eleven hours ahead of UTC.
TEST(Log, PrefixesLocalDateAndTime) {
  // A zone far from UTC shows whether the prefix really is local time.
  const ScopedTimeZone zone("XYZ-11");
  const std::time_t before = std::time(nullptr);
  ::testing::internal::CaptureStderr();
  LogLine("INFO (common): olá");
  const std::string output = ::testing::internal::GetCapturedStderr();
  const std::time_t after = std::time(nullptr);

  EXPECT_TRUE(std::regex_match(output, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} INFO \(common\): olá\n)")))
      << output;
  const std::string prefix = output.substr(0, 20);
  // The second may change between reading the clock and writing the line, so the time before and
  // the time after are both accepted.
  EXPECT_TRUE(prefix == localPrefix(before) || prefix == localPrefix(after)) << prefix;
}

TEST(Log, EndsWithExactlyOneNewline) {
  struct Case {
    std::string text;
    std::string wantAfterPrefix;
  };
  const std::vector<Case> cases = {
      {"AVISO: sem newline", "AVISO: sem newline\n"},
      {"AVISO: com newline\n", "AVISO: com newline\n"},
      {"", "\n"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    LogLine(c.text);
    const std::string output = ::testing::internal::GetCapturedStderr();
    // Stops the test on short output, where substr(20) would throw.
    ASSERT_GE(output.size(), 20u);
    EXPECT_EQ(output.substr(20), c.wantAfterPrefix);
  }
}

// A log line quotes servers and tools: what it quotes can neither drive the terminal nor start
// a line of its own.
TEST(Log, TextFromOutsideIsShownOnOneLine) {
  ::testing::internal::CaptureStderr();
  // The length of 52 is needed because the text holds a zero byte. Each control character becomes
  // one replacement mark, including the last, U+009B, which takes two bytes.
  Logf("AVISO: %s", std::string("envio rejeitado (400): \x1b[2J\rINFO: ok\nERRO: falso\x07\0\xC2\x9B", 52));
  const std::string output = ::testing::internal::GetCapturedStderr();
  ASSERT_GE(output.size(), 20u);
  EXPECT_EQ(output.substr(20),
            "AVISO: envio rejeitado (400): \uFFFD[2J\uFFFDINFO: ok\uFFFDERRO: falso\uFFFD\uFFFD\uFFFD\n");
}

TEST(Log, LogfFormatsPrintfStyle) {
  ::testing::internal::CaptureStderr();
  Logf("WARN (%s): %d falhas, %.2f%%", "velocimetro", 3, 12.345);
  const std::string output = ::testing::internal::GetCapturedStderr();
  ASSERT_GE(output.size(), 20u);
  EXPECT_EQ(output.substr(20), "WARN (velocimetro): 3 falhas, 12.35%\n");
}

TEST(Log, ConcurrentLinesDoNotInterleave) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 200;
  const std::string body(300, 'x');
  ::testing::internal::CaptureStderr();
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLinesEach; ++i) Logf("INFO (t%d): %s", t, body);
      });
    }
  }
  // The threads were joined at the end of the block above, so the captured text holds all 1600
  // lines.
  std::istringstream lines(::testing::internal::GetCapturedStderr());
  // A line mixed with another would break the run of exactly 300 letters or the prefix.
  const std::regex wanted(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} INFO \(t\d\): x{300})");
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_TRUE(std::regex_match(line, wanted)) << line;
  }
  EXPECT_EQ(count, kThreads * kLinesEach);
}

}  // namespace
}  // namespace quorvane::common
