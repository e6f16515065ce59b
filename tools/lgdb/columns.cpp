// Aligned columns for the listings of lgdb: widths grow to the widest
// cell seen (in characters), and a line is printed without trailing
// blanks.
#include <algorithm>
#include <cstdio>

#include "lgdb.h"

namespace lgdb {

size_t display_width(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

void Columns::fit(const std::vector<std::string> &cells) {
    if (width.size() < cells.size()) width.resize(cells.size(), 0);
    for (size_t i = 0; i < cells.size(); i++) width[i] = std::max(width[i], display_width(cells[i]));
}

void Columns::print(const std::vector<std::string> &cells) const {
    std::string line;
    for (size_t i = 0; i < cells.size(); i++) {
        const size_t w = i < width.size() ? width[i] : 0;
        const size_t shown = display_width(cells[i]);
        const size_t pad = w > shown ? w - shown : 0;
        if (i) line += "  ";
        const bool to_right = i < right.size() && right[i];
        if (to_right) line.append(pad, ' ');
        line += cells[i];
        if (!to_right) line.append(pad, ' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    line += '\n';
    std::fputs(line.c_str(), stdout);
}

}  // namespace lgdb
