#pragma once

// The company upload's body, read on the transport's own thread.

#include <chrono>
#include <cstddef>
#include <vector>

namespace quorvane::velocimetro {

// One random payload of 64 KiB again and again, so that nothing on the way can compress it. A
// payload begun is sent whole, and none begins once the upload time is over. The first counts as
// begun when the body is made: a transport that first asks for the body after that time (a
// connection slow to open) still sends one payload, not an empty body.
//
// Handing each payload over from a writer thread cost two thread switches per 64 KiB, and left a
// remnant of a few bytes for a chunk of its own each time the transport's buffer was smaller than
// the payload; a read here fills the whole buffer while the upload lasts.
class UploadBody {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kPayloadSize = 64 * 1024;

  explicit UploadBody(Clock::time_point stopAt);

  // Up to room bytes into buffer: all of them while the upload lasts, fewer at the end of the last
  // payload; 0 once the body is over.
  std::size_t Read(char* buffer, std::size_t room);

 private:
  bool beginsAnother() const;

  std::vector<char> payload_;
  Clock::time_point stopAt_;
  bool firstBegun_;         // the upload time had not passed when the body was made
  std::size_t offset_ = 0;  // where the payload under way goes on
  bool sentAny_ = false;
};

}  // namespace quorvane::velocimetro
