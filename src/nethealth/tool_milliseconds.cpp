#include <cstdint>
#include <limits>

#include "nethealth/tool_state.hpp"

namespace quorvane::nethealth {

// Read digit by digit rather than through a double: 0.045 ms must give exactly 45000 ns,
// and only the first six decimals matter once the value is scaled and truncated.
std::chrono::nanoseconds parseToolMilliseconds(std::string_view text) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::size_t kFractionDigits = 6;  // 1 ms = 10^6 ns

  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  const auto allDigits = [](std::string_view part) {
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction)) {
    return std::chrono::nanoseconds{0};
  }

  std::int64_t ns = 0;
  const auto push = [&](char digit) {
    const int value = digit - '0';
    if (ns > (kMax - value) / 10) {
      ns = kMax;  // absurdly long times saturate instead of wrapping
      return false;
    }
    ns = ns * 10 + value;
    return true;
  };
  for (char c : whole) {
    if (!push(c)) return std::chrono::nanoseconds{kMax};
  }
  for (std::size_t i = 0; i < kFractionDigits; ++i) {
    const char digit = i < fraction.size() ? fraction[i] : '0';
    if (!push(digit)) return std::chrono::nanoseconds{kMax};
  }
  return std::chrono::nanoseconds{ns};
}

}  // namespace quorvane::nethealth
