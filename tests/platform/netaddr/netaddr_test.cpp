/*
 * Checks how IPv4 addresses, address blocks and interface entries are read from text. The parsers
 * return an optional that is empty for refused input, so the tables pair accepted forms with near
 * misses. Parsed addresses are compared by number or by their text form, and the last test uses
 * both parsers to check which addresses a block contains.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/netaddr/netaddr.hpp"

namespace quorvane::platform::netaddr {
namespace {

TEST(NetaddrParseAddress, AcceptsOnlyStrictDottedQuads) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> value;
  };
  // The first octet is the highest byte of the value: 10, 254, 253 and 9 are 0A, FE, FD and 09,
  // giving 0x0AFEFD09.
  const std::vector<Case> cases = {
      {"10.254.253.9", 0x0AFEFD09},
      {"0.0.0.0", 0},
      {"255.255.255.255", 0xFFFFFFFF},
      {"256.1.1.1", std::nullopt},
      {"10.1.1", std::nullopt},
      {"10.1.1.1.1", std::nullopt},
      {"010.1.1.1", std::nullopt},  // leading zero: octal elsewhere
      {" 10.1.1.1", std::nullopt},
      {"10.1.1.1 ", std::nullopt},
      {"10.1.1.1/8", std::nullopt},
      {"::1", std::nullopt},
      {"fe80::1", std::nullopt},
      {"", std::nullopt},
      {"default", std::nullopt},
      {std::string("10.254.0.3\0x", 12), std::nullopt},  // C functions would stop at the NUL
  };
  for (const auto& c : cases) {
    const auto parsed = ParseAddress(c.text);
    ASSERT_EQ(parsed.has_value(), c.value.has_value()) << c.text;
    if (parsed) {
      EXPECT_EQ(parsed->Value, *c.value) << c.text;
    }
  }
}

TEST(NetaddrParseAddress, TextFormRoundTrips) {
  for (const char* text : {"10.254.253.9", "0.0.0.0", "255.255.255.255", "192.168.0.1"}) {
    EXPECT_EQ(ParseAddress(text)->String(), text);
  }
}

TEST(NetaddrParsePrefix, ReadsAddressAndLength) {
  struct Case {
    std::string text;
    bool valid;
    std::string address;
    int bits;
  };
  // Leading zeros are accepted in the length, so 024 means 24, though an address octet may not
  // have them. Signs, an empty length and anything above 32 are refused.
  const std::vector<Case> cases = {
      {"10.254.253.0/24", true, "10.254.253.0", 24},
      {"10.254.253.9/24", true, "10.254.253.9", 24},  // host bits kept
      {"0.0.0.0/0", true, "0.0.0.0", 0},
      {"1.2.3.4/32", true, "1.2.3.4", 32},
      {"1.2.3.4/024", true, "1.2.3.4", 24},
      {std::string("1.2.3.4\0/8", 10), false, "", 0},
      {"1.2.3.4/33", false, "", 0},
      {"1.2.3.4/-1", false, "", 0},
      {"1.2.3.4/+8", false, "", 0},
      {"1.2.3.4/", false, "", 0},
      {"1.2.3.4/8x", false, "", 0},
      {"1.2.3.4", false, "", 0},
      {"1.2.3/8", false, "", 0},
      {"fe80::1/64", false, "", 0},
      {"not a block", false, "", 0},
  };
  for (const auto& c : cases) {
    const auto parsed = ParsePrefix(c.text);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    // Refused cases stop here, so their address and bits columns are fillers.
    if (!parsed) continue;
    EXPECT_EQ(parsed->Addr.String(), c.address) << c.text;
    EXPECT_EQ(parsed->Bits, c.bits) << c.text;
  }
}

TEST(NetaddrInterfaceIPv4, PlainAndMappedFormsFollowOneRule) {
  struct Case {
    std::string entry;
    std::string address;  // empty: none
  };
  // Mapped entries count their length over 128 bits, so 120 is accepted and 129 is not. The hex
  // form gives the same address: a01 holds 10 and 1, and 203 holds 2 and 3. An entry without a
  // length gives no address.
  const std::vector<Case> cases = {
      {"10.1.2.3/24", "10.1.2.3"},
      {"10.1.2.3/024", "10.1.2.3"},
      {"::ffff:10.1.2.3/120", "10.1.2.3"},
      {"::ffff:10.1.2.3/0120", "10.1.2.3"},
      {"::ffff:a01:203/120", "10.1.2.3"},
      {"::ffff:10.1.2.3/129", ""},
      {"::ffff:10.1.2.3/+8", ""},
      {"::ffff:10.1.2.3/", ""},
      {"::ffff:10.1.2.3", ""},
      {std::string("::ffff:10.1.2.3\0x/120", 22), ""},
      {"fe80::1/64", ""},
      {"::1/128", ""},
      {"10.1.2.3/33", ""},
      {"lixo", ""},
  };
  for (const auto& c : cases) {
    const auto address = InterfaceIPv4(c.entry);
    EXPECT_EQ(address ? address->String() : "", c.address) << c.entry;
  }
}

TEST(NetaddrPrefix, ContainsComparesOnlyTheNetworkBits) {
  struct Case {
    std::string block;
    std::string address;
    bool inside;
  };
  // Pairs straddle block edges that fall inside an octet. With /12 the upper four bits of the
  // second octet count, so 16 to 31 match and 32 does not; with /18 the third octet may run from 0
  // to 63. A length of 0 matches any address, and 32 just the address itself.
  const std::vector<Case> cases = {
      {"10.0.0.0/8", "10.255.255.255", true},
      {"10.0.0.0/8", "11.0.0.0", false},
      {"10.0.0.0/8", "9.255.255.255", false},
      {"172.16.0.0/12", "172.31.255.1", true},
      {"172.16.0.0/12", "172.32.0.1", false},
      {"198.18.0.0/18", "198.18.63.255", true},
      {"198.18.0.0/18", "198.18.64.0", false},
      {"10.254.253.9/24", "10.254.253.200", true},  // the block is the masked address
      {"10.254.253.0/24", "10.254.252.9", false},
      {"0.0.0.0/0", "203.0.113.5", true},
      {"1.2.3.4/32", "1.2.3.4", true},
      {"1.2.3.4/32", "1.2.3.5", false},
  };
  for (const auto& c : cases) {
    const auto block = ParsePrefix(c.block);
    const auto address = ParseAddress(c.address);
    // Both optionals are dereferenced below, so a mistyped table entry has to stop the test here.
    ASSERT_TRUE(block && address) << c.block << " " << c.address;
    EXPECT_EQ(block->Contains(*address), c.inside) << c.block << " " << c.address;
  }
}

}  // namespace
}  // namespace quorvane::platform::netaddr
