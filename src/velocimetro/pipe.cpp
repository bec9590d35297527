/*
 * Passes bytes from a writing thread to a reading thread without storing them: Write publishes a
 * view of its caller's data and sleeps while Read copies pieces out of it. One mutex guards the
 * state, and one condition variable serves both directions, so each wait checks its own condition
 * again.
 */
#include "velocimetro/pipe.hpp"

#include <algorithm>
#include <cstring>

namespace quorvane::velocimetro {

namespace {

common::Error closedPipe() { return common::Error("io: read/write on closed pipe"); }

}  // namespace

common::Result<std::size_t> Pipe::Write(std::string_view data) {
  std::unique_lock lock(mutex_);
  if (writeClosed_ || readClosed_) return {0, closedPipe()};
  pending_ = data;
  changed_.notify_all();
  // The caller's bytes must stay valid until this wait ends, as Read copies straight out of them.
  changed_.wait(lock, [&] { return pending_.empty() || readClosed_; });
  const std::size_t written = data.size() - pending_.size();
  // Read only shortens the view: 10 bytes offered with 4 left give 6 written and an error.
  const bool complete = pending_.empty();
  pending_ = {};
  return {written, complete ? common::Error() : closedPipe()};
}

void Pipe::CloseWrite(const common::Error& err) {
  std::lock_guard lock(mutex_);
  if (writeClosed_) return;
  writeClosed_ = true;
  writeErr_ = err;
  changed_.notify_all();
}

std::ptrdiff_t Pipe::Read(char* buffer, std::size_t room) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !pending_.empty() || writeClosed_ || readClosed_; });
  // Bytes on offer go out before the writer's close is looked at.
  if (!pending_.empty() && !readClosed_) {
    const std::size_t taken = std::min(room, pending_.size());
    std::memcpy(buffer, pending_.data(), taken);
    pending_.remove_prefix(taken);
    if (pending_.empty()) changed_.notify_all();
    return static_cast<std::ptrdiff_t>(taken);
  }
  if (readClosed_ || writeErr_) return -1;
  return 0;
}

void Pipe::CloseRead() {
  std::lock_guard lock(mutex_);
  readClosed_ = true;
  changed_.notify_all();
}

}  // namespace quorvane::velocimetro
