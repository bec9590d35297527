// Two version texts, one per line: parsing and the order between them, which must be a
// consistent total order.

#include <compare>
#include <cstdlib>

#include "fuzz_input.hpp"
#include "platform/semver/semver.hpp"

namespace semver = quorvane::platform::semver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [first, second] = quorvane::fuzz::SplitAtLineFeed(quorvane::fuzz::AsText(data, size));
  const auto a = semver::Parse(first);
  const auto b = semver::Parse(second);
  if (!a || !b) return 0;
  if (semver::Compare(*a, *a) != 0) std::abort();
  const std::strong_ordering ab = semver::Compare(*a, *b);
  const std::strong_ordering ba = semver::Compare(*b, *a);
  if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) std::abort();
  return 0;
}
