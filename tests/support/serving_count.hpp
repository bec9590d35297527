#pragma once

#include <atomic>

namespace quorvane::testing {

// Counts one transfer a test server is serving, for as long as it lives: a latency answer can then
// wait while the server is busy, as the queue of a link that only a transfer fills.
class Serving {
 public:
  explicit Serving(std::atomic<int>& count) : count_(count) { ++count_; }
  ~Serving() { --count_; }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

 private:
  std::atomic<int>& count_;
};

}  // namespace quorvane::testing
