/*
 * Checks RewriteTexts, which changes a record in place by passing its texts through a given
 * function. One test compares the encoded result with a record rewritten by hand. The other builds
 * a single-branch tree too deep for one call per level, walks it and takes it apart again.
 */
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/time.hpp"
#include "platform/json/json.hpp"
#include "platform/json/texts.hpp"

namespace quorvane::platform::json {
namespace {

// Since C++17 a vector may have the enclosing, still incomplete type as its element, so a node can
// hold its children by value.
struct TextTree {
  std::string Name;
  std::vector<TextTree> Kids;

  static constexpr auto JSONFields() {
    return std::tuple{Field{"name", &TextTree::Name}, Field{"kids", &TextTree::Kids}};
  }
};

// Texts sit in a string, two lists that may be absent, a map and a nested tree; the number, flag,
// duration and time members must come through unchanged.
struct TextHolder {
  std::string Text;
  std::int64_t Count = 0;
  double Ratio = 0;
  bool Flag = false;
  std::chrono::nanoseconds Elapsed{0};
  common::Time At;
  std::optional<std::vector<std::string>> Names;
  Nullable<std::vector<std::string>> Tags;
  std::map<std::string, std::string> Labels;
  TextTree Tree;

  static constexpr auto JSONFields() {
    return std::tuple{Field{"text", &TextHolder::Text},       Field{"count", &TextHolder::Count},
                      Field{"ratio", &TextHolder::Ratio},     Field{"flag", &TextHolder::Flag},
                      Field{"elapsed", &TextHolder::Elapsed}, Field{"at", &TextHolder::At},
                      Field{"names", &TextHolder::Names},     Field{"tags", &TextHolder::Tags},
                      Field{"labels", &TextHolder::Labels},   Field{"tree", &TextHolder::Tree}};
  }
};

TEST(JSONTexts, RewritesEveryTextTheJSONFormHolds) {
  TextHolder holder{.Text = "t",
                    .Count = 7,
                    .Ratio = 0.5,
                    .Flag = true,
                    .Elapsed = std::chrono::nanoseconds(9),
                    .At = common::Time::Now(),
                    .Names = std::vector<std::string>{"a", "b"},
                    .Tags = std::vector<std::string>{"c"},
                    .Labels = {{"k1", "v1"}, {"k2", "v2"}},
                    .Tree = {"root", {{"left", {}}, {"right", {{"leaf", {}}}}}}};
  // Copying keeps the same clock reading in At, so the two records differ just in the texts set
  // below.
  TextHolder want = holder;
  want.Text = "<t>";
  want.Names = std::vector<std::string>{"<a>", "<b>"};
  want.Tags = std::vector<std::string>{"<c>"};
  // Map keys are rewritten along with their values.
  want.Labels = {{"<k1>", "<v1>"}, {"<k2>", "<v2>"}};
  want.Tree = {"<root>", {{"<left>", {}}, {"<right>", {{"<leaf>", {}}}}}};

  RewriteTexts(holder, [](const std::string& text) { return "<" + text + ">"; });
  // The record types define no operator==, so their encodings are compared instead.
  EXPECT_EQ(Encode(holder, Form::Compact).Value, Encode(want, Form::Compact).Value);
}

// A tree read from outside may be as deep as the reader allows, and deeper than a thread's stack
// would take one call per level.
TEST(JSONTexts, WalksTreesOfAnyDepth) {
  constexpr int kLevels = 200'000;
  TextTree root{"n", {}};
  TextTree* deepest = &root;
  // Counting starts at 1 because root is the first level; the loop adds 199,999 nodes.
  for (int level = 1; level < kLevels; ++level) {
    deepest->Kids.push_back({"n", {}});
    // This pointer stays valid because no Kids vector grows after its single element is added.
    deepest = &deepest->Kids.back();
  }
  RewriteTexts(root, [](const std::string& text) { return text + "!"; });
  int levels = 0;
  for (const TextTree* node = &root; node != nullptr; node = node->Kids.empty() ? nullptr : &node->Kids.front()) {
    ASSERT_EQ(node->Name, "n!");
    ++levels;
  }
  EXPECT_EQ(levels, kLevels);
  // Released level by level: the default destructor would recurse as deep as the tree.
  while (!root.Kids.empty()) {
    // The local keeps the parent node alive while its list moves up to root, then frees that one
    // childless node.
    std::vector<TextTree> kids = std::move(root.Kids);
    root.Kids = std::move(kids.front().Kids);
  }
}

}  // namespace
}  // namespace quorvane::platform::json
