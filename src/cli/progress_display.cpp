#include "cli/progress_display.hpp"

#include <unistd.h>

#include <mutex>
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

// The line the spinner draws on. A client ending on a signal blanks it (clearSpinnerLine) and
// closes it, so that no frame follows; the lock keeps a frame and the blanking whole.
class SpinnerLine {
 public:
  // Writes the text unless the line is closed; width: how many blanks clear what it drew.
  bool Draw(const std::string& text, std::size_t width) {
    const std::lock_guard lock(mutex_);
    if (closed_) return false;
    writeOut(text);
    width_ = width;
    return true;
  }
  void Clear(std::size_t width) {
    const std::lock_guard lock(mutex_);
    if (closed_) return;
    writeOut(blanked(width));
    width_ = 0;
  }
  void Close() {
    const std::lock_guard lock(mutex_);
    if (!closed_ && width_ > 0) writeOut(blanked(width_));
    closed_ = true;
  }

 private:
  static std::string blanked(std::size_t width) { return "\r" + std::string(width, ' ') + "\r"; }

  std::mutex mutex_;
  std::size_t width_ = 0;  // what a frame on the line covers; 0 when the line is blank
  bool closed_ = false;
};

SpinnerLine& spinnerLine() {
  static SpinnerLine line;
  return line;
}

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
  // The blanks cover the text's bytes and more: accented letters take two bytes for one column.
  const std::size_t width = text.size() + 5;
  for (std::size_t frame = 0; !stop.stop_requested(); frame = (frame + 1) % sizeof(kFrames)) {
    if (!spinnerLine().Draw(fmt::format("\r{} {}", text, kFrames[frame]), width)) return;
    std::this_thread::sleep_for(kSpinnerFrame);
  }
  spinnerLine().Clear(width);
}

void clearSpinnerLine() { spinnerLine().Close(); }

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
