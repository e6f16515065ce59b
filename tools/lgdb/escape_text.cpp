// Text from table files shown on a terminal: a damaged file may hold
// control characters, which are shown escaped so that none reaches the
// terminal raw (an escape sequence would be obeyed, a newline would split
// a record's line).
#include <cstring>

#include "lgdb.h"

namespace lgdb {

namespace {

bool control(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

void append_escaped(std::string &out, const char *text, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    size_t i = 0;
    while (i < n) {
        // The runs between control characters (all of a healthy field) go in whole.
        size_t run = i;
        while (run < n && !control(static_cast<unsigned char>(text[run]))) run++;
        out.append(text + i, run - i);
        if (run == n) return;
        const unsigned char c = static_cast<unsigned char>(text[run]);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            const char hex[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
            out.append(hex, 4);
        }
        }
        i = run + 1;
    }
}

size_t escaped_width(const char *text, size_t n) {
    size_t width = 0;
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (control(c))
            width += c == '\n' || c == '\r' || c == '\t' ? 2 : 4;
        else
            width += (c & 0xC0) != 0x80;
    }
    return width;
}

std::string escaped(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text.data(), text.size());
    return out;
}

}  // namespace lgdb
