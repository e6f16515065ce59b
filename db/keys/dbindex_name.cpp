// Index names and the test of whether an index serves a wanted pattern:
// a name is made of the field ids of the pattern ("#3#5", a range "#3:7",
// an expression "#e"); names that agree are told apart by their texts.
#include <cstdio>
#include <cstring>
#include <string>

#include "keys/p_sort.h"

namespace {

long field_id(Dbptr db, const std::string &name) {
    Dbptr f = dblookup(db, nullptr, nullptr, const_cast<char *>(name.c_str()), nullptr);
    return f.field;
}

}  // namespace

extern "C" {

int dbindex_name(Dbptr db, Tbl *pattern, char *s) {
    db.field = dbALL;
    db.record = dbALL;
    int expression = 0;
    std::string name;
    char piece[48];
    for (long i = 0; i < maxtbl(pattern); i++) {
        const char *text = static_cast<const char *>(gettbl(pattern, i));
        std::string t = text ? text : "";
        const size_t cut = t.find("::");
        if (cut != std::string::npos) {
            std::string a = t.substr(0, cut), b = t.substr(cut + 2);
            if (dbis_expression(a.data()) || dbis_expression(b.data())) {
                expression = 1;
                name += "#e";
                continue;
            }
            std::snprintf(piece, sizeof piece, "#%ld:%ld", field_id(db, a), field_id(db, b));
        } else if (dbis_expression(t.data())) {
            expression = 1;
            name += "#e";
            continue;
        } else {
            std::snprintf(piece, sizeof piece, "#%ld", field_id(db, t));
        }
        name += piece;
    }
    std::memcpy(s, name.c_str(), name.size() + 1);
    return expression;
}

int cmp_patterns(Tbl *wanted, Tbl *existing) {
    if (maxtbl(existing) < maxtbl(wanted)) return 1;
    for (long i = 0; i < maxtbl(wanted); i++) {
        char *w = static_cast<char *>(gettbl(wanted, i));
        char *e = static_cast<char *>(gettbl(existing, i));
        if (!w || !e) return 1;
        if (std::strcmp(w, e) != 0 && std::strcmp(w, equiv_field(e)) != 0) return 1;
    }
    return 0;
}

}  // extern "C"
