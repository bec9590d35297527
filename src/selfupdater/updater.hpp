#pragma once

// The update operations with the client's version and the file to replace as parameters,
// so that they can run against test servers and temporary files.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/error.hpp"
#include "platform/json/json.hpp"
#include "selfupdater/selfupdater.hpp"

namespace quorvane::selfupdater {

inline constexpr std::chrono::seconds kVersionCheckTimeout{10};
// The version answer is a small JSON object; anything longer is not one.
inline constexpr std::size_t kVersionAnswerMaxBytes = 64 << 10;
inline constexpr std::chrono::seconds kDownloadTimeout{180};
// The client's executable is a few megabytes.
inline constexpr std::size_t kExecutableMaxBytes = 256 << 20;
// The version text of a development build, which never updates itself.
inline constexpr std::string_view kDevVersion = "dev";

// The server's answer to the version request.
struct VersionInfo {
  std::string LatestClientVersion;
  std::string MinClientVersion;  // empty: no minimum

  static constexpr auto JSONFields() {
    namespace json = platform::json;
    return std::tuple{json::Field{"latest_client_version", &VersionInfo::LatestClientVersion},
                      json::Field{"min_client_version", &VersionInfo::MinClientVersion}};
  }
};

UpdateCheck checkForUpdate(const std::string& baseURL, const std::string& currentVersion,
                           std::chrono::nanoseconds timeout);

// Refuses a base URL over which an executable could arrive unprotected: only https, or
// http to a loopback host (127.0.0.0/8, ::1, localhost), is accepted.
common::Error checkUpdateURL(const std::string& baseURL);
// True when the URL's scheme is https (in any letter case).
bool usesHTTPS(const std::string& url);

// The bounds of each download of an update.
struct DownloadLimits {
  std::chrono::nanoseconds Timeout = kDownloadTimeout;  // per file, body included
  std::size_t ExecutableMaxBytes = kExecutableMaxBytes;
};

common::Error applyUpdate(const std::string& baseURL, const std::string& kind, const std::filesystem::path& targetPath,
                          const DownloadLimits& limits = {});

}  // namespace quorvane::selfupdater
