#pragma once

// The update operations with the client's version and the file to replace as parameters,
// so that they can run against test servers and temporary files.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.hpp"
#include "selfupdater/selfupdater.hpp"

namespace quorvane::selfupdater {

inline constexpr std::chrono::seconds kVersionCheckTimeout{10};
inline constexpr std::chrono::seconds kDownloadTimeout{180};
// The version text of a development build, which never updates itself.
inline constexpr std::string_view kDevVersion = "dev";

// The server's answer to the version request.
struct VersionInfo {
  std::string LatestClientVersion;  // "latest_client_version"
  std::string MinClientVersion;     // "min_client_version"; empty: no minimum
};

// Reads the version answer: a JSON object (or null) whose two members are texts or null;
// keys match exactly, or else ignoring case; other members are ignored.
std::pair<VersionInfo, common::Error> decodeVersionInfo(std::string_view body);

UpdateCheck checkForUpdate(const std::string& baseURL, const std::string& currentVersion,
                           std::chrono::nanoseconds timeout);

// Refuses a base URL over which an executable could arrive unprotected: only https, or
// http to a loopback host (127.0.0.0/8, ::1, localhost), is accepted.
common::Error checkUpdateURL(const std::string& baseURL);

common::Error applyUpdate(const std::string& baseURL, const std::string& kind,
                          const std::filesystem::path& targetPath);

}  // namespace quorvane::selfupdater
