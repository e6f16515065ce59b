// What a relation or attribute name may hold.  A table's file is named
// after its relation (DATABASE.TABLE, or ELEMENT/BASE.TABLE along the table
// path), so a name holding "/" would put the file in another directory, and
// "." or ".." would name a directory where the database's base name is
// empty ("dir/{}"); a control character would reach terminals and other
// programs' line-by-line reading of listings raw.
#include <cstdio>
#include <string>

#include "p_db.h"
#include "p_host.h"

extern "C" {

const char *db_name_fault(const char *name) {
    if (!name) return "is missing";
    if ((name[0] == '.' && name[1] == '\0') || (name[0] == '.' && name[1] == '.' && name[2] == '\0'))
        return name[1] ? "is '..'" : "is '.'";
    for (const char *p = name; *p; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '/') return "holds a '/'";
        if (c < 0x20 || c == 0x7f) return "holds a control character";
    }
    return nullptr;
}

char *db_shown_name(const char *name) {
    std::string out;
    for (const char *p = name ? name : ""; *p; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    }
    return lg_strdup(out.c_str(), "shown name");
}

}  // extern "C"
