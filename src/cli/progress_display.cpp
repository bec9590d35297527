#include "cli/progress_display.hpp"

#include <unistd.h>

#include <thread>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "cli/output.hpp"
#include "report/steps.hpp"

namespace quorvane::cli {
namespace {

// Counts the latch down when the display task leaves, also by an exception.
struct CountDownOnExit {
  std::latch& latch;
  ~CountDownOnExit() { latch.count_down(); }
};

}  // namespace

ProgressStyle progressStyleFor(int fd) {
  return isatty(fd) == 1 ? ProgressStyle::Animated : ProgressStyle::FinalLinesOnly;
}

std::string durationText(std::int64_t durationMs) {
  if (durationMs <= 0) return "(<1ms)";
  if (durationMs < 1000) return fmt::format("({}ms)", durationMs);
  return fmt::sprintf("(%.2fs)", static_cast<double>(durationMs) / 1000.0);
}

void showSpinner(std::stop_token stop, const std::string& text) {
  constexpr char kFrames[] = {'|', '/', '-', '\\'};
  for (std::size_t frame = 0; !stop.stop_requested(); frame = (frame + 1) % sizeof(kFrames)) {
    writeOut(fmt::format("\r{} {}", text, kFrames[frame]));
    std::this_thread::sleep_for(kSpinnerFrame);
  }
  writeOut("\r" + std::string(text.size() + 5, ' ') + "\r");
}

void runProgressDisplay(common::Channel<diagnostics::Progress>& queue, std::latch& finished, ProgressStyle style) {
  CountDownOnExit countDown{finished};
  const bool animated = style == ProgressStyle::Animated;
  std::stop_source current;
  std::jthread spinner;
  while (std::optional<diagnostics::Progress> event = queue.Receive()) {
    const std::string_view title = report::StepTitle(event->StepID);
    if (event->Status == diagnostics::kStatusDone) {
      if (animated) {
        // The spinner blanks its line before the step's final line takes it.
        current.request_stop();
        if (spinner.joinable()) spinner.join();
      }
      writeOut(
          fmt::format("{}{} [{}] {}\n", animated ? "\r" : "", title, event->Status, durationText(event->DurationMs)));
      current = std::stop_source();
    } else if (event->Status == diagnostics::kStatusRunning && animated) {
      // Replacing the handle joins the previous spinner, which has stopped already.
      spinner = std::jthread([token = current.get_token(), text = event->Message] { showSpinner(token, text); });
    }
  }
  current.request_stop();  // a step left without its "OK" must not keep its spinner alive
}

}  // namespace quorvane::cli
