/*
 * Writes by length, so zero bytes pass through, then flushes.
 */
#include "cli/output.hpp"

#include <cstdio>

namespace quorvane::cli {

void writeOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace quorvane::cli
