/*
 * Hashes the bytes with one call to libcrypto and spells the digest as hexadecimal text.
 */
#include "platform/sha256/sha256.hpp"

#include <openssl/evp.h>

namespace quorvane::platform::sha256 {

std::string HexDigest(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};

  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte goes first, so 0xa5 becomes "a5".
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0f]);
  }
  return text;
}

}  // namespace quorvane::platform::sha256
