// Rows of text in aligned columns, for the terminal.
#pragma once

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace tolvis::cli {

class TextTable {
 public:
  void header(std::vector<std::string> cells) { row(std::move(cells)); }
  void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

  // Columns two blanks apart; the last column is not padded.
  void print(std::ostream& out) const {
    std::vector<std::size_t> widths;
    for (const auto& cells : rows_)
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (widths.size() <= i) widths.push_back(0);
        widths[i] = std::max(widths[i], shown_width(cells[i]));
      }
    for (const auto& cells : rows_) {
      std::string line;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        line += cells[i];
        if (i + 1 < cells.size()) line += std::string(widths[i] - shown_width(cells[i]) + 2, ' ');
      }
      line.erase(line.find_last_not_of(' ') + 1);
      out << line << '\n';
    }
  }

  // Characters as a terminal shows them: UTF-8 continuation bytes take no
  // column.
  static std::size_t shown_width(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace tolvis::cli
