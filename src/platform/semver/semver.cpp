/*
 * Reads version texts into numeric segments, pre-release identifiers and a build text, and puts
 * two such versions in order. Parse cuts the text from the back, first the build and then the
 * pre-release, so that only the dotted numbers remain for the last loop. Compare works on those
 * parts without checking them again, and its shortcut for long numeric identifiers holds only for
 * what Parse lets through.
 */
#include "platform/semver/semver.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace quorvane::platform::semver {
namespace {

bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifierChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// The digit check turns away empty text, and from_chars reports overflow through ec:
// 18446744073709551615 is read, 18446744073709551616 gives nullopt.
std::optional<std::uint64_t> parseNumber(std::string_view s) {
  if (!isDigits(s)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Splits at every dot, keeping empty pieces so that callers can reject them.
std::vector<std::string_view> splitDots(std::string_view s) {
  // The pieces are views into the caller's text, which must outlive them. "1..2" gives "1", "" and
  // "2", and an empty text gives one empty piece.
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t dot = s.find('.');
    pieces.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return pieces;
    s.remove_prefix(dot + 1);
  }
}

bool isValidIdentifier(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), isIdentifierChar);
}

std::strong_ordering compareIdentifiers(const std::string& a, const std::string& b) {
  const bool aNumeric = isDigits(a);
  const bool bNumeric = isDigits(b);
  if (aNumeric && bNumeric) {
    // Without leading zeros (Parse rejects them) a longer number is a larger one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A number sorts before a word, so "1.0-7" comes before "1.0-beta".
  if (aNumeric != bNumeric) return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<Version> Parse(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);

  Version version;
  // The build is cut off first because it may hold dashes itself: "1.0+a-b" has the build "a-b"
  // and no pre-release.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    for (std::string_view id : splitDots(build)) {
      if (!isValidIdentifier(id)) return std::nullopt;
    }
    version.Build = std::string(build);
    text = text.substr(0, plus);
  }

  // The first dash alone separates; later ones belong to the identifiers, so "1.0-rc-1" has the
  // single identifier "rc-1".
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    for (std::string_view id : splitDots(text.substr(dash + 1))) {
      if (!isValidIdentifier(id)) return std::nullopt;
      if (isDigits(id) && id.size() > 1 && id.front() == '0') return std::nullopt;
      version.PreRelease.emplace_back(id);
    }
    text = text.substr(0, dash);
  }

  for (std::string_view segment : splitDots(text)) {
    const std::optional<std::uint64_t> number = parseNumber(segment);
    if (!number) return std::nullopt;
    version.Segments.push_back(*number);
  }
  return version;
}

std::strong_ordering Compare(const Version& a, const Version& b) {
  const std::size_t segments = std::max(a.Segments.size(), b.Segments.size());
  for (std::size_t i = 0; i < segments; ++i) {
    // "1.2" against "1.2.1" compares 0 with 1 in the third place and is the lesser.
    const std::uint64_t x = i < a.Segments.size() ? a.Segments[i] : 0;
    const std::uint64_t y = i < b.Segments.size() ? b.Segments[i] : 0;
    if (x != y) return x <=> y;
  }

  if (a.PreRelease.empty() || b.PreRelease.empty()) {
    // A release sorts after any of its pre-releases.
    return a.PreRelease.empty() <=> b.PreRelease.empty();
  }
  const std::size_t common = std::min(a.PreRelease.size(), b.PreRelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    const std::strong_ordering order = compareIdentifiers(a.PreRelease[i], b.PreRelease[i]);
    if (order != 0) return order;
  }
  // The shared identifiers are equal here, so "beta" comes before "beta.1".
  return a.PreRelease.size() <=> b.PreRelease.size();
}

}  // namespace quorvane::platform::semver
