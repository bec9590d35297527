/*
 * Walks the text one decoded rune at a time and describes the first one a terminal would not
 * simply show, or returns an empty string.
 */
#include "support/terminal.hpp"

#include <fmt/format.h>

#include "common/format.hpp"
#include "common/utf8.hpp"

namespace quorvane::testing {

std::string FirstTerminalCommand(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const common::DecodedRune decoded = common::DecodeRune(text.substr(at));
    const bool control = decoded.rune < 0x20 || (decoded.rune >= 0x7F && decoded.rune <= 0x9F);
    if (!decoded.valid || (control && decoded.rune != '\n')) {
      // Up to 40 bytes before the find are quoted: at 100, the excerpt is bytes 60 to 139.
      const std::size_t from = at > 40 ? at - 40 : 0;
      return fmt::format("byte {:#04x} at {} in {}", static_cast<unsigned char>(text[at]), at,
                         common::Quote(text.substr(from, 80)));
    }
    at += decoded.width;
  }
  return "";
}

}  // namespace quorvane::testing
