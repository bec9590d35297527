/*
 * Swaps each listed file for its second contents when a reader first closes it after a read-only
 * open. The constructor sets inotify watches on the parent directories and starts a thread, which
 * sleeps in poll and matches close events to files by directory and name. The destructor wakes
 * that thread through an eventfd and joins it.
 */
#include "second_readings.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace quorvane::fuzz {
namespace {

// Replaces the whole file at once, so that a reader sees either the old or the new contents.
void replaceFile(const std::filesystem::path& path, const std::string& contents) {
  // A sibling path keeps the rename within one filesystem, and closing a file open for writing
  // raises no IN_CLOSE_NOWRITE event.
  const std::filesystem::path next = path.string() + ".next";
  std::ofstream(next, std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
  std::error_code ignored;
  std::filesystem::rename(next, path, ignored);
}

}  // namespace

SecondReadings::SecondReadings(std::vector<std::pair<std::filesystem::path, std::string>> files)
    : files_(std::move(files)) {
  if (files_.empty()) return;
  inotify_ = ::inotify_init1(IN_CLOEXEC);
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  if (inotify_ < 0 || wake_ < 0) std::abort();
  for (const auto& [path, contents] : files_) {
    // The same directory watched twice gives the same descriptor.
    const int watch = ::inotify_add_watch(inotify_, path.parent_path().c_str(), IN_CLOSE_NOWRITE);
    if (watch < 0) std::abort();
    directories_[watch] = path.parent_path();
  }
  // The watches already exist here, so a read that beats the thread's start stays queued.
  thread_ = std::jthread([this](const std::stop_token& stop) { watch(stop); });
}

SecondReadings::~SecondReadings() {
  if (thread_.joinable()) {
    thread_.request_stop();
    const std::uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
    // The descriptors are closed only after the join, since the thread polls them until it ends.
    thread_.join();
  }
  if (inotify_ >= 0) ::close(inotify_);
  if (wake_ >= 0) ::close(wake_);
}

void SecondReadings::watch(const std::stop_token& stop) {
  std::vector<bool> given(files_.size(), false);
  alignas(inotify_event) char buffer[4096];
  while (!stop.stop_requested() && std::find(given.begin(), given.end(), false) != given.end()) {
    pollfd ready[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    // A wake-up alone leaves the inotify entry unready, so this returns to the stop check.
    if (::poll(ready, 2, -1) <= 0 || (ready[0].revents & POLLIN) == 0) continue;
    const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      for (std::size_t i = 0; i < files_.size(); ++i) {
        const std::filesystem::path& path = files_[i].first;
        if (!given[i] && event->len > 0 && path.filename() == event->name &&
            directories_[event->wd] == path.parent_path()) {
          replaceFile(path, files_[i].second);
          given[i] = true;
        }
      }
      // Records vary in length: a 16-byte header with a name padded to 16 bytes advances by 32.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace quorvane::fuzz
