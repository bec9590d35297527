#pragma once

// Fresh files written beside the file they are to replace and renamed over it, so that its name
// always holds a whole file. Each stays locked (flock) from its creation to its rename: a writer
// killed in between drops the lock, which tells a later clean-up that nobody writes the leftover
// any more.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/file.hpp"

namespace quorvane::common {

// Named rather than a Result: the descriptor and the path are two values, and the path stays set
// beside an error when the file was made but could not be locked.
struct LockedTemporary {
  UniqueFd Fd;       // open for writing and locked; closing it lets go of the lock
  std::string Path;  // empty when no file could be made
  Error Err;         // the system's reason alone, for the caller to say what it was doing
};

// Makes a fresh file (mode 0600) in dir, named prefix and six letters or digits, and locks it.
// On failure nothing is left behind; Path still names the file when it was made but could not
// be locked.
LockedTemporary CreateLockedTemporary(const std::filesystem::path& dir, std::string_view prefix);

// Whether the name is prefix and the six letters or digits CreateLockedTemporary adds to it.
bool IsTemporaryName(std::string_view name, std::string_view prefix);

// Removes the regular files of dir whose names isLeftover accepts and on which no process holds
// the lock: the fresh files of writers that died before their rename. A file being written
// now, a link and a directory are kept. Problems are passed over: the next clean-up tries again.
void RemoveUnlockedTemporaries(const std::filesystem::path& dir,
                               const std::function<bool(std::string_view name)>& isLeftover);

// Writes every byte, however many writes it takes; the error is the system's reason alone.
Error WriteAll(int fd, std::string_view bytes);

// Flushes the directory's entries to disk, so that a rename in it outlasts a crash; the error
// is the system's reason alone.
Error SyncDirectory(const std::filesystem::path& dir);

}  // namespace quorvane::common
