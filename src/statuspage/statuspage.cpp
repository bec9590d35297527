#include "statuspage/statuspage.hpp"
#include "platform/json/json.hpp"
#include "report/json_fields.hpp"

namespace quorvane::statuspage {

namespace {

constexpr int kHTTPOK = 200;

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
  // The status is judged when the headers arrive: a refusal's body, however slow, is not read.
  platform::http::Request request{.Method = "GET", .URL = URL};
  request.BodyWanted = [](int status) { return status == kHTTPOK; };
  request.ReadBody = platform::http::BodyReading::FirstJSONValue;
  auto [response, err] = Client.Do(request);
  if (err && !response.HeadersDone) {
    snapshot.GlobalState = "unreachable";
    snapshot.Error = "falha de conexão: " + err.Message();
    return snapshot;
  }
  if (response.StatusCode != kHTTPOK) {
    snapshot.GlobalState = "unreachable";
    snapshot.Error = "status page retornou HTTP " + std::to_string(response.StatusCode);
    return snapshot;
  }
  // A body that fails while it is read fails its decoding.
  if (err) {
    snapshot.GlobalState = "unreachable";
    snapshot.Error = "falha ao decodificar JSON: " + err.Message();
    return snapshot;
  }
  readPageBody(response.Body, snapshot);
  return snapshot;
}

void Collector::readPageBody(std::string_view body, report::Snapshot& snapshot) const {
  // Only the first JSON value of the body was read; that is the page.
  ZabbixResponse page;
  if (common::Error decodeErr = platform::json::Decode(body, page, platform::json::Trailing::Ignore)) {
    snapshot.GlobalState = "unreachable";
    snapshot.Error = "falha ao decodificar JSON: " + decodeErr.Message();
    return;
  }
  snapshot.GlobalState = page.GlobalState;
  IssueBudget budget;
  for (const auto& group : page.Groups) {
    if (auto issue = filterTree(group.Name, group.Status, group.Children, budget)) {
      snapshot.Issues.push_back(std::move(*issue));
    }
  }
  if (budget.OmittedGroups > 0) snapshot.Issues.push_back(omittedMarker(budget.OmittedGroups));
}

}  // namespace quorvane::statuspage
