#pragma once

#include <string>
#include <string_view>

namespace quorvane::platform::sha256 {

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits. Empty only if
// libcrypto itself fails, which no digest text can match.
std::string HexDigest(std::string_view bytes);

}  // namespace quorvane::platform::sha256
