#pragma once

namespace quorvane::cli {

// The whole client: options, the diagnosis or the upload-only mode. Returns the
// process's exit status.
int Main(int argc, char** argv);

}  // namespace quorvane::cli
