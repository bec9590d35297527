#include <fmt/format.h>

#include "common/utf8.hpp"
#include "statuspage/statuspage.hpp"

namespace quorvane::statuspage {

namespace {

bool isOperational(const std::string& status) {
  return status == "operational" || status == "OK" || status == "Normal";
}

// A name or status as an issue keeps it: whole up to kMaxIssueTextBytes, else its whole
// characters within them and "…".
std::string keptText(const std::string& text) {
  if (text.size() <= kMaxIssueTextBytes) return text;
  return std::string(common::CutAtCharacter(text, kMaxIssueTextBytes)) + "…";
}

// One node of the page on the walk, with what is kept and left out under it so far.
struct PageFrame {
  PageFrame(const std::string& nodeName, const std::string& nodeStatus, const std::vector<ServiceNode>& nodeChildren,
            std::size_t nodeLevel)
      : name(&nodeName), status(&nodeStatus), children(&nodeChildren), level(nodeLevel) {}

  const std::string* name;
  const std::string* status;
  const std::vector<ServiceNode>* children;
  std::size_t level;  // 1 for a group
  std::size_t next = 0;
  bool placed = false;  // counted in the budget: kept, as itself or as the path to a kept issue
  std::vector<report::Issue> kept;
  std::size_t omitted = 0;
};

// Places the frame on top and every ancestor not placed yet, when they fit in the budget.
bool placeWithAncestors(std::vector<PageFrame>& stack, IssueBudget& budget) {
  if (stack.back().level > kMaxIssueLevels || budget.Full) return false;
  std::size_t needed = 0;
  for (auto frame = stack.rbegin(); frame != stack.rend() && !frame->placed; ++frame) ++needed;
  if (needed > budget.Left) {
    budget.Full = true;
    return false;
  }
  budget.Left -= needed;
  for (auto frame = stack.rbegin(); frame != stack.rend() && !frame->placed; ++frame) frame->placed = true;
  return true;
}

}  // namespace

report::Issue omittedMarker(std::size_t count) {
  return report::Issue{count == 1 ? "… 1 nó omitido" : fmt::format("… {} nós omitidos", count), "", "", {}};
}

// Walks the tree with a stack of its own, children before their parent, so that no page can
// exhaust the thread's stack. A node is placed in the budget as soon as it or a descendant is
// kept, so that the path to every kept issue is kept too.
std::optional<report::Issue> Collector::filterTree(const std::string& name, const std::string& status,
                                                   const std::vector<ServiceNode>& children,
                                                   IssueBudget& budget) const {
  std::vector<PageFrame> stack;
  stack.emplace_back(name, status, children, 1);
  while (true) {
    PageFrame& top = stack.back();
    if (top.next < top.children->size()) {
      const ServiceNode& child = (*top.children)[top.next++];
      stack.emplace_back(child.Name, child.Status, child.Children, top.level + 1);
      continue;
    }
    const bool wanted = !isOperational(*top.status) || !top.kept.empty() || top.omitted > 0;
    std::optional<report::Issue> issue;
    std::size_t omitted = 0;
    if (wanted && (top.placed || placeWithAncestors(stack, budget))) {
      if (top.omitted > 0) top.kept.push_back(omittedMarker(top.omitted));
      issue = report::Issue{keptText(*top.name), keptText(*top.status), "", std::move(top.kept)};
    } else if (wanted) {
      omitted = top.omitted + 1;
    }
    stack.pop_back();
    if (stack.empty()) {
      budget.OmittedGroups += omitted;
      return issue;
    }
    if (issue) stack.back().kept.push_back(std::move(*issue));
    stack.back().omitted += omitted;
  }
}

}  // namespace quorvane::statuspage
