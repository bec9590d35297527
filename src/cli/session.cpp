/*
 * Draws random bytes from the kernel and spells them in hex; a failed draw returns the system's
 * error text with an empty ID.
 */
#include "cli/session.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace quorvane::cli {

common::Result<std::string> generateSessionID() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may deliver fewer bytes than asked, so each pass requests only the rest.
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {"", common::Error(std::strerror(errno))};
    }
    filled += static_cast<std::size_t>(got);
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // Byte 0x3f gives '3', then 'f'.
    hex += kHex[b >> 4];
    hex += kHex[b & 0x0f];
  }
  return {hex, {}};
}

}  // namespace quorvane::cli
