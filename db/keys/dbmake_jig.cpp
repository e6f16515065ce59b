// dbmake_jig and add_field: compiling a key pattern for a table into the
// recipe of its binary keys, and releasing it again.
#include <cstdlib>
#include <cstring>
#include <string>

#include "keys/p_sort.h"
#include "p_host.h"

namespace {

using namespace lg_keys;

// The element type a component of this type compares as, or 0 for none.
long element_type(long type) {
    switch (type) {
    case dbBOOLEAN:
    case dbINTEGER:
        return kInteger;
    // All four compare as doubles because dbmake_key turns year-days into epoch seconds: the start
    // of the day, or for offdate its last second. A range may therefore pair a year-day start with
    // a time or offdate end.
    case dbREAL:
    case dbTIME:
    case dbYEARDAY:
    case DB_OFFDATE_TYPE:
        return kReal;
    case dbSTRING:
        return kString;
    default:
        return 0;
    }
}

// The types the expression compiler takes as a wanted result type.
int compile_hint(long type) { return type >= 0 && type <= 7 ? static_cast<int>(type) : 0; }

Dbkey_element *new_element() {
    return static_cast<Dbkey_element *>(lg_calloc(1, sizeof(Dbkey_element), "element"));
}

// One range text split at its first "::" into the elements' two halves.
long add_range(Dbptr db, Dbjig *jig, const char *text, Dbkey_element *e) {
    // The caller has already found "::" in the text, so cut is not null.
    const char *cut = std::strstr(text, "::");
    std::string a(text, static_cast<size_t>(cut - text)), b(cut + 2);
    // Makes create_index run dbfix_envelope once the keys are sorted.
    jig->range = 1;
    long disp = 0, size = 0;
    long ta = add_field(db, jig, a.data(), 0, &disp, &size, 0);
    if (ta == dbINVALID) {
        elog_log(0, "invalid range expression: '%s'", a.c_str());
        return dbINVALID;
    }
    e->disp = disp;
    e->size = size;
    // The start's type is passed as the wanted type, so an end that is an expression is compiled
    // to match it; a plain field keeps its own type.
    long tb = add_field(db, jig, b.data(), compile_hint(ta), &disp, &size, 1);
    if (tb == dbINVALID) {
        elog_log(0, "invalid range expression: '%s'", b.c_str());
        return dbINVALID;
    }
    e->size = size;
    const long ea = element_type(ta), eb = element_type(tb);
    if (ea == kInteger) {
        e->type = kIntegerRange;
        // The slot must directly follow the end value, since store_number copies the end to disp +
        // 8. For a lone range the record number is at 0, the start at 8, the end at 16 and the
        // envelope at 24, giving a size of 32.
        jig->size += 8;  // the envelope slot
        if (eb != kInteger) {
            elog_log(0, "Illegal range: '%s' and '%s' are not both integer\n", a.c_str(), b.c_str());
            return dbINVALID;
        }
    } else if (ea == kReal) {
        e->type = kRealRange;
        jig->size += 8;
        if (eb != kReal) {
            elog_log(0, "Illegal range: type of '%s' is not same as '%s'\n", b.c_str(), a.c_str());
            return dbINVALID;
        }
    } else {
        elog_log(0, "Can't evaluate range expression: '%s' :: '%s'\n", a.c_str(), b.c_str());
        return dbINVALID;
    }
    return 0;
}

}  // namespace

