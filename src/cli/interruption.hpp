#pragma once

#include <signal.h>

#include <thread>

#include "common/file.hpp"

namespace quorvane::cli {

// While it lives, SIGINT, SIGTERM and SIGHUP end the client the way a stopped program should
// end: its child programs are killed, the temporary files it is writing are removed, the
// spinner's line is blanked, and the process ends by the same signal (a shell reads 130, 143 or
// 129). A thread of its own takes the signals from a signalfd, so that the ending runs as
// ordinary code rather than inside a signal handler. Make it before any other thread starts:
// threads inherit the blocked signals that the signalfd relies on.
class InterruptionHandler {
 public:
  InterruptionHandler();
  // Stops watching and gives the signals back their previous mask.
  ~InterruptionHandler();
  InterruptionHandler(const InterruptionHandler&) = delete;
  InterruptionHandler& operator=(const InterruptionHandler&) = delete;

 private:
  sigset_t previousMask_{};
  common::UniqueFd signals_;  // the signalfd
  common::UniqueFd stop_;     // an eventfd that ends the watch
  std::jthread watcher_;
};

}  // namespace quorvane::cli
