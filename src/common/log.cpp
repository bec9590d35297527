/*
 * Composes a complete timestamped line first and only then takes the lock to write it to standard
 * error.
 */
#include "common/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <string>

#include "common/text.hpp"

namespace quorvane::common {

namespace {

std::mutex logMutex;

// "YYYY/MM/DD HH:MM:SS " in local time.
std::string timestampPrefix() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills a caller-owned struct, since this runs outside the lock and localtime's shared buffer
  // could be overwritten by another thread.
  localtime_r(&now, &local);
  char buffer[32];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S ", &local);
  return std::string(buffer, length);
}

void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // Nowhere left to report a failing log stream.
    }
    // A write may accept only part of the data; the loop goes on with the rest.
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void LogLine(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::string line = timestampPrefix();
  line += TerminalText(text);
  line += '\n';
  std::lock_guard lock(logMutex);
  writeAll(STDERR_FILENO, line);
}

}  // namespace quorvane::common
