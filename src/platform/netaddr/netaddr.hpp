#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::platform::netaddr {

// An IPv4 address, as a number in host byte order.
struct Address {
  std::uint32_t Value = 0;

  // Dotted decimal, no leading zeros: "10.254.253.9".
  std::string String() const;

  friend bool operator==(const Address&, const Address&) = default;
};

// An address with a prefix length, as written in CIDR notation ("10.254.253.9/24").
// The address keeps its host bits; membership looks only at the first Bits bits.
struct Prefix {
  Address Addr;
  int Bits = 0;  // 0 to 32

  bool Contains(Address candidate) const;
};

// Reads a dotted-decimal IPv4 address: exactly four decimal parts from 0 to 255, no
// leading zeros (they would read as octal elsewhere), nothing around it. IPv6 texts are
// not addresses here.
std::optional<Address> ParseAddress(std::string_view text);

// Reads "address/length" with an address as ParseAddress takes it and a decimal length
// from 0 to 32.
std::optional<Prefix> ParsePrefix(std::string_view text);

// The IPv4 address of an interface entry in prefix notation, plain ("10.0.0.7/24") or in its
// IPv4-mapped IPv6 form with an IPv6 length ("::ffff:10.0.0.7/120"); the length follows the
// same rule in both. Nothing for other IPv6 addresses and unreadable entries.
std::optional<Address> InterfaceIPv4(std::string_view entry);

}  // namespace quorvane::platform::netaddr
