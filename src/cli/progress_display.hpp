#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>

#include "common/channel.hpp"
#include "diagnostics/diagnostics.hpp"

namespace quorvane::cli {

inline constexpr std::chrono::milliseconds kSpinnerFrame{100};

// On a terminal a spinner animates the running step. Sent to a file or a pipe (a run saved
// for the support desk), the output holds each step's final line only: frames and carriage
// returns there would be noise, over a hundred kilobytes of it for one run.
enum class ProgressStyle { Animated, FinalLinesOnly };

// Animated when the file descriptor is a terminal.
ProgressStyle progressStyleFor(int fd);

// Prints one line per step from the runner's events until the queue is closed and drained.
void runProgressDisplay(common::Channel<diagnostics::Progress>& queue, ProgressStyle style);

// Animates "text |", "text /", ... until stop is requested, then blanks the line.
void showSpinner(std::stop_token stop, const std::string& text);

// For a client that is ending: blanks the spinner's line if a frame is on it, and keeps every
// spinner from drawing again.
void clearSpinnerLine();

// "(<1ms)", "(12ms)" or "(12.35s)".
std::string durationText(std::int64_t durationMs);

}  // namespace quorvane::cli
