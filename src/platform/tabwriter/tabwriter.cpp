#include "platform/tabwriter/tabwriter.hpp"

#include <algorithm>
#include <vector>

#include "common/utf8.hpp"

namespace quorvane::platform::tabwriter {

namespace {

struct Cell {
  std::string_view text;
  std::size_t width = 0;
};

using Line = std::vector<Cell>;

// Splits the text into lines of cells. Every line but the last was ended by a line feed;
// text after the last tab or line feed is a cell only when it is not empty.
std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines(1);
  std::size_t start = 0;
  const auto addCell = [&lines](std::string_view cell) {
    lines.back().push_back(Cell{cell, common::DisplayWidth(cell)});
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\t' && text[i] != '\n') continue;
    addCell(text.substr(start, i - start));
    start = i + 1;
    if (text[i] == '\n') lines.emplace_back();
  }
  if (start < text.size()) addCell(text.substr(start));
  return lines;
}

// Lays out one table: a column block is found from left to right and its width fixed before
// the columns to its right are laid out within it.
class Formatter {
 public:
  Formatter(const std::vector<Line>& lines, const Settings& settings) : lines_(lines), settings_(settings) {}

  std::string Run() {
    format(0, lines_.size());
    return std::move(out_);
  }

 private:
  // The last cell of a line is never part of a column.
  bool hasColumnCell(std::size_t line, std::size_t column) const { return column + 1 < lines_[line].size(); }

  void format(std::size_t line0, std::size_t line1) {
    const std::size_t column = widths_.size();
    for (std::size_t current = line0; current < line1; ++current) {
      if (!hasColumnCell(current, column)) continue;
      writeLines(line0, current);
      line0 = current;
      std::size_t width = settings_.MinWidth;
      for (; current < line1 && hasColumnCell(current, column); ++current) {
        width = std::max(width, lines_[current][column].width + settings_.Padding);
      }
      widths_.push_back(width);
      format(line0, current);
      widths_.pop_back();
      line0 = current;
    }
    writeLines(line0, line1);
  }

  void writeLines(std::size_t line0, std::size_t line1) {
    for (std::size_t i = line0; i < line1; ++i) {
      const Line& line = lines_[i];
      for (std::size_t j = 0; j < line.size(); ++j) {
        out_ += line[j].text;
        if (j < widths_.size()) writePadding(line[j].width, widths_[j]);
      }
      if (i + 1 < lines_.size()) out_ += '\n';
    }
  }

  void writePadding(std::size_t textWidth, std::size_t cellWidth) {
    if (settings_.PadChar != '\t') {
      out_.append(cellWidth - textWidth, settings_.PadChar);
      return;
    }
    // Tabs of no width cannot pad; otherwise the cell ends on the next tab stop.
    if (settings_.TabWidth == 0) return;
    const std::size_t tab = settings_.TabWidth;
    const std::size_t stop = (cellWidth + tab - 1) / tab * tab;
    out_.append((stop - textWidth + tab - 1) / tab, '\t');
  }

  const std::vector<Line>& lines_;
  const Settings& settings_;
  std::vector<std::size_t> widths_;
  std::string out_;
};

}  // namespace

std::string Align(std::string_view text, const Settings& settings) {
  const std::vector<Line> lines = splitLines(text);
  return Formatter(lines, settings).Run();
}

}  // namespace quorvane::platform::tabwriter
