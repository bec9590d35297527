#pragma once

#include <cstdio>

namespace quorvane::cli {

// Prints the end banner and waits until the user presses Enter or input ends.
void waitForExit(std::FILE* input);

}  // namespace quorvane::cli
