/*
 * Compares HexDigest with fixed digests, written as 64 lower-case hex digits, for inputs of
 * several lengths.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sha256/sha256.hpp"

namespace quorvane::platform::sha256 {
namespace {

TEST(SHA256, GivesTheKnownDigestsInLowerCaseHex) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string digest;
  };
  // The 56-byte text needs a second 64-byte block, because padding adds at least one byte plus an
  // 8-byte length: 56 + 1 + 8 = 65. The last input passes its length so that its zero bytes are
  // hashed too.
  const std::vector<Case> cases = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"bytes with zeros", std::string("\x00\xff\x00", 3),
       "2c8d07cd986f58eb210bd800133d6645c7340c59865377c8ea431cebca0b3113"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HexDigest(c.bytes), c.digest);
  }
}

}  // namespace
}  // namespace quorvane::platform::sha256
