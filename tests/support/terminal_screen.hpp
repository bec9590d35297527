#pragma once

// What a terminal of a given width shows after some output, for tests of what a user sees: text
// wraps at the last column as xterm wraps it (the cursor waits past a full row until the next
// character), a carriage return goes back to the start of the cursor's row and a line feed goes
// down a row. Other control characters and escape sequences are not expected.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::testing {

class TerminalScreen {
 public:
  explicit TerminalScreen(std::size_t columns) : columns_(columns) {}

  void Write(std::string_view output);
  // Each row's text without its trailing blanks, up to the last row that holds any.
  std::vector<std::string> Rows() const;

 private:
  // One character, with the marks and selectors that follow it, at the cursor.
  void put(std::string character);

  std::size_t columns_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  // Each row's columns: a character, or empty for a column nothing was written to or for the
  // second column of a wide character.
  std::vector<std::vector<std::string>> cells_;
};

}  // namespace quorvane::testing
