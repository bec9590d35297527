#include "statuspage/statuspage.hpp"
#include "platform/json/json.hpp"
#include "report/json_fields.hpp"

namespace quorvane::statuspage {

namespace {

constexpr int kHTTPOK = 200;

bool isOperational(const std::string& status) {
  return status == "operational" || status == "OK" || status == "Normal";
}

namespace json = platform::json;

// A text member; the last one for a field wins and null empties it.
common::Error readPageText(const json::Node& value, std::string& target, std::string_view key) {
  target.clear();
  return json::detail::readString(value, target, {key});
}

// Reads a list of service nodes without recursion: the tree comes from outside and may nest as
// deep as the JSON reader allows, far beyond what a recursive walk could hold on its stack.
common::Error readServiceNodes(const json::Node& list, std::vector<ServiceNode>& target) {
  static constexpr auto kKeys = json::detail::fieldKeys<ServiceNode>();
  enum : int { kName, kStatus, kChildren };
  std::vector<std::pair<const json::Node*, std::vector<ServiceNode>*>> pending = {{&list, &target}};
  while (!pending.empty()) {
    const auto [nodes, services] = pending.back();
    pending.pop_back();
    services->clear();
    if (nodes->kind == json::Node::Kind::Null) continue;
    if (nodes->kind != json::Node::Kind::Array) return json::detail::kindError(*nodes, "[]object", {"groups"});
    // Sized once, so the children lists queued below keep their place.
    services->resize(nodes->elements.size());
    for (std::size_t i = 0; i < nodes->elements.size(); ++i) {
      const json::Node& element = nodes->elements[i];
      ServiceNode& service = (*services)[i];
      if (element.kind == json::Node::Kind::Null) continue;
      if (element.kind != json::Node::Kind::Object) return json::detail::kindError(element, "object", {"groups"});
      const json::Node* children = nullptr;
      for (const json::Node::Member& member : element.members) {
        common::Error err;
        switch (json::MatchField(kKeys, member.key)) {
          case kName:
            err = readPageText(member.value, service.Name, kKeys[kName]);
            break;
          case kStatus:
            err = readPageText(member.value, service.Status, kKeys[kStatus]);
            break;
          case kChildren:
            children = &member.value;  // only the last one counts
            break;
          default:
            break;
        }
        if (err) return err;
      }
      if (children != nullptr) pending.emplace_back(children, &service.Children);
    }
  }
  return {};
}

common::Error readPage(const json::Node& root, ZabbixResponse& page) {
  static constexpr auto kKeys = json::detail::fieldKeys<ZabbixResponse>();
  enum : int { kLastUpdated, kGlobalState, kGroups };
  if (root.kind == json::Node::Kind::Null) return {};
  if (root.kind != json::Node::Kind::Object) return json::detail::kindError(root, "object", {});
  for (const json::Node::Member& member : root.members) {
    common::Error err;
    switch (json::MatchField(kKeys, member.key)) {
      case kLastUpdated:
        err = readPageText(member.value, page.LastUpdated, kKeys[kLastUpdated]);
        break;
      case kGlobalState:
        err = readPageText(member.value, page.GlobalState, kKeys[kGlobalState]);
        break;
      case kGroups:
        err = readServiceNodes(member.value, page.Groups);
        break;
      default:
        break;
    }
    if (err) return err;
  }
  return {};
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
  auto [response, err] = Client.Do(request);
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
  readPageBody(response.Body, snapshot);
  return snapshot;
}

void Collector::readPageBody(std::string_view body, report::Snapshot& snapshot) const {
  // Like a stream reader, only the first JSON value of the body counts.
  json::ParseResult parsed = json::Parse(body, json::Trailing::Ignore);
  ZabbixResponse page;
  if (common::Error decodeErr = parsed.Err ? std::move(parsed.Err) : readPage(parsed.Root, page)) {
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
