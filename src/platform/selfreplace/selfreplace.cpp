#include "platform/selfreplace/selfreplace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "common/errorf.hpp"
#include "common/file.hpp"

namespace quorvane::platform::selfreplace {
namespace {

constexpr mode_t kExecutableMode = 0755;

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

// Fills the open temporary file and closes it; a failed close can mean lost bytes.
common::Error fillAndClose(common::UniqueFd fd, std::string_view bytes) {
  common::Error err = writeAll(fd.Get(), bytes);
  if (!err && fchmod(fd.Get(), kExecutableMode) != 0) err = common::Error(lastSystemError());
  if (!err && fsync(fd.Get()) != 0) err = common::Error(lastSystemError());
  if (fd.Close() != 0 && !err) err = common::Error(lastSystemError());
  return err;
}

common::Error syncDirectory(const std::filesystem::path& dir) {
  const common::UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return common::Error(lastSystemError());
  if (fsync(fd.Get()) != 0) return common::Error(lastSystemError());
  return {};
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
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  // mkostemp opens with O_CREAT|O_EXCL, so the name is ours alone.
  std::string temporary = (dir / ("." + target.filename().string() + ".new-XXXXXX")).string();
  common::UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) {
    return common::Errorf("não foi possível criar o arquivo temporário em %s: %s", dir.string(), lastSystemError());
  }

  if (common::Error err = fillAndClose(std::move(fd), newBytes)) {
    unlink(temporary.c_str());
    return common::Wrap(err, fmt::sprintf("não foi possível gravar o arquivo temporário %s", temporary));
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    const std::string reason = lastSystemError();
    unlink(temporary.c_str());
    return common::Errorf("não foi possível substituir %s: %s", target.string(), reason);
  }
  if (common::Error err = syncDirectory(dir)) {
    return common::Wrap(
        err, fmt::sprintf("arquivo substituído, mas não foi possível sincronizar o diretório %s", dir.string()));
  }
  return {};
}

}  // namespace quorvane::platform::selfreplace