extern "C" {

// The jig is handed over even when the result is dbINVALID, so the caller must release it with
// dbfree_jig in either case. A bad component does not stop the loop, so one call logs the faults
// of all of them.
int dbmake_jig(Dbptr db, Tbl *pattern, Dbjig **jigp) {
    Dbjig *jig = static_cast<Dbjig *>(lg_calloc(1, sizeof(Dbjig), "jig"));
    *jigp = jig;
    jig->db = db;
    jig->db.field = dbALL;
    jig->db.record = dbALL;
    jig->pattern = copy_pattern(pattern);
    jig->key_component = newtbl(4);
    jig->key_element = newtbl(4);
    jig->size = 8;  // the record number
    jig->range = 0;

    int result = 0;
    for (long i = 0; i < maxtbl(pattern); i++) {
        char *text = static_cast<char *>(gettbl(pattern, i));
        if (!text) text = const_cast<char *>("");
        Dbkey_element *e = new_element();
        // Pushed before it is filled in, so that dbfree_jig releases it if the component fails.
        pushtbl(jig->key_element, e);
        if (std::strstr(text, "::")) {
            if (add_range(db, jig, text, e) == dbINVALID) result = dbINVALID;
            continue;
        }
        long disp = 0, size = 0;
        long type = add_field(db, jig, text, 0, &disp, &size, 0);
        e->disp = disp;
        e->size = size;
        e->type = type == dbINVALID ? 0 : element_type(type);
        if (e->type == 0) {
            elog_log(0, "'%s' has bad type for index.\n", text);
            result = dbINVALID;
        }
    }
    // A trailing string can leave an odd size: a 6-character field takes bytes 8 to 14, and 15
    // becomes 16. create_index dies on a size that is not a multiple of 8.
    jig->size = align_long(jig->size);
    return result;
}

// Appends one component at the end of the key and returns its type. On failure nothing is pushed,
// and disp and size are left as they were.
long add_field(Dbptr db, Dbjig *jig, char *s, long type, long *disp, long *size, int rangeflag) {
    auto *c = static_cast<Dbkey_component *>(lg_calloc(1, sizeof(Dbkey_component), "key_component"));
    c->range_end = rangeflag;
    db.field = dbALL;
    db.record = dbALL;
    if (!dbis_expression(s)) {
        Dbptr f = dblookup(db, nullptr, nullptr, s, nullptr);
        long field_type = 0;
        if (f.field < 0 || f.table < 0 || (field_type = dbquery(f, dbFIELD_TYPE, nullptr)) < 0) {
            elog_log(0, "Can't find key field '%s' in table\n", s);
            std::free(c);
            return dbINVALID;
        }
        c->id = f.field;
        c->type = std::strcmp(s, "offdate") == 0 ? DB_OFFDATE_TYPE : field_type;
    } else {
        Expression *expr = nullptr;
        if (dbex_compile(db, s, &expr, compile_hint(type)) == dbINVALID || !expr) {
            elog_log(0, "Can't compile key field expression '%s'\n", s);
            std::free(c);
            return dbINVALID;
        }
        // dbmake_key tests expr before it uses the id.
        c->id = -1;
        c->expr = expr;
        c->type = expr->type;  // after any conversion to the wanted type
    }

    switch (c->type) {
    case dbBOOLEAN:
    case dbINTEGER:
    case dbREAL:
    case dbTIME:
    case dbYEARDAY:
    case DB_OFFDATE_TYPE:
        // Numbers start on an 8-byte boundary, while a string follows the previous component
        // without padding.
        jig->size = align_long(jig->size);
        c->size = 8;
        break;
    case dbSTRING:
        if (c->expr) {
            // The length of the text is unknown until it is evaluated, so the record size serves
            // as the limit; dbmake_key cuts longer text to fit.
            c->size = dbquery(db, dbRECORD_SIZE, nullptr);
            if (c->size < 1) c->size = 1;
        } else {
            Dbptr f = db;
            f.field = c->id;
            // One byte more than the field, for the terminating zero.
            c->size = dbquery(f, dbFIELD_SIZE, nullptr) + 1;
        }
        break;
    default:
        // A pattern is a user's text: a field of a type with no key form
        // is refused, not taken for an internal fault.
        elog_log(0, "unrecognized key_component type: %ld", c->type);
        // The component may already own a compiled expression, which a plain free would leak.
        dbfree_key_component(c);
        return dbINVALID;
    }
    c->disp = jig->size;
    jig->size += c->size;
    *disp = c->disp;
    *size = c->size;
    // From here the jig owns the component, and dbfree_jig releases it.
    pushtbl(jig->key_component, c);
    return c->type;
}

void dbfree_key_component(void *component) {
    auto *c = static_cast<Dbkey_component *>(component);
    if (!c) return;
    if (c->expr) dbex_free(c->expr);
    std::free(c);
}

void dbfree_jig(Dbjig *jig) {
    if (!jig) return;
    free_pattern(jig->pattern);
    freetbl(jig->key_component, dbfree_key_component);
    freetbl(jig->key_element, std::free);
    std::free(jig);
}

}  // extern "C"
