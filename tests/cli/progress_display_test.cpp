#include "cli/progress_display.hpp"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "report/steps.hpp"
#include "support/terminal_screen.hpp"

#include <cstdlib>
#include <functional>
#include <mutex>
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
  ::testing::internal::CaptureStdout();
  {
    std::jthread display([&] { runProgressDisplay(queue, style); });
    for (const auto& [event, after] : events) {
      queue.Send(event);
      std::this_thread::sleep_for(after);
    }
    queue.Close();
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
  // The clearing line: blanks over the title's columns, the blank and the bar.
  EXPECT_NE(out.find("\r" + std::string(common::DisplayWidth(kTitle3) + 2, ' ') + "\r"), std::string::npos);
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

// The display on a terminal of its own, as a user sees a run: every step runs for a few frames.
// `whileRunning` is called on the terminal's side as each step starts.
class DisplayOnTerminal {
 public:
  explicit DisplayOnTerminal(unsigned short columns) {
    winsize size{};
    size.ws_row = 50;
    size.ws_col = columns;
    if (openpty(&terminal_, &follower_, nullptr, nullptr, &size) != 0) return;
    reader_ = std::jthread([this] {
      char buffer[4096];
      // Ends when the last descriptor of the terminal's other side is closed.
      for (ssize_t n; (n = read(terminal_, buffer, sizeof buffer)) > 0;) {
        const std::lock_guard lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
  ~DisplayOnTerminal() {
    if (follower_ >= 0) close(follower_);
    if (reader_.joinable()) reader_.join();
    if (terminal_ >= 0) close(terminal_);
  }
  DisplayOnTerminal(const DisplayOnTerminal&) = delete;
  DisplayOnTerminal& operator=(const DisplayOnTerminal&) = delete;

  bool Opened() const { return terminal_ >= 0; }

  // Runs every step, each for `running`, with the display writing on the terminal.
  void RunSteps(std::chrono::milliseconds running, const std::function<void(int terminal)>& whileRunning = {}) {
    common::Channel<diagnostics::Progress> queue(0);
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(follower_, STDOUT_FILENO);
    {
      std::jthread display([&] { runProgressDisplay(queue, ProgressStyle::Animated); });
      for (const report::StepInfo& step : report::kSteps) {
        queue.Send({std::string(step.ID), std::string(step.Title), diagnostics::kStatusRunning, 0});
        if (whileRunning) whileRunning(terminal_);
        std::this_thread::sleep_for(running);
        queue.Send({std::string(step.ID), std::string(step.Title), diagnostics::kStatusDone, 1234});
      }
      queue.Close();
    }
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(follower_);
    follower_ = -1;
    reader_.join();
  }

  std::string Output() const {
    const std::lock_guard lock(mutex_);
    return output_;
  }

 private:
  int terminal_ = -1;
  int follower_ = -1;
  mutable std::mutex mutex_;
  std::string output_;
  std::jthread reader_;
};

// What the terminal shows of the steps' final lines alone.
std::vector<std::string> finalLinesOnScreen(std::size_t columns) {
  quorvane::testing::TerminalScreen screen(columns);
  for (const report::StepInfo& step : report::kSteps) screen.Write(std::string(step.Title) + " [OK] (1.23s)\r\n");
  return screen.Rows();
}

TEST(ProgressDisplay, EveryStepLeavesOnlyItsLineOnAnyTerminalWidth) {
  // Titles run up to 93 columns: a frame that wrapped would leave a row at every frame.
  for (const unsigned short columns : {std::uint16_t{40}, std::uint16_t{80}, std::uint16_t{120}}) {
    SCOPED_TRACE(columns);
    DisplayOnTerminal terminal(columns);
    ASSERT_TRUE(terminal.Opened());
    terminal.RunSteps(std::chrono::milliseconds(250));
    quorvane::testing::TerminalScreen screen(columns);
    screen.Write(terminal.Output());
    EXPECT_EQ(screen.Rows(), finalLinesOnScreen(columns));
    EXPECT_NE(terminal.Output().find(" |"), std::string::npos) << "no frame was drawn";
  }
}

TEST(ProgressDisplay, FramesFollowAWindowMadeNarrower) {
  constexpr unsigned short kNarrow = 40;
  DisplayOnTerminal terminal(120);
  ASSERT_TRUE(terminal.Opened());
  std::size_t narrowedAt = std::string::npos;
  terminal.RunSteps(std::chrono::milliseconds(400), [&](int side) {
    if (narrowedAt != std::string::npos) return;
    winsize size{};
    size.ws_row = 50;
    size.ws_col = kNarrow;
    ASSERT_EQ(ioctl(side, TIOCSWINSZ, &size), 0);
    // A frame already on its way may still be drawn for the wide window.
    std::this_thread::sleep_for(kSpinnerFrame * 2);
    narrowedAt = terminal.Output().size();
  });
  const std::string after = terminal.Output().substr(narrowedAt);
  std::size_t frames = 0;
  for (std::size_t start = 0; start < after.size();) {
    const std::size_t end = std::min(after.find('\r', start + 1), after.size());
    const std::string piece = after.substr(start, end - start);
    // The steps' final lines end with their line feed (the terminal's "\r\n") and may wrap;
    // frames may not.
    const bool finalLine = after.compare(end, 2, "\r\n") == 0 || piece.starts_with("\r\n");
    if (!finalLine && piece.find_first_of("|/-\\") != std::string::npos) {
      ++frames;
      EXPECT_LT(common::DisplayWidth(piece.substr(1)), kNarrow) << piece;
    }
    start = end;
  }
  EXPECT_GE(frames, 8u);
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
