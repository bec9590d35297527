#include "cli/progress_display.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quorvane::cli {
namespace {

TEST(DurationText, ChoosesTheUnit) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {-5, "(<1ms)"}, {0, "(<1ms)"}, {1, "(1ms)"}, {999, "(999ms)"}, {1000, "(1.00s)"}, {12345, "(12.35s)"},
  };
  for (const auto& [ms, expected] : cases) EXPECT_EQ(durationText(ms), expected) << ms;
}

// Feeds the display the way the runner does and returns everything it printed.
std::string displayOutput(const std::vector<std::pair<diagnostics::Progress, std::chrono::milliseconds>>& events) {
  common::Channel<diagnostics::Progress> queue(0);
  std::latch finished(1);
  ::testing::internal::CaptureStdout();
  {
    std::jthread display([&] { runProgressDisplay(queue, finished); });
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

}  // namespace
}  // namespace quorvane::cli
