#include "cli/interruption.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "cli/progress_display.hpp"
#include "common/temporary_names.hpp"
#include "platform/exec/exec.hpp"

namespace quorvane::cli {
namespace {

constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

// Leaves nothing of the client behind, then ends it by the signal itself, as if it had not been
// caught: a shell sees what killed the client, and a script that runs it stops as well.
[[noreturn]] void endClient(int signal) {
  platform::exec::EndChildren();
  common::RemoveTemporaryFiles();
  clearSpinnerLine();
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigaction(signal, &defaultAction, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void watch(int signals, int stop) {
  std::array<pollfd, 2> fds{{{signals, POLLIN, 0}, {stop, POLLIN, 0}}};
  while (true) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    signalfd_siginfo received{};
    if (read(signals, &received, sizeof received) == static_cast<ssize_t>(sizeof received)) {
      endClient(static_cast<int>(received.ssi_signo));
    }
  }
}

}  // namespace

InterruptionHandler::InterruptionHandler() {
  const sigset_t set = endingSignals();
  pthread_sigmask(SIG_BLOCK, &set, &previousMask_);
  signals_ = common::UniqueFd(signalfd(-1, &set, SFD_CLOEXEC));
  stop_ = common::UniqueFd(eventfd(0, EFD_CLOEXEC));
  if (!signals_ || !stop_) {
    // Without a way to take them, the signals keep their default action.
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    return;
  }
  watcher_ = std::jthread([signals = signals_.Get(), stop = stop_.Get()] { watch(signals, stop); });
}

InterruptionHandler::~InterruptionHandler() {
  if (watcher_.joinable()) {
    const std::uint64_t one = 1;
    // The watcher waits for this: a write a signal interrupted is made again.
    while (write(stop_.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    watcher_.join();
  }
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

}  // namespace quorvane::cli
