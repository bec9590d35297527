#pragma once

// The frames one direction holds, in the order they leave: a ring of fixed slots allocated once,
// so that the line's memory is bounded by its frame limit whatever the traffic.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quorvane::delayline {

class FrameQueue {
 public:
  FrameQueue(std::size_t capacity, std::size_t slotBytes)
      // Left uninitialised: a slot's pages are only touched when a frame first lands there.
      : slotBytes_(slotBytes), storage_(new std::byte[capacity * slotBytes]), frames_(capacity) {}

  bool Empty() const { return count_ == 0; }
  bool Full() const { return count_ == frames_.size(); }
  std::size_t Size() const { return count_; }

  // Copies a frame in at the back; the caller checks Full first.
  void Push(std::span<const std::byte> frame, std::int64_t releaseNs);

  // The i-th frame from the front and when it leaves.
  std::span<std::byte> Frame(std::size_t i);
  std::int64_t ReleaseNs(std::size_t i) const { return frames_[slot(i)].ReleaseNs; }
  void Pop(std::size_t n);

 private:
  struct Held {
    std::size_t Bytes = 0;
    std::int64_t ReleaseNs = 0;
  };
  std::size_t slot(std::size_t i) const { return (front_ + i) % frames_.size(); }

  std::size_t slotBytes_;
  std::unique_ptr<std::byte[]> storage_;
  std::vector<Held> frames_;
  std::size_t front_ = 0;
  std::size_t count_ = 0;
};

}  // namespace quorvane::delayline
