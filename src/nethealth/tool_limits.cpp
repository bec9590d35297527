#include "nethealth/tool_state.hpp"

#include <algorithm>
#include <charconv>

#include "common/errorf.hpp"
#include "common/format.hpp"

namespace quorvane::nethealth {
namespace {

// Only against overflow: a limit past a day is no limit anyone meant.
constexpr double kLongestLimitSeconds = 24.0 * 60 * 60;

// The positive number at the start of the value that follows the option ("-w 5.0,3,10" gives 5),
// or fallback when the option is absent or its value is not such a number.
double limitOptionValue(const std::vector<std::string>& arguments, std::string_view option, double fallback) {
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] != option) continue;
    const std::string& text = arguments[i + 1];
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end != text.data() && value > 0 ? value : fallback;
  }
  return fallback;
}

std::chrono::nanoseconds limitFromSeconds(double seconds) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(std::min(seconds, kLongestLimitSeconds)));
}

}  // namespace

std::chrono::nanoseconds pingTimeLimit(const std::vector<std::string>& arguments) {
  const double sending = limitOptionValue(arguments, "-c", 1) * limitOptionValue(arguments, "-i", 1);
  const double extra = std::chrono::duration<double>(kPingLastReplyWait + kToolMargin).count();
  return limitFromSeconds(sending + extra);
}

std::chrono::nanoseconds tracerouteTimeLimit(const std::vector<std::string>& arguments) {
  const double probing = limitOptionValue(arguments, "-m", 30) * limitOptionValue(arguments, "-q", 3) *
                         limitOptionValue(arguments, "-w", 5);
  const double longest = std::chrono::duration<double>(kTracerouteLongest).count();
  return limitFromSeconds(std::min(probing + std::chrono::duration<double>(kToolMargin).count(), longest));
}

common::Error toolTimedOut(std::string_view command, std::chrono::nanoseconds limit) {
  return common::Errorf(common::ErrorKind::Timeout, "comando %s excedeu o tempo limite de %s e foi interrompido",
                        std::string(command), common::FormatDuration(limit));
}

}  // namespace quorvane::nethealth
