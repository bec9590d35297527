/*
 * Replaces a file by filling a temporary file in the same directory and renaming it over the
 * target, so the target is not touched until the new bytes are flushed. The steps run in a fixed
 * order: create and lock, write, set the mode, flush, rename, sync the directory. Cleaning up
 * leftovers relies on the same directory and name prefix, and on the lock to spare files in use. A
 * separate function resolves a link to an executable's path.
 */
#include "platform/selfreplace/selfreplace.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "common/errorf.hpp"
#include "common/file.hpp"
#include "common/temporary_file.hpp"
#include "common/temporary_names.hpp"

namespace quorvane::platform::selfreplace {
namespace {

constexpr mode_t kExecutableMode = 0755;
constexpr std::string_view kTemporaryInfix = ".new-";

// A bare name such as "tool" has no parent and maps to the current directory. Staying beside the
// target matters because a rename cannot cross file systems.
std::filesystem::path replacementDirectory(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : ".";
}

// What ReplaceFile's fresh files for this target are named before their six letters or digits.
std::string replacementPrefix(const std::filesystem::path& target) {
  // For /opt/app/tool this is ".tool.new-".
  return "." + target.filename().string() + std::string(kTemporaryInfix);
}

// Call it right after the failing call, before another one can change errno.
std::string lastSystemError() { return std::generic_category().message(errno); }

// Fills the open temporary file, makes it executable and flushes it to disk.
common::Error fillReplacement(int fd, std::string_view bytes) {
  if (common::Error err = common::WriteAll(fd, bytes)) return err;
  // Set explicitly, since the umask does not affect fchmod, and before fsync, so that the flush
  // covers the mode too.
  if (fchmod(fd, kExecutableMode) != 0) return common::Error(lastSystemError());
  if (fsync(fd) != 0) return common::Error(lastSystemError());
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
  // Linux appends this mark to the target of /proc/self/exe once the running file has been
  // unlinked or replaced. Dropping it turns "/opt/tool (deleted)" back into "/opt/tool".
  constexpr std::string_view kDeletedMark = " (deleted)";
  if (path.ends_with(kDeletedMark)) path.resize(path.size() - kDeletedMark.size());
  return {std::filesystem::path(std::move(path)), {}};
}

common::Error ReplaceFile(const std::filesystem::path& target, std::string_view newBytes) {
  const std::filesystem::path dir = replacementDirectory(target);
  // The lock, held until the rename, tells RemoveStaleReplacements that the file is in use.
  auto [fd, temporary, createErr] = common::CreateLockedTemporary(dir, replacementPrefix(target));
  if (createErr) {
    // An empty name means there is no file to mention, so the message gives the directory instead.
    if (temporary.empty()) {
      return common::Errorf("não foi possível criar o arquivo temporário em %s: %s", dir.string(), createErr.Message());
    }
    return common::Wrap(createErr, fmt::sprintf("não foi possível gravar o arquivo temporário %s", temporary));
  }
  if (common::Error err = fillReplacement(fd.Get(), newBytes)) {
    common::RemoveTemporaryFile(temporary);
    return common::Wrap(err, fmt::sprintf("não foi possível gravar o arquivo temporário %s", temporary));
  }
  if (common::RenameTemporaryFile(temporary, target.string()) != 0) {
    // Read before the removal, which may overwrite errno.
    const std::string reason = lastSystemError();
    common::RemoveTemporaryFile(temporary);
    return common::Errorf("não foi possível substituir %s: %s", target.string(), reason);
  }
  fd = common::UniqueFd();  // flushed already: closing cannot lose bytes
  // The target already holds the new bytes here, so an error from this step does not mean that the
  // old file is still in place.
  if (common::Error syncErr = common::SyncDirectory(dir)) {
    return common::Wrap(
        syncErr, fmt::sprintf("arquivo substituído, mas não foi possível sincronizar o diretório %s", dir.string()));
  }
  return {};
}

void RemoveStaleReplacements(const std::filesystem::path& target) {
  // Directory and prefix come from the helpers ReplaceFile uses; if the two differed, leftovers
  // would not be found.
  const std::string prefix = replacementPrefix(target);
  common::RemoveUnlockedTemporaries(replacementDirectory(target),
                                    [&prefix](std::string_view name) { return common::IsTemporaryName(name, prefix); });
}

}  // namespace quorvane::platform::selfreplace
