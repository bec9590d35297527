#include "platform/selfreplace/selfreplace.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "common/errorf.hpp"
#include "common/file.hpp"
#include "common/temporary_files.hpp"

namespace quorvane::platform::selfreplace {
namespace {

constexpr mode_t kExecutableMode = 0755;
constexpr std::string_view kTemporaryInfix = ".new-";
constexpr std::string_view kTemporarySuffix = "XXXXXX";  // filled by mkostemp

std::filesystem::path replacementDirectory(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : ".";
}

std::string replacementPrefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + std::string(kTemporaryInfix);
}

// A name ReplaceFile gives its fresh file for this target: the prefix and mkostemp's six
// letters or digits.
bool isReplacementName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + kTemporarySuffix.size()) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::string lastSystemError() { return std::generic_category().message(errno); }

common::Error writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return common::Error(lastSystemError());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Fills the open temporary file, makes it executable and flushes it to disk.
common::Error fillReplacement(int fd, std::string_view bytes) {
  if (common::Error err = writeAll(fd, bytes)) return err;
  if (fchmod(fd, kExecutableMode) != 0) return common::Error(lastSystemError());
  if (fsync(fd) != 0) return common::Error(lastSystemError());
  return {};
}

common::Error syncDirectory(const std::filesystem::path& dir) {
  const common::UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return common::Error(lastSystemError());
  if (fsync(fd.Get()) != 0) return common::Error(lastSystemError());
  return {};
}

// A fresh file beside the target under a name of our pattern, locked. The lock, held until
// the rename, tells RemoveStaleReplacements that the file is in use (a killed process drops
// it). Between the creation and the lock a clean-up may still have removed the file; then
// the name no longer leads to it, and another is made.
struct LockedTemporary {
  common::UniqueFd Fd;
  std::string Path;
  common::Error Err;
};

bool stillNamed(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

LockedTemporary createLockedTemporary(const std::filesystem::path& target) {
  const std::filesystem::path dir = replacementDirectory(target);
  while (true) {
    LockedTemporary made;
    made.Path = (dir / (replacementPrefix(target) + std::string(kTemporarySuffix))).string();
    // mkostemp opens with O_CREAT|O_EXCL, so the name is ours alone. The name is recorded, so
    // that a client ending on a signal mid-update removes the file.
    made.Fd = common::CreateTemporaryFile(made.Path);
    if (!made.Fd) {
      made.Err =
          common::Errorf("não foi possível criar o arquivo temporário em %s: %s", dir.string(), lastSystemError());
      return made;
    }
    if (flock(made.Fd.Get(), LOCK_EX) != 0) {
      made.Err = common::Wrap(common::Error(lastSystemError()),
                              fmt::sprintf("não foi possível gravar o arquivo temporário %s", made.Path));
      common::RemoveTemporaryFile(made.Path);
      return made;
    }
    if (stillNamed(made.Fd.Get(), made.Path)) return made;
    common::ForgetTemporaryFile(made.Path);  // the name no longer leads to our file
  }
}

}  // namespace

common::Result<std::filesystem::path> ExecutablePath(const std::filesystem::path& link) {
  std::error_code ec;
  std::string path = std::filesystem::read_symlink(link, ec).string();
  if (ec) {
    const common::ErrorKind kind =
        ec == std::errc::no_such_file_or_directory ? common::ErrorKind::NotFound : common::ErrorKind::Failure;
    return {{}, common::Error(ec.message(), kind)};
  }
  constexpr std::string_view kDeletedMark = " (deleted)";
  if (path.ends_with(kDeletedMark)) path.resize(path.size() - kDeletedMark.size());
  return {std::filesystem::path(std::move(path)), {}};
}

common::Error ReplaceFile(const std::filesystem::path& target, std::string_view newBytes) {
  const std::filesystem::path dir = replacementDirectory(target);
  auto [fd, temporary, createErr] = createLockedTemporary(target);
  if (createErr) return createErr;
  if (common::Error err = fillReplacement(fd.Get(), newBytes)) {
    common::RemoveTemporaryFile(temporary);
    return common::Wrap(err, fmt::sprintf("não foi possível gravar o arquivo temporário %s", temporary));
  }
  if (common::RenameTemporaryFile(temporary, target.string()) != 0) {
    const std::string reason = lastSystemError();
    common::RemoveTemporaryFile(temporary);
    return common::Errorf("não foi possível substituir %s: %s", target.string(), reason);
  }
  fd = common::UniqueFd();  // flushed already: closing cannot lose bytes
  if (common::Error syncErr = syncDirectory(dir)) {
    return common::Wrap(
        syncErr, fmt::sprintf("arquivo substituído, mas não foi possível sincronizar o diretório %s", dir.string()));
  }
  return {};
}

void RemoveStaleReplacements(const std::filesystem::path& target) {
  const std::filesystem::path dir = replacementDirectory(target);
  const std::string prefix = replacementPrefix(target);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    if (!isReplacementName(path.filename().string(), prefix)) continue;
    // Only a regular file nobody holds the lock on: one a running replacement still
    // fills is left alone.
    const common::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    unlink(path.c_str());
  }
}

}  // namespace quorvane::platform::selfreplace
