#pragma once

// Peers that misbehave in every way an HTTP server can, and the callers of every exchange the
// client makes, each with what it must report against each peer.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/scripted_server.hpp"

namespace quorvane::hostile {

struct Peer {
  const char* Name;
  std::vector<testing::ScriptStep> Script;
  testing::ScriptEnd End;
};

// The peers, in the order of every call site's expectations.
std::vector<Peer> hostilePeers();

// One answer that every caller can take: each reads its own members.
inline constexpr const char* kGoodJSON =
    R"({"global_state":"operational","latest_client_version":"2.0.0","detected_ip":"10.0.0.9","success":true})";

// A caller of one exchange: what it reports against the peer at the URL.
struct CallSite {
  const char* Name;
  std::chrono::seconds Limit;  // the longest the call may take, from the limits given to it
  std::function<std::string(const std::string& url)> Outcome;
  std::vector<std::string> Want;  // per peer, in order: the outcome's start
};

// "http://127.0.0.1:PORT/" -> "http://127.0.0.1:PORT".
std::string withoutSlash(std::string url);

// The callers, by the servers they talk to.
std::vector<CallSite> companyServerCallSites();
std::vector<CallSite> updateCallSites();
std::vector<CallSite> webServiceCallSites();
std::vector<CallSite> publicSpeedTestCallSites();

}  // namespace quorvane::hostile
