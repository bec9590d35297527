#include "common/temporary_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "common/temporary_names.hpp"

namespace quorvane::common {
namespace {

constexpr std::string_view kTemporarySuffix = "XXXXXX";  // filled by mkostemp

Error systemError() {
  return Error(std::generic_category().message(errno), errno == ENOENT ? ErrorKind::NotFound : ErrorKind::Failure);
}

bool stillNamed(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

LockedTemporary CreateLockedTemporary(const std::filesystem::path& dir, std::string_view prefix) {
  while (true) {
    LockedTemporary made;
    std::string path = (dir / (std::string(prefix) + std::string(kTemporarySuffix))).string();
    // Created with O_CREAT|O_EXCL and mode 0600: the name and the bytes are ours alone. The name
    // is recorded, so that a client ending on a signal removes the file.
    made.Fd = CreateTemporaryFile(path);
    if (!made.Fd) {
      made.Err = systemError();
      return made;
    }
    made.Path = std::move(path);
    if (flock(made.Fd.Get(), LOCK_EX) != 0) {
      made.Err = systemError();
      made.Fd = UniqueFd();
      RemoveTemporaryFile(made.Path);
      return made;
    }
    // Between the creation and the lock a clean-up may have taken the file for a leftover and
    // removed it; then the name no longer leads to it, and another is made.
    if (stillNamed(made.Fd.Get(), made.Path)) return made;
    ForgetTemporaryFile(made.Path);
  }
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + kTemporarySuffix.size()) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

void RemoveUnlockedTemporaries(const std::filesystem::path& dir,
                               const std::function<bool(std::string_view name)>& isLeftover) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    if (!isLeftover(path.filename().string())) continue;
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    unlink(path.c_str());
  }
}

Error WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return systemError();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Error SyncDirectory(const std::filesystem::path& dir) {
  const UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return systemError();
  if (fsync(fd.Get()) != 0) return systemError();
  return {};
}

}  // namespace quorvane::common
