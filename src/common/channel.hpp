#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvane::common {

// A FIFO channel between threads with Go's semantics. With capacity 0 it is a
// rendezvous: Send returns only once a receiver has taken the value. With capacity
// N, Send returns as soon as its value is among the first N not yet received.
// After Close, Send fails at once, blocked senders whose values were not yet
// accepted fail too, and receivers drain what was accepted before getting nullopt.
template <typename T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // False when the channel is closed before the value was accepted.
  bool Send(T value) {
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    // Every value waits in the queue in sending order; the ticket tells whether
    // it has been accepted, that is taken by a receiver or within the buffer.
    const std::uint64_t ticket = sent_++;
    queue_.push_back(std::move(value));
    receivable_.notify_one();
    senders_.wait(lock, [&] { return closed_ || accepted(ticket); });
    return !closed_ || ticket < acceptedAtClose_;
  }

  // The next value, or nullopt once the channel is closed and drained.
  std::optional<T> Receive() {
    std::unique_lock lock(mutex_);
    receivable_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    std::optional<T> value(std::move(queue_.front()));
    queue_.pop_front();
    ++taken_;
    // Senders wait for different tickets, so each one must look.
    senders_.notify_all();
    return value;
  }

  void Close() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    // Values still waiting beyond the buffer belong to senders that now fail.
    const std::uint64_t limit = taken_ + capacity_;
    acceptedAtClose_ = limit < sent_ ? limit : sent_;
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(acceptedAtClose_ - taken_), queue_.end());
    receivable_.notify_all();
    senders_.notify_all();
  }

 private:
  bool accepted(std::uint64_t ticket) const { return ticket < taken_ + capacity_; }

  const std::uint64_t capacity_;
  std::mutex mutex_;
  std::condition_variable receivable_;
  std::condition_variable senders_;
  std::deque<T> queue_;
  std::uint64_t sent_ = 0;   // tickets handed out
  std::uint64_t taken_ = 0;  // values received
  std::uint64_t acceptedAtClose_ = 0;
  bool closed_ = false;
};

}  // namespace quorvane::common
