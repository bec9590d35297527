#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane::platform::tabwriter {

// How the columns of a table are laid out.
struct Settings {
  std::size_t MinWidth = 0;  // smallest column width, padding included
  std::size_t TabWidth = 0;  // width of a tab when PadChar is '\t'
  std::size_t Padding = 0;   // added to the widest cell of a column
  char PadChar = ' ';        // '\t' pads with tabs, as a terminal would expand them
};

// Aligns a table written with elastic tab stops. Every tab ends a cell; the text after a
// line's last tab is not part of a column and is written unchanged. The cells at one
// position of consecutive lines form a column, padded to its widest cell plus Padding;
// a line with fewer cells ends the column there. Widths are the columns a terminal
// gives the text (common::DisplayWidth).
std::string Align(std::string_view text, const Settings& settings);

}  // namespace quorvane::platform::tabwriter
