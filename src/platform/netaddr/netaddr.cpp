#include "platform/netaddr/netaddr.hpp"

#include <arpa/inet.h>

#include <charconv>

#include <fmt/format.h>

namespace quorvane::platform::netaddr {

namespace {

constexpr unsigned kAddressBits = 32;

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
  // inet_pton takes the strict form only: four parts, no leading zeros, no blanks.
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

  const std::string_view length = text.substr(slash + 1);
  unsigned bits = 0;  // unsigned: a sign is not part of a length
  const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), bits);
  if (length.empty() || ec != std::errc() || end != length.data() + length.size() || bits > kAddressBits) {
    return std::nullopt;
  }
  return Prefix{*address, static_cast<int>(bits)};
}

}  // namespace quorvane::platform::netaddr
