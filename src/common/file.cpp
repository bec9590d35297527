#include "common/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/errorf.hpp"

namespace quorvane::common {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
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
  return ::close(Release());
}

Result<std::string> ReadWholeFile(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    const ErrorKind kind = errno == ENOENT ? ErrorKind::NotFound : ErrorKind::Failure;
    return {"", Errorf(kind, "open %s: %s", path.string(), std::strerror(errno))};
  }
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n == 0) return {std::move(text), {}};
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      return {"", Errorf("read %s: %s", path.string(), std::strerror(errno))};
    }
  }
}

}  // namespace quorvane::common
