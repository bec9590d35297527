#pragma once

#include <filesystem>

namespace quorvane::cli {

// The list of files dpkg keeps for the client's Debian package.
inline constexpr const char* kPackageFileList = "/var/lib/dpkg/info/quorvane-cli.list";

// Whether a package's file list (one absolute path a line, as dpkg keeps it) names the file,
// compared after resolving links on both sides (/bin may be /usr/bin). A list that cannot be
// read names nothing.
bool ListedInPackage(const std::filesystem::path& file, const std::filesystem::path& packageList);

}  // namespace quorvane::cli
