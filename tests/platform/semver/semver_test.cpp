/*
 * Pins down how version texts are parsed and ordered. Parse returns an optional that is empty for
 * malformed text; a parsed version holds numeric segments, pre-release identifiers and a build
 * string. The ordering tests parse both sides first and then check the comparison operators, and
 * Compare for equal pairs, so they depend on the parsing rules tested before them.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/semver/semver.hpp"

namespace quorvane::platform::semver {
namespace {

TEST(Semver, ParsesVersionTexts) {
  struct Case {
    std::string text;
    std::vector<std::uint64_t> segments;
    std::vector<std::string> preRelease;
    std::string build;
  };
  // The first hyphen opens the pre-release and later ones belong to its identifiers, so rc-1.x-y
  // gives rc-1 and x-y. After a plus sign a hyphen is plain build text. The pre-release is split
  // at dots, but the build stays one string. The last number is the largest that 64 bits hold.
  const std::vector<Case> cases = {
      {"1", {1}, {}, ""},
      {"1.2", {1, 2}, {}, ""},
      {"1.2.3", {1, 2, 3}, {}, ""},
      {"1.2.3.4", {1, 2, 3, 4}, {}, ""},
      {"v1.0.1", {1, 0, 1}, {}, ""},
      {"1.0.0-beta", {1, 0, 0}, {"beta"}, ""},
      {"v1.2.3-beta.2+build.7", {1, 2, 3}, {"beta", "2"}, "build.7"},
      {"1.0.0-rc-1.x-y", {1, 0, 0}, {"rc-1", "x-y"}, ""},
      {"1.0.0+exp.sha-5114f85", {1, 0, 0}, {}, "exp.sha-5114f85"},
      {"0.9", {0, 9}, {}, ""},
      {"18446744073709551615", {18446744073709551615ULL}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto version = Parse(c.text);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->Segments, c.segments);
    EXPECT_EQ(version->PreRelease, c.preRelease);
    EXPECT_EQ(version->Build, c.build);
  }
}

TEST(Semver, RejectsTextsThatAreNotVersions) {
  // Only one lower-case v may lead, and no blanks are trimmed. Every dot, hyphen or plus needs a
  // non-empty part after it. A numeric pre-release identifier may not start with zero (01), and
  // 18446744073709551616 is one more than a segment can hold.
  const std::vector<std::string> cases = {
      "",
      "v",
      "abc",
      "dev",
      "V1.0.0",
      "vv1.0",
      " 1.0.0",
      "1.0.0 ",
      "x1.0.0",
      "1..2",
      "1.",
      ".1",
      "1.a",
      "1.2.-3",
      "+1.2",
      "1.0.0-",
      "1.0.0+",
      "1.0.0-beta..1",
      "1.0.0-beta.",
      "1.0.0-be_ta",
      "1.0.0+build..1",
      "1.0.0-01",
      "18446744073709551616",
      "1.0.0-beta+",
      "-1.0",
  };
  for (const auto& text : cases) {
    EXPECT_FALSE(Parse(text).has_value()) << '"' << text << '"';
  }
}

// Segments compare as numbers, so 1.9.0 is below 1.10.0, and they decide before any pre-release
// does: 1.0.0 is below 1.0.1-alpha. Among pre-releases, numeric identifiers sort below textual
// ones (999 before a), text sorts by byte (Z before a), and a shorter list sorts below its own
// extension.
TEST(Semver, OrdersVersions) {
  struct Case {
    std::string lower;
    std::string higher;
  };
  // Each pair is strictly ordered; the list follows the usual precedence rules.
  const std::vector<Case> cases = {
      {"1.0.0", "1.0.1"},
      {"1.0.0", "1.2.0"},
      {"1.9.0", "1.10.0"},
      {"0.9", "1.0.0"},
      {"1.0.0", "v1.0.1"},
      {"1.2", "1.2.0.1"},
      {"1.0.0-beta", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0-Z", "1.0.0-a"},
      {"1.0.0-999", "1.0.0-a"},
      {"1.0.0", "1.0.1-alpha"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lower + " < " + c.higher);
    const auto lower = Parse(c.lower);
    const auto higher = Parse(c.higher);
    // Both optionals must hold a value before they are dereferenced below.
    ASSERT_TRUE(lower && higher);
    EXPECT_TRUE(*lower < *higher);
    EXPECT_TRUE(*higher > *lower);
    EXPECT_FALSE(*lower == *higher);
  }
}

TEST(Semver, TreatsMissingSegmentsAsZeroAndIgnoresTheBuild) {
  struct Case {
    std::string a;
    std::string b;
  };
  const std::vector<Case> cases = {
      {"1", "1.0.0"},
      {"1.2", "v1.2.0.0"},
      {"1.0.0+build.1", "1.0.0+build.2"},
      {"1.0.0+build", "1.0.0"},
      {"1.0.0-beta.1+a", "1.0-beta.1+b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " == " + c.b);
    const auto a = Parse(c.a);
    const auto b = Parse(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(Compare(*a, *b), std::strong_ordering::equal);
    EXPECT_FALSE(*a < *b);
    EXPECT_FALSE(*b < *a);
  }
}

}  // namespace
}  // namespace quorvane::platform::semver
