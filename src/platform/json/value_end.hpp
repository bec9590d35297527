#pragma once

#include <cstddef>
#include <string_view>

namespace quorvane::platform::json {

// Finds where the first JSON value of a text ends while the text still arrives, so that a reader
// can stop there and leave whatever follows unread. It only tracks brackets and strings: the
// value itself is checked by the parser afterwards.
class FirstValueEnd {
 public:
  // How many bytes of this piece belong to the text up to the end of the first value, or npos
  // while that value has not ended. A number or literal at the top ends at the first byte that
  // cannot continue it.
  std::size_t Feed(std::string_view piece);

 private:
  bool started_ = false;
  bool scalar_ = false;
  bool inString_ = false;
  bool escaped_ = false;
  std::size_t depth_ = 0;
};

}  // namespace quorvane::platform::json
