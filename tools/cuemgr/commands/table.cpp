/*
 * Collects rows of text and lays them out only when printed, once the widest header or cell of
 * each column is known.
 */
#include "commands/table.h"

#include <algorithm>

#include "host/translator.h"

namespace tool {

Table::Table(std::vector<std::string> headers) {
    for (std::string &h : headers) {
        bool right = !h.empty() && h[0] == '>';
        right_.push_back(right);
        headers_.push_back(right ? h.substr(1) : h);
    }
}

void Table::add(std::vector<std::string> row) {
    // Missing cells become empty and surplus ones are dropped, so print can use a cell's position
    // as an index into width and right_.
    row.resize(headers_.size());
    rows_.push_back(std::move(row));
}

void Table::print(std::ostream &out) const {
    std::vector<size_t> width(headers_.size());
    for (size_t c = 0; c < headers_.size(); ++c) {
        width[c] = display_width(headers_[c]);
        for (const auto &row : rows_) width[c] = std::max(width[c], display_width(row[c]));
    }
    auto line = [&](const std::vector<std::string> &cells) {
        std::string text;
        for (size_t c = 0; c < cells.size(); ++c) {
            std::string pad(width[c] - display_width(cells[c]), ' ');
            bool last = c + 1 == cells.size();
            // A left-aligned last column is not padded, so lines do not end in blanks.
            text += right_[c] ? pad + cells[c] : cells[c] + (last ? "" : pad);
            if (!last) text += "  ";
        }
        out << text << '\n';
    };
    line(headers_);
    for (const auto &row : rows_) line(row);
}

}  // namespace tool
