/*
 * Owns file descriptors and reads whole files up to a byte limit. The read loop holds its
 * descriptor in a UniqueFd, so each return path closes it.
 */
#include "common/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/errorf.hpp"

namespace quorvane::common {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, or it would leak. Without the self check, a
    // self-move would close the descriptor being kept.
    Close();
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() { Close(); }

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int UniqueFd::Close() {
  if (fd_ < 0) return 0;
  // Release sets fd_ to -1 before close runs, so a later Close or the destructor cannot close the
  // same number twice, even when close reports an error.
  return ::close(Release());
}

namespace {

std::string sizeText(std::size_t bytes) {
  constexpr std::size_t kMiB = 1 << 20;
  if (bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
  return fmt::format("{} bytes", bytes);
}

}  // namespace

Result<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    const ErrorKind kind = errno == ENOENT ? ErrorKind::NotFound : ErrorKind::Failure;
    return {"", Errorf(kind, "open %s: %s", path.string(), std::strerror(errno))};
  }
  std::string text;
  char buffer[65536];
  while (true) {
    // One byte beyond the limit is enough to know that the file goes past it.
    const std::size_t left = maxBytes - text.size();
    // The addition happens only when left is below the buffer size, so it cannot overflow with the
    // default limit. With maxBytes 10, the first read asks for 11 bytes.
    const std::size_t room = left < sizeof buffer ? left + 1 : sizeof buffer;
    const ssize_t n = ::read(fd.Get(), buffer, room);
    if (n == 0) return {std::move(text), {}};
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > maxBytes) {
        return {"", Errorf(ErrorKind::TooLarge, "read %s: arquivo grande demais (mais de %s)", path.string(),
                           sizeText(maxBytes))};
      }
    } else if (errno != EINTR) {
      return {"", Errorf("read %s: %s", path.string(), std::strerror(errno))};
    }
  }
}

}  // namespace quorvane::common
