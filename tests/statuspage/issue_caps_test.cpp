// What a capture keeps of a page: whole for a real page, and a bounded start with a count of
// the rest for any other.

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/json/json.hpp"
#include "statuspage/statuspage.hpp"

namespace quorvane::statuspage {
namespace {

// Builds one branch from the innermost node outwards, so chain(3, "Normal", "disaster") gives
// n1[Normal] over n2[Normal] over n3[disaster]. levels must be at least 1, since levels - 1 would
// wrap for 0.
ServiceNode chain(std::size_t levels, const std::string& status, const std::string& lastStatus) {
  ServiceNode node{fmt::format("n{}", levels), lastStatus, {}};
  for (std::size_t level = levels - 1; level >= 1; --level) {
    // The new parent is complete before it is assigned, so node can be moved into its own
    // replacement.
    node = ServiceNode{fmt::format("n{}", level), status, {std::move(node)}};
  }
  return node;
}

std::vector<ServiceNode> unhealthyLeaves(std::size_t count) {
  std::vector<ServiceNode> leaves;
  for (std::size_t i = 0; i < count; ++i) leaves.push_back({fmt::format("s{}", i), "high", {}});
  return leaves;
}

// "issues=N levels=L markers=[...]": how many issues were kept (markers included), how deep,
// and the markers in the order of the tree.
std::string shape(const std::vector<report::Issue>& issues) {
  std::size_t count = 0;
  std::size_t deepest = 0;
  std::vector<std::string> markers;
  // An explicit stack replaces recursion. Siblings are pushed in reverse so that they are popped
  // in page order, which keeps the markers in the order of the tree.
  std::vector<std::pair<const report::Issue*, std::size_t>> pending;
  for (auto it = issues.rbegin(); it != issues.rend(); ++it) pending.emplace_back(&*it, 1);
  while (!pending.empty()) {
    // The pair is copied, so it stays valid after the pop.
    const auto [issue, level] = pending.back();
    pending.pop_back();
    ++count;
    deepest = std::max(deepest, level);
    if (issue->Name.starts_with("…")) markers.push_back(fmt::format("{}@{}", issue->Name, level));
    for (auto it = issue->Children.rbegin(); it != issue->Children.rend(); ++it) pending.emplace_back(&*it, level + 1);
  }
  return fmt::format("issues={} levels={} markers=[{}]", count, deepest, fmt::join(markers, ", "));
}

// Encodes the groups as a page and feeds the text to readPageBody, so the caps are tested together
// with the decoder but without a server.
report::Snapshot captureOf(const std::vector<ServiceNode>& groups) {
  const auto page = platform::json::Encode(ZabbixResponse{"", "degraded", groups}, platform::json::Form::Compact);
  EXPECT_FALSE(page.Err);
  report::Snapshot snapshot;
  NewCollector("").readPageBody(page.Value, snapshot);
  EXPECT_EQ(snapshot.Error, "");
  return snapshot;
}

TEST(IssueCaps, KeepsARealPageWholeAndCountsWhatIsLeftOut) {
  struct Case {
    std::string name;
    std::vector<ServiceNode> groups;
    std::string want;
  };
  // Each group counts itself and its 24 leaves: 20 * 25 = 500, exactly the cap.
  std::vector<ServiceNode> twentyGroups;
  for (int g = 0; g < 20; ++g) twentyGroups.push_back({fmt::format("g{}", g), "average", unhealthyLeaves(24)});
  std::vector<ServiceNode> budgetSpentOnADeepBranch;
  for (const ServiceNode& leaf : unhealthyLeaves(498)) budgetSpentOnADeepBranch.push_back(leaf);
  budgetSpentOnADeepBranch.push_back(chain(3, "high", "high"));  // needs three places, two are left
  budgetSpentOnADeepBranch.push_back({"fits but comes after", "high", {}});

  // A marker comes on top of the caps. The chain of 20 keeps 16 levels, and its marker on level 17
  // counts the other 4. G with 600 leaves uses one place for itself and 499 for leaves, leaving
  // 101. In the last case 498 leaves fit and the chain of 3 does not; the leaf after it is left
  // out too, so 3 + 1 = 4 are omitted and 498 + 1 issues remain.
  const std::vector<Case> cases = {
      {"levels up to the cap", {chain(kMaxIssueLevels, "high", "high")}, "issues=16 levels=16 markers=[]"},
      {"as many issues as the cap", twentyGroups, "issues=500 levels=2 markers=[]"},
      {"one level beyond",
       {chain(kMaxIssueLevels + 1, "high", "high")},
       "issues=17 levels=17 markers=[… 1 nó omitido@17]"},
      {"healthy path to a problem below the cap",
       {chain(20, "Normal", "disaster")},
       "issues=17 levels=17 markers=[… 4 nós omitidos@17]"},
      {"one group beyond the budget",
       {{"G", "operational", unhealthyLeaves(600)}},
       "issues=501 levels=2 markers=[… 101 nós omitidos@2]"},
      {"groups beyond the budget", unhealthyLeaves(600), "issues=501 levels=1 markers=[… 100 nós omitidos@1]"},
      {"nothing after the first that did not fit", budgetSpentOnADeepBranch,
       "issues=499 levels=1 markers=[… 4 nós omitidos@1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shape(captureOf(c.groups).Issues), c.want);
  }
}

TEST(IssueCaps, CutsLongNamesAndStatusesAtAWholeCharacter) {
  const std::string exact(kMaxIssueTextBytes, 'a');
  const std::string longer(300, 'x');
  std::string accented(kMaxIssueTextBytes - 1, 'b');
  // "ç" takes two bytes in UTF-8 and just one is left below the cap, so the whole letter must go.
  // The result has one byte less than the cap before its "…".
  accented += "ção";  // the cap falls inside "ç"
  const report::Snapshot snapshot = captureOf({{exact, longer, {}}, {accented, "high", {}}});
  ASSERT_EQ(snapshot.Issues.size(), 2u);
  EXPECT_EQ(snapshot.Issues[0].Name, exact);
  EXPECT_EQ(snapshot.Issues[0].Status, std::string(kMaxIssueTextBytes, 'x') + "…");
  EXPECT_EQ(snapshot.Issues[1].Name, std::string(kMaxIssueTextBytes - 1, 'b') + "…");
}

}  // namespace
}  // namespace quorvane::statuspage
