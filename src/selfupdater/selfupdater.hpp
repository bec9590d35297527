#pragma once

#include <string>

#include "common/error.hpp"

namespace quorvane::selfupdater {

// What the update server says about this client's version. Named rather than a Result: its four
// facts are read each by its own name.
struct UpdateCheck {
  bool Available = false;  // the server has a newer version
  bool Mandatory = false;  // this version is below the server's minimum
  std::string Latest;      // the server's latest version, as received
  std::string Current;     // this client's version
  common::Error Err;       // on failure both flags are false
};

// Asks the update server at baseURL (GET <baseURL>/version, 10 s) how this client's version
// compares with the latest and the minimum. A "dev" build asks nothing.
UpdateCheck CheckForUpdate(const std::string& baseURL, const std::string& currentVersion);

// Downloads the executable of this client kind ("cli") and its SHA-256 digest from the
// update server, checks the digest and puts the executable in place of the running
// program's file. The running process itself is unchanged. Plain http is refused unless
// the server is on this machine's loopback.
common::Error ApplyUpdate(const std::string& baseURL, const std::string& kind);

// Removes what an update killed part-way left beside the running program's file. Called at
// every start; an update still running in another process keeps its file.
void RemoveStaleUpdateFiles();

}  // namespace quorvane::selfupdater
