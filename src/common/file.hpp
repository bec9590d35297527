#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>

#include "common/error.hpp"

namespace quorvane::common {

// Owns an open file descriptor and closes it when it goes; -1 owns nothing.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives up ownership without closing.
  int Release();
  // Closes now, for callers that must know whether closing failed (it can report a lost
  // write); returns close's result, 0 when nothing was open.
  int Close();

 private:
  int fd_ = -1;
};

// The whole file; the error reads "open <path>: <reason>" (of kind NotFound when there is
// no such file) or "read <path>: <reason>". A file longer than maxBytes is not read to its
// end, whatever it is (a device that never ends, a huge sparse file): the error is then of
// kind TooLarge.
Result<std::string> ReadWholeFile(const std::filesystem::path& path,
                                  std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace quorvane::common
