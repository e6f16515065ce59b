// Aligned columns for the listings of lgdb: widths grow to the widest
// cell seen (in characters), and a line is printed without trailing
// blanks.
#include <algorithm>
#include <cstdio>

#include "lgdb.h"

namespace lgdb {

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é", stored as C3 A9, counts
// 1, not 2.
size_t display_width(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// Widths only grow, and a row with fewer cells leaves the columns past its end as they are.
void Columns::fit(const std::vector<std::string> &cells) {
    if (width.size() < cells.size()) width.resize(cells.size(), 0);
    for (size_t i = 0; i < cells.size(); i++) width[i] = std::max(width[i], display_width(cells[i]));
}

void Columns::append_cell(size_t i, const char *text, size_t n, bool escape, std::string &out) const {
    const size_t w = i < width.size() ? width[i] : 0;
    size_t shown = 0;
    if (escape) {
        // Has to be the width of the escaped text appended below, or the padding comes out wrong.
        shown = escaped_width(text, n);
    } else {
        for (size_t k = 0; k < n; k++) shown += (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80;
    }
    // Compared first because size_t would wrap: a width of 4 with 6 shown gives 0, so a wide cell
    // pushes the rest of its line right.
    const size_t pad = w > shown ? w - shown : 0;
    if (i) out.append(2, ' ');
    const bool to_right = i < right.size() && right[i];
    if (to_right) out.append(pad, ' ');
    if (escape)
        append_escaped(out, text, n);
    else
        out.append(text, n);
    if (!to_right) out.append(pad, ' ');
}

// Trims back to line_start only, so earlier lines in the same buffer stay intact; blanks that end
// the last cell's own text go too.
void Columns::end_line(std::string &out, size_t line_start) {
    size_t end = out.size();
    while (end > line_start && out[end - 1] == ' ') end--;
    out.resize(end);
    out += '\n';
}

void Columns::print(const std::vector<std::string> &cells) const {
    std::string line;
    for (size_t i = 0; i < cells.size(); i++) append_cell(i, cells[i].data(), cells[i].size(), false, line);
    end_line(line, 0);
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace lgdb
