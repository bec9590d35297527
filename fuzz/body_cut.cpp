// The cut an HTTP exchange makes in a body of which only the first JSON value is read
// (FirstValueEnd, fed each piece as it arrives). Where the cut falls does not depend on how the
// body arrived in pieces; and when the body starts with an object, an array or a string, the
// part kept reads to the very value that the whole body gives when what follows is ignored.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.hpp"
#include "invariants.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/value_end.hpp"

namespace fz = quorvane::fuzz;
namespace common = quorvane::common;
namespace json = quorvane::platform::json;

namespace {

constexpr std::size_t kOpen = std::string_view::npos;

// Where the cut falls when the text arrives in pieces of the given sizes, used in turn.
std::size_t cutOf(std::string_view text, const std::vector<std::size_t>& pieceSizes) {
  json::FirstValueEnd valueEnd;
  std::size_t at = 0;
  for (std::size_t i = 0; at < text.size(); ++i) {
    const std::string_view piece = text.substr(at, pieceSizes[i % pieceSizes.size()]);
    if (const std::size_t inPiece = valueEnd.Feed(piece); inPiece != kOpen) return at + inPiece;
    at += piece.size();
  }
  return kOpen;
}

bool sameNode(const json::Node& a, const json::Node& b) {
  std::vector<std::pair<const json::Node*, const json::Node*>> pending = {{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->kind != y->kind || x->boolean != y->boolean || x->literal != y->literal || x->text != y->text ||
        x->elements.size() != y->elements.size() || x->members.size() != y->members.size()) {
      return false;
    }
    for (std::size_t i = 0; i < x->elements.size(); ++i) pending.emplace_back(&x->elements[i], &y->elements[i]);
    for (std::size_t i = 0; i < x->members.size(); ++i) {
      if (x->members[i].key != y->members[i].key) return false;
      pending.emplace_back(&x->members[i].value, &y->members[i].value);
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fz::AsText(data, size);
  const std::size_t cut = cutOf(text, {text.size() + 1});
  fz::Require(cut == kOpen || cut <= size, "the cut lies beyond the body");
  // Byte by byte, and in pieces of 1 to 8 bytes as the body's own bytes say.
  std::vector<std::size_t> uneven;
  for (std::size_t i = 0; i < std::min<std::size_t>(size, 64); ++i) uneven.push_back(1 + data[i] % 8);
  if (uneven.empty()) uneven.push_back(1);
  fz::Require(cutOf(text, {1}) == cut && cutOf(text, uneven) == cut, "the cut depends on the pieces");

  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == kOpen || (text[start] != '{' && text[start] != '[' && text[start] != '"')) return 0;
  const common::Result<json::Node> whole = json::Parse(text, json::Trailing::Ignore);
  if (whole.Err) return 0;
  fz::Require(cut != kOpen, "a value that reads whole never ends");
  const common::Result<json::Node> kept = json::Parse(text.substr(0, cut), json::Trailing::Reject);
  fz::Require(!kept.Err, "the part kept does not read: " + kept.Err.Message());
  fz::Require(sameNode(kept.Value, whole.Value), "the part kept reads to another value");
  return 0;
}
