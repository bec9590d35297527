#include "cli/progress_display.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace quorvane::cli {
namespace {

TEST(DurationText, ChoosesTheUnit) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {-5, "(<1ms)"}, {0, "(<1ms)"}, {1, "(1ms)"}, {999, "(999ms)"}, {1000, "(1.00s)"}, {12345, "(12.35s)"},
  };
  for (const auto& [ms, expected] : cases) EXPECT_EQ(durationText(ms), expected) << ms;
}

using TimedEvents = std::vector<std::pair<diagnostics::Progress, std::chrono::milliseconds>>;

// Feeds the display the way the runner does and returns everything it printed.
std::string displayOutput(const TimedEvents& events, ProgressStyle style = ProgressStyle::Animated) {
  common::Channel<diagnostics::Progress> queue(0);
  std::latch finished(1);
  ::testing::internal::CaptureStdout();
  {
    std::jthread display([&] { runProgressDisplay(queue, finished, style); });
    for (const auto& [event, after] : events) {
      queue.Send(event);
      std::this_thread::sleep_for(after);
    }
    queue.Close();
    finished.wait();
  }
  return ::testing::internal::GetCapturedStdout();
}

constexpr const char* kTitle3 = "--- [Etapa 3] Testando Saúde das Aplicações (Teste Rápido) ---";

TEST(ProgressDisplay, SpinsWhileAStepRunsThenPrintsItsLine) {
  const std::string out = displayOutput({
      {{"apphealth", kTitle3, "Executando...", 0}, std::chrono::milliseconds(250)},
      {{"apphealth", kTitle3, "OK", 12}, std::chrono::milliseconds(0)},
  });
  const std::string finalLine = std::string("\r") + kTitle3 + " [OK] (12ms)\n";
  ASSERT_GE(out.size(), finalLine.size());
  EXPECT_EQ(out.substr(out.size() - finalLine.size()), finalLine);

  std::size_t frames = 0;
  for (std::size_t pos = 0; (pos = out.find(std::string("\r") + kTitle3 + " ", pos)) != std::string::npos; ++pos) {
    if (out.compare(pos + 1 + std::string(kTitle3).size(), 2, " [") != 0) ++frames;
  }
  EXPECT_GE(frames, 2u);
  EXPECT_LE(frames, 5u);
  EXPECT_NE(out.find(std::string("\r") + kTitle3 + " |"), std::string::npos);
  // The clearing line: blanks as many as the title's bytes plus five.
  EXPECT_NE(out.find("\r" + std::string(std::string(kTitle3).size() + 5, ' ') + "\r"), std::string::npos);
}

TEST(ProgressDisplay, SkippedStepPrintsOnlyItsFinalLine) {
  const std::string out = displayOutput({{{"deephealth", "ignored", "OK", 0}, std::chrono::milliseconds(0)}});
  EXPECT_EQ(out, "\r--- [Etapa 7] Inspeção Profunda de Aplicações --- [OK] (<1ms)\n");
}

TEST(ProgressDisplay, UnknownStepAndStatus) {
  const std::string out = displayOutput({
      {{"mystery", "x", "Pausado", 0}, std::chrono::milliseconds(0)},
      {{"mystery", "x", "OK", 1500}, std::chrono::milliseconds(0)},
  });
  EXPECT_EQ(out, "\r [OK] (1.50s)\n");
}

TEST(ProgressDisplay, EndsWhenTheQueueClosesWithoutEvents) { EXPECT_EQ(displayOutput({}), ""); }

TEST(ProgressDisplay, OutsideATerminalPrintsFinalLinesOnly) {
  struct Case {
    std::string name;
    TimedEvents events;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a step that runs a while",
       {{{"apphealth", kTitle3, "Executando...", 0}, std::chrono::milliseconds(250)},
        {{"apphealth", kTitle3, "OK", 12}, std::chrono::milliseconds(0)}},
       std::string(kTitle3) + " [OK] (12ms)\n"},
      {"two steps, one skipped",
       {{{"apphealth", kTitle3, "Executando...", 0}, std::chrono::milliseconds(0)},
        {{"apphealth", kTitle3, "OK", 1500}, std::chrono::milliseconds(0)},
        {{"deephealth", "ignored", "OK", 0}, std::chrono::milliseconds(0)}},
       std::string(kTitle3) + " [OK] (1.50s)\n--- [Etapa 7] Inspeção Profunda de Aplicações --- [OK] (<1ms)\n"},
      {"unknown status", {{{"apphealth", kTitle3, "Pausado", 0}, std::chrono::milliseconds(0)}}, ""},
      {"a step left running", {{{"apphealth", kTitle3, "Executando...", 0}, std::chrono::milliseconds(250)}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(displayOutput(c.events, ProgressStyle::FinalLinesOnly), c.expected);
  }
}

TEST(ProgressStyleFor, AnimatesOnlyOnATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(progressStyleFor(fds[1]), ProgressStyle::FinalLinesOnly);
  close(fds[0]);
  close(fds[1]);

  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  int follower = open(ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(follower, 0);
  EXPECT_EQ(progressStyleFor(follower), ProgressStyle::Animated);
  close(follower);
  close(terminal);
}

}  // namespace
}  // namespace quorvane::cli
