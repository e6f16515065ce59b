// Text from table files shown on a terminal: a damaged file may hold
// control characters, which are shown escaped so that none reaches the
// terminal raw (an escape sequence would be obeyed, a newline would split
// a record's line).
#include <cstdio>

#include "lgdb.h"

namespace lgdb {

std::string escaped(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
            continue;
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
        }
    }
    return out;
}

}  // namespace lgdb
