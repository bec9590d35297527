#pragma once

#include <filesystem>
#include <string_view>

#include "common/error.hpp"

namespace quorvane::platform::selfreplace {

// The running program's file, as /proc/self/exe names it (or the exe link of another
// process, given as link). Once that file has been removed or replaced, the kernel reads
// " (deleted)" after its name; the mark is dropped, so the result is the path where the
// program was started from, which may since hold another file or none. The error is the
// system's reason alone, for the caller to say what it was doing.
common::Result<std::filesystem::path> ExecutablePath(const std::filesystem::path& link = "/proc/self/exe");

// Puts the bytes in place of the file at target, which names the file itself (a symbolic
// link there is replaced, not followed). The bytes go to a fresh file beside the target,
// made executable (0755) and flushed to disk, which is then renamed over the target in one
// step, and the directory is flushed too. At every moment the target holds either the old
// or the new program; on failure the fresh file is removed.
common::Error ReplaceFile(const std::filesystem::path& target, std::string_view newBytes);

// Removes the fresh files that replacements of target left behind when their process was
// killed. A file a running replacement still holds is kept, and so is every name ReplaceFile
// would not have chosen. Problems are passed over: the next start tries again.
void RemoveStaleReplacements(const std::filesystem::path& target);

}  // namespace quorvane::platform::selfreplace
