#pragma once

#include <thread>
#include <vector>

#include "velocimetro/velocimetro.hpp"

namespace quorvane::testing {

// Who closes the queue that Finish waits on.
enum class QueueCloser { Measurement, Recorder };

// Receives every update of a measurement's queue on its own thread, as the real caller must.
class ProgressRecorder {
 public:
  ProgressRecorder()
      : receiver_([this] {
          while (auto update = queue_.Receive()) updates_.push_back(std::move(*update));
        }) {}

  velocimetro::ProgressQueue* Queue() { return &queue_; }

  // Waits until the queue is closed and returns what arrived.
  std::vector<velocimetro::ProgressUpdate> Finish(QueueCloser closer) {
    if (closer == QueueCloser::Recorder) queue_.Close();
    receiver_.join();
    return updates_;
  }

 private:
  velocimetro::ProgressQueue queue_{0};
  std::vector<velocimetro::ProgressUpdate> updates_;
  std::jthread receiver_;
};

}  // namespace quorvane::testing
