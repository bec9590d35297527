#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http.hpp"
#include "platform/json/json.hpp"
#include "report/report.hpp"

namespace quorvane::statuspage {

// One node of the status page's service tree.
struct ServiceNode {
  std::string Name;
  std::string Status;
  std::vector<ServiceNode> Children;

  static constexpr auto JSONFields() {
    namespace json = platform::json;
    return std::tuple{json::Field{"name", &ServiceNode::Name}, json::Field{"status", &ServiceNode::Status},
                      json::Field{"children", &ServiceNode::Children}};
  }
};

// The status page's answer.
struct ZabbixResponse {
  std::string LastUpdated;
  std::string GlobalState;
  std::vector<ServiceNode> Groups;

  static constexpr auto JSONFields() {
    namespace json = platform::json;
    return std::tuple{json::Field{"last_updated", &ZabbixResponse::LastUpdated},
                      json::Field{"global_state", &ZabbixResponse::GlobalState},
                      json::Field{"groups", &ZabbixResponse::Groups}};
  }
};

// Limit for one capture: connection, request and the whole body.
inline constexpr std::chrono::seconds kCaptureTimeout{5};

// What one capture keeps of the unhealthy tree, so that a report stays small whatever the page
// holds: a real page (hundreds of services some ten levels deep, named in at most the 128
// characters the monitoring allows) is kept whole. What is left out is counted in marker
// issues (omittedMarker), which come on top of kMaxIssues.
inline constexpr std::size_t kMaxIssueLevels = 16;
inline constexpr std::size_t kMaxIssues = 500;
inline constexpr std::size_t kMaxIssueTextBytes = 256;

// The issue that stands, among the kept ones, for `count` issues left out.
report::Issue omittedMarker(std::size_t count);

// The room left for issues in one capture. Once one issue did not fit, no later one is kept,
// so that what is kept is the start of the page.
struct IssueBudget {
  std::size_t Left = kMaxIssues;
  bool Full = false;
  std::size_t OmittedGroups = 0;  // issues left out with the whole group they belong to
};

// Takes snapshots of the infrastructure status page, keeping only its unhealthy parts.
struct Collector {
  std::string URL;  // empty: no status page configured
  platform::http::Client Client;

  // One snapshot for the step; every failure is recorded inside it.
  report::Snapshot Capture(std::string_view stepID) const;

  // Fills the snapshot from the body of a page that answered 200: its global state and its
  // unhealthy subtrees, or "unreachable" with the decoding error.
  void readPageBody(std::string_view body, report::Snapshot& snapshot) const;

  // The node as an issue with its unhealthy descendants, or nothing when all of it is healthy
  // or when none of it fits in the budget. Descendants below kMaxIssueLevels, or beyond the
  // budget, are left out and counted in a marker among their nearest kept ancestor's children.
  std::optional<report::Issue> filterTree(const std::string& name, const std::string& status,
                                          const std::vector<ServiceNode>& children, IssueBudget& budget) const;
};

Collector NewCollector(std::string url, std::chrono::nanoseconds timeout = kCaptureTimeout);

}  // namespace quorvane::statuspage
