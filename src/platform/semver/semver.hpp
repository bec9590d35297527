#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::platform::semver {

// A version text such as "v1.2.3-beta.2+build.7": an optional leading "v", one or more
// numeric segments, an optional pre-release after "-" and an optional build after "+".
struct Version {
  std::vector<std::uint64_t> Segments;  // at least one
  std::vector<std::string> PreRelease;  // dot-separated identifiers; empty: a release
  std::string Build;                    // kept for display, never compared
};

// Parses a version text; nullopt when it is not one. Rejected: anything before the
// optional "v", empty or non-numeric segments, numbers beyond 64 bits, an empty
// pre-release or build, empty identifiers, characters other than [0-9A-Za-z-] in them,
// and numeric pre-release identifiers with leading zeros (they would be ambiguous).
std::optional<Version> Parse(std::string_view text);

// Orders two versions: segment by segment as numbers, a missing segment counting as 0;
// then a pre-release before the same release; pre-releases identifier by identifier
// (numbers numerically and before words, words in byte order, a shorter list first
// when all else is equal). The build never takes part.
std::strong_ordering Compare(const Version& a, const Version& b);

inline std::strong_ordering operator<=>(const Version& a, const Version& b) { return Compare(a, b); }
// Equal precedence: "1.0" == "1.0.0+abc".
inline bool operator==(const Version& a, const Version& b) { return Compare(a, b) == 0; }

}  // namespace quorvane::platform::semver
