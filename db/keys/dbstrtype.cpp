// dbstrtype: what kind of value a search or comparison text is, for a
// table and optionally one of its fields.  Classifying may compile the
// text; whatever that registers is discarded.
#include <cctype>
#include <cstring>

#include "keys/p_sort.h"

namespace {

// Moves p past a run of digits and tells whether there was at least one. The cast keeps isdigit
// defined for negative characters.
bool digits(const char *&p) {
    const char *start = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) p++;
    return p > start;
}

// [+-]?[0-9]+
bool is_integer(const char *s) {
    if (*s == '+' || *s == '-') s++;
    // The end test makes the whole text count: "-12" passes, "-" and "12a" don't.
    return digits(s) && *s == '\0';
}

// [+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?
bool is_real(const char *s) {
    if (*s == '+' || *s == '-') s++;
    if (digits(s)) {
        if (*s == '.') {
            s++;
            // The result is ignored because "5." is a valid real; after a leading point digits are
            // required, so "." alone fails.
            digits(s);
        }
    } else {
        if (*s != '.') return false;
        s++;
        if (!digits(s)) return false;
    }
    if (*s == 'e' || *s == 'E') {
        s++;
        if (*s == '+' || *s == '-') s++;
        // An exponent mark needs digits after it, so "1e5" passes and "1e" or "1e+" doesn't.
        if (!digits(s)) return false;
    }
    return *s == '\0';
}

// The first test that holds decides, so the order matters: with no field given, "12" is an integer
// before it could be taken as a real, an expression or a string.
int classify(Dbptr db, const char *s) {
    long field_type = 0;
    if (db.field >= 0) {
        field_type = dbquery(db, dbFIELD_TYPE, nullptr);
        // Zero stands for no known field type, and the tests below then accept the text without a
        // type restriction.
        if (field_type < 0) field_type = 0;
    }
    if (std::strcmp(s, "NULL") == 0 && db.database >= 0) return strNULL;
    if (field_type >= 0 && field_type <= 5 && is_integer(s)) return strINTEGER;
    if (field_type >= 0 && field_type <= 4 && is_real(s)) return strREAL;
    if (db.table >= 0 && !dbis_expression(const_cast<char *>(s))) {
        Dbptr table = db;
        table.field = dbALL;
        table.record = dbALL;
        Dbptr f = dblookup(table, nullptr, nullptr, const_cast<char *>(s), nullptr);
        // With a known field type, a name counts as a field only if that field has the same type;
        // otherwise the later tests go on.
        if (f.field >= 0 && (field_type == 0 || dbquery(f, dbFIELD_TYPE, nullptr) == field_type)) return strFIELD;
    }
    if ((field_type == dbTIME || field_type == 0) && is_epoch_string(s, nullptr)) return strTIME;
    Expression *tree = nullptr;
    Dbptr table = db;
    table.field = dbALL;
    if (field_type <= 7 && dbex_compile(table, const_cast<char *>(s), &tree, static_cast<int>(field_type)) != dbINVALID) {
        // Only whether the text compiles matters, so the tree is freed at once.
        dbex_free(tree);
        return strEXPR;
    }
    if (field_type == dbSTRING || field_type == 0) return strSTRING;
    return strUNKNOWN;
}

}  // namespace

extern "C" {

int dbstrtype(Dbptr db, char *s) {
    if (!s) return strUNKNOWN;
    while (*s == ' ' || *s == '\t') s++;
    // Marked before classifying, so that the flush covers what this call registers and not earlier
    // messages. Only leading blanks were skipped: "12 " is not an integer.
    const int mark = elog_mark();
    const int kind = classify(db, s);
    elog_flush(0, mark);
    return kind;
}

}  // extern "C"
