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
  for (const auto& group : page.Groups) {
    if (auto issue = filterTree(group.Name, group.Status, group.Children)) snapshot.Issues.push_back(std::move(*issue));
  }
}

// Walks the tree with a stack of its own, children before their parent, so that no page can
// exhaust the thread's stack.
std::optional<report::Issue> Collector::filterTree(const std::string& name, const std::string& status,
                                                   const std::vector<ServiceNode>& children) const {
  struct Frame {
    const std::string* name;
    const std::string* status;
    const std::vector<ServiceNode>* children;
    std::size_t next = 0;
    std::vector<report::Issue> kept;
  };
  std::vector<Frame> stack;
  stack.push_back({&name, &status, &children, 0, {}});
  while (true) {
    Frame& top = stack.back();
    if (top.next < top.children->size()) {
      const ServiceNode& child = (*top.children)[top.next++];
      stack.push_back({&child.Name, &child.Status, &child.Children, 0, {}});
      continue;
    }
    std::optional<report::Issue> issue;
    if (!isOperational(*top.status) || !top.kept.empty()) {
      issue = report::Issue{*top.name, *top.status, "", std::move(top.kept)};
    }
    stack.pop_back();
    if (stack.empty()) return issue;
    if (issue) stack.back().kept.push_back(std::move(*issue));
  }
}

}  // namespace quorvane::statuspage
