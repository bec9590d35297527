#pragma once

#include <filesystem>

namespace quorvane::cli {

// Whether a Debian package installed the file, as dpkg knows it: dpkg may name it under another
// path to the same file (/bin is /usr/bin on a merged /usr), so paths compare once resolved.
// Without dpkg, or when it does not answer, no package did.
bool installedByPackage(const std::filesystem::path& file);

}  // namespace quorvane::cli
