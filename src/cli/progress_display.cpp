#include "cli/progress_display.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "cli/output.hpp"
#include "common/utf8.hpp"
#include "report/steps.hpp"

namespace quorvane::cli {
namespace {

// The columns of the terminal on standard output now; none when it does not say.
std::optional<std::size_t> terminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

// At most what fits on one row, short of the last column: a row filled to its end wraps on some
// terminals, and a carriage return then rewinds only the row below, so that every frame would
// leave a row behind.
std::size_t onOneRow(std::size_t columns) {
  const std::optional<std::size_t> terminal = terminalColumns();
  return terminal ? std::min(columns, *terminal - 1) : columns;
}

// The line the spinner draws on. A client ending on a signal blanks it (clearSpinnerLine) and
// closes it, so that no frame follows; the lock keeps a frame and the blanking whole.
class SpinnerLine {
 public:
  // Writes the text over the line unless it is closed, blanking what a wider frame left.
  bool Draw(const std::string& text) {
    const std::lock_guard lock(mutex_);
    if (closed_) return false;
    const std::size_t width = common::DisplayWidth(text);
    const std::size_t left = onOneRow(width_);
    writeOut("\r" + text + std::string(left > width ? left - width : 0, ' '));
    width_ = width;
    return true;
  }
  void Clear() {
    const std::lock_guard lock(mutex_);
    if (closed_) return;
    blank();
  }
  void Close() {
    const std::lock_guard lock(mutex_);
    if (!closed_) blank();
    closed_ = true;
  }

 private:
  void blank() {
    if (width_ > 0) writeOut("\r" + std::string(onOneRow(width_), ' ') + "\r");
    width_ = 0;
  }

  std::mutex mutex_;
  std::size_t width_ = 0;  // the columns the last frame took; 0 when the line is blank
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
  constexpr std::size_t kFrameColumns = 2;  // the blank and the turning bar after the text
  for (std::size_t frame = 0; !stop.stop_requested(); frame = (frame + 1) % sizeof(kFrames)) {
    // Fitted at every frame, so that a window made narrower is followed at once.
    const std::size_t room = onOneRow(common::DisplayWidth(text) + kFrameColumns);
    const std::string_view shown = common::CutToColumns(text, room > kFrameColumns ? room - kFrameColumns : 0);
    if (!spinnerLine().Draw(fmt::format("{} {}", shown, kFrames[frame]))) return;
    std::this_thread::sleep_for(kSpinnerFrame);
  }
  spinnerLine().Clear();
}

void clearSpinnerLine() { spinnerLine().Close(); }

void runProgressDisplay(common::Channel<diagnostics::Progress>& queue, ProgressStyle style) {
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
