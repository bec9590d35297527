#include "statuspage/statuspage.hpp"
#include "platform/json/json.hpp"
#include "report/json_fields.hpp"

namespace quorvane::statuspage {

namespace {

constexpr int kHTTPOK = 200;

bool isOperational(const std::string& status) {
  return status == "operational" || status == "OK" || status == "Normal";
}

}  // namespace

Collector NewCollector(std::string url, std::chrono::nanoseconds timeout) {
  return Collector{std::move(url), platform::http::Client({.Timeout = timeout})};
}

report::Snapshot Collector::Capture(std::string_view stepID) const {
  report::Snapshot snapshot;
  snapshot.StepID = std::string(stepID);
  snapshot.Timestamp = common::Time::Now();

  if (URL.empty()) {
    snapshot.GlobalState = "not_configured";
    return snapshot;
  }
  auto [response, err] = Client.Get(URL);
  if (err) {
    snapshot.GlobalState = "unreachable";
    snapshot.Error = "falha de conexão: " + err.Message();
    return snapshot;
  }
  if (response.StatusCode != kHTTPOK) {
    snapshot.GlobalState = "unreachable";
    snapshot.Error = "status page retornou HTTP " + std::to_string(response.StatusCode);
    return snapshot;
  }
  // Like a stream reader, only the first JSON value of the body counts.
  ZabbixResponse page;
  if (common::Error decodeErr = platform::json::Decode(response.Body, page, platform::json::Trailing::Ignore)) {
    snapshot.GlobalState = "unreachable";
    snapshot.Error = "falha ao decodificar JSON: " + decodeErr.Message();
    return snapshot;
  }
  snapshot.GlobalState = page.GlobalState;
  for (const auto& group : page.Groups) {
    if (auto issue = filterTree(group.Name, group.Status, group.Children)) snapshot.Issues.push_back(std::move(*issue));
  }
  return snapshot;
}

// Recursion is bounded: the JSON reader refuses documents nested deeper than its limit.
std::optional<report::Issue> Collector::filterTree(const std::string& name, const std::string& status,
                                                   const std::vector<ServiceNode>& children) const {
  std::vector<report::Issue> kept;
  for (const auto& child : children) {
    if (auto issue = filterTree(child.Name, child.Status, child.Children)) kept.push_back(std::move(*issue));
  }
  if (isOperational(status) && kept.empty()) return std::nullopt;
  return report::Issue{name, status, "", std::move(kept)};
}

}  // namespace quorvane::statuspage
