#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "common/error.hpp"

namespace quorvane::velocimetro {

// An in-memory pipe without a buffer: a write waits until the reader has taken all of it.
// Either end can close it; the writer may give a reason that the reader then fails with.
class Pipe {
 public:
  // Blocks until the reader has taken every byte or the pipe is closed; the bytes taken.
  common::Result<std::size_t> Write(std::string_view data);
  // Ends the stream: the reader gets the end of the body, or fails when err is set.
  void CloseWrite(const common::Error& err = common::Error());

  // Up to room bytes into buffer, waiting for a writer: the count, 0 at the end, -1 on failure.
  std::ptrdiff_t Read(char* buffer, std::size_t room);
  // The reader is done: writers waiting now and later fail.
  void CloseRead();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string_view pending_;  // what the writer offers and the reader has not taken yet
  bool writeClosed_ = false;
  common::Error writeErr_;
  bool readClosed_ = false;
};

}  // namespace quorvane::velocimetro
