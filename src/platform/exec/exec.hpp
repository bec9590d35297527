#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace quorvane::platform::exec {

// Finds a program the way a shell does: a name containing "/" is taken as a path,
// otherwise each directory of PATH is tried in order. Unlike a shell, empty and relative
// entries are skipped, so that a program planted in the working directory is never found.
// Returns the path of the first executable regular file found.
std::optional<std::string> LookPath(std::string_view name);

// A program to run directly (never through a shell).
struct Command {
  std::vector<std::string> Argv{};     // Argv[0]: a path, or a name looked up on PATH
  std::filesystem::path WorkingDir{};  // empty: the caller's
  // Changes to the inherited environment: a value sets the variable, nullopt removes it.
  std::map<std::string, std::optional<std::string>> Environment{};
  std::string Stdin{};                  // written to the program's standard input, which is then closed
  std::chrono::nanoseconds Timeout{0};  // zero: no limit; on expiry the program is killed
};

struct Output {
  std::string Stdout;
  std::string Stderr;
  int ExitStatus = -1;  // -1 when the program did not exit by itself
};

// Runs the command to its end, collecting standard output and standard error separately. The
// output holds whatever the program printed, also beside an error (`exec: "name": executable
// file not found in $PATH`, "exit status N", "signal: killed"...).
// The program dies with the client: it is killed when the client's process ends, however it
// ends, unless the program gained privileges when it started (a file capability, as ping has),
// which clears that; EndChildren covers those for an orderly end.
common::Result<Output> Run(const Command& command);

// For a client that is ending: kills every program Run has started and not yet waited for, and
// makes every later Run fail at once (ErrorKind::Cancelled) without starting anything.
void EndChildren();

}  // namespace quorvane::platform::exec
