/*
 * Splits captured text into lines and cuts 20 leading characters, the date and time, off each;
 * shorter lines stay whole.
 */
#include "support/log_lines.hpp"

#include <sstream>

namespace quorvane::testing {

std::vector<std::string> LogTexts(const std::string& captured) {
  constexpr std::size_t kPrefix = sizeof("2006/01/02 15:04:05 ") - 1;
  std::vector<std::string> texts;
  std::istringstream lines(captured);
  for (std::string line; std::getline(lines, line);)
    texts.push_back(line.size() >= kPrefix ? line.substr(kPrefix) : line);
  return texts;
}

}  // namespace quorvane::testing
