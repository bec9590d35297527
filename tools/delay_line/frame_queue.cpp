/*
 * Copies frames into a ring of fixed slots and hands them back as views: Push fills the slot
 * behind the last held frame, and Pop only moves the front index, so a span from Frame holds good
 * until its slot is refilled.
 */
#include "delay_line/frame_queue.hpp"

#include <algorithm>

namespace quorvane::delayline {

void FrameQueue::Push(std::span<const std::byte> frame, std::int64_t releaseNs) {
  const std::size_t back = slot(count_);
  // A frame longer than a slot is cut here, so the copy stays out of the next slot.
  const std::size_t bytes = std::min(frame.size(), slotBytes_);
  std::copy_n(frame.begin(), bytes, storage_.get() + back * slotBytes_);
  frames_[back] = {bytes, releaseNs};
  ++count_;
}

std::span<std::byte> FrameQueue::Frame(std::size_t i) {
  const std::size_t at = slot(i);
  return {storage_.get() + at * slotBytes_, frames_[at].Bytes};
}

void FrameQueue::Pop(std::size_t n) {
  n = std::min(n, count_);
  front_ = slot(n);
  count_ -= n;
}

}  // namespace quorvane::delayline
