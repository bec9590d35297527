#include "platform/netaddr/netaddr.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

namespace quorvane::platform::netaddr {

namespace {

constexpr unsigned kAddressBits = 32;
constexpr unsigned kIPv6AddressBits = 128;

// A prefix length: decimal digits only (leading zeros allowed), at most maxBits.
std::optional<int> parseLength(std::string_view length, unsigned maxBits) {
  unsigned bits = 0;  // unsigned: a sign is not part of a length
  const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), bits);
  if (length.empty() || ec != std::errc() || end != length.data() + length.size() || bits > maxBits) {
    return std::nullopt;
  }
  return static_cast<int>(bits);
}

// The IPv4 address inside an IPv4-mapped IPv6 address ("::ffff:10.0.0.7").
std::optional<Address> mappedIPv4(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET6, std::string(text).c_str(), bytes.data()) != 1) return std::nullopt;
  constexpr std::array<unsigned char, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (!std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), bytes.begin())) return std::nullopt;
  return Address{static_cast<std::uint32_t>(bytes[12]) << 24 | static_cast<std::uint32_t>(bytes[13]) << 16 |
                 static_cast<std::uint32_t>(bytes[14]) << 8 | bytes[15]};
}

}  // namespace

std::string Address::String() const {
  return fmt::format("{}.{}.{}.{}", Value >> 24, (Value >> 16) & 0xFF, (Value >> 8) & 0xFF, Value & 0xFF);
}

bool Prefix::Contains(Address candidate) const {
  if (Bits <= 0) return true;  // shifting by the full width would be undefined
  const std::uint32_t mask = ~std::uint32_t{0} << (kAddressBits - static_cast<unsigned>(Bits));
  return (candidate.Value & mask) == (Addr.Value & mask);
}

std::optional<Address> ParseAddress(std::string_view text) {
  // inet_pton takes the strict form only: four parts, no leading zeros, no blanks. It would stop
  // at a NUL byte and take what comes before it.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string terminated(text);
  in_addr parsed{};
  if (inet_pton(AF_INET, terminated.c_str(), &parsed) != 1) return std::nullopt;
  return Address{ntohl(parsed.s_addr)};
}

std::optional<Prefix> ParsePrefix(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto address = ParseAddress(text.substr(0, slash));
  if (!address) return std::nullopt;

  const auto bits = parseLength(text.substr(slash + 1), kAddressBits);
  if (!bits) return std::nullopt;
  return Prefix{*address, *bits};
}

std::optional<Address> InterfaceIPv4(std::string_view entry) {
  const auto slash = entry.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view address = entry.substr(0, slash);
  if (address.find(':') == std::string_view::npos) {
    const auto prefix = ParsePrefix(entry);
    if (!prefix) return std::nullopt;
    return prefix->Addr;
  }
  if (!parseLength(entry.substr(slash + 1), kIPv6AddressBits)) return std::nullopt;
  return mappedIPv4(address);
}

}  // namespace quorvane::platform::netaddr
