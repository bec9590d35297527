/*
 * Replays output onto a grid of cells and reads the grid back as rows of text. Write cuts the
 * output into characters and put places each at the cursor, growing the grid as needed and
 * overwriting what stood there.
 */
#include "support/terminal_screen.hpp"

#include "common/utf8.hpp"

namespace quorvane::testing {

void TerminalScreen::Write(std::string_view output) {
  while (!output.empty()) {
    if (output.front() == '\r' || output.front() == '\n') {
      if (output.front() == '\n') ++row_;
      column_ = 0;
      output.remove_prefix(1);
      continue;
    }
    // Runes of display width 0, such as combining marks, join the character before them and share
    // its cell.
    std::size_t length = common::DecodeRune(output).width;
    while (length < output.size()) {
      const std::size_t next = common::DecodeRune(output.substr(length)).width;
      if (common::DisplayWidth(output.substr(length, next)) != 0) break;
      length += next;
    }
    put(std::string(output.substr(0, length)));
    output.remove_prefix(length);
  }
}

std::vector<std::string> TerminalScreen::Rows() const {
  std::vector<std::string> rows;
  for (const std::vector<std::string>& cells : cells_) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // An empty cell after a character of width 2 is its second half; a blank here would widen
      // the row.
      const bool wideCharactersSecond = i > 0 && common::DisplayWidth(cells[i - 1]) == 2 && cells[i].empty();
      if (!wideCharactersSecond) text += cells[i].empty() ? " " : cells[i];
    }
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

void TerminalScreen::put(std::string character) {
  const std::size_t width = common::DisplayWidth(character);
  // With 80 columns, a wide character at column 79 would reach 81 and wraps; a narrow one fits and
  // leaves the cursor at 80.
  if (column_ + width > columns_) {
    ++row_;
    column_ = 0;
  }
  if (cells_.size() <= row_) cells_.resize(row_ + 1);
  std::vector<std::string>& cells = cells_[row_];
  if (cells.size() < column_ + width) cells.resize(column_ + width);
  cells[column_] = std::move(character);
  for (std::size_t i = 1; i < width; ++i) cells[column_ + i].clear();
  column_ += width;
}

}  // namespace quorvane::testing
