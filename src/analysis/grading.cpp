/*
 * Turns a number into a label by comparing it with two limits, and merges two labels into one,
 * testing for the worst outcome first.
 */
#include "analysis/labels.hpp"

namespace quorvane::analysis {

StatusIndicator getStatus(double value, double warn, double bad) {
  // With warn 200 and bad 400, 400 is bad, 399 a warning and 199 good.
  if (value >= bad) return StatusIndicator(kBad);
  if (value >= warn) return StatusIndicator(kWarning);
  return StatusIndicator(kGood);
}

StatusIndicator getStatusHigherIsBetter(double value, double warn, double bad) {
  if (value < bad) return StatusIndicator(kBad);
  if (value < warn) return StatusIndicator(kWarning);
  return StatusIndicator(kGood);
}

StatusIndicator getWorseStatus(std::string_view a, std::string_view b) {
  if (a == kBad || b == kBad) return StatusIndicator(kBad);
  if (a == kWarning || b == kWarning) return StatusIndicator(kWarning);
  return StatusIndicator(kGood);
}

}  // namespace quorvane::analysis
