// dbmake_key: the binary key of one record, its values read in place from
// the record (fields of a base table straight from their displacement,
// those of views through resolution, expressions by evaluation).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "keys/p_sort.h"
#include "p_resolve.h"
#include "storage/bus_guard.h"
#include "storage/field_lookup.h"
#include "storage/field_read.h"

namespace {

using namespace lg_keys;

bool leap(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The start of day yyyyddd, +infinity for a value that names no day.
// Null year-days (-1) are common in station tables, so this registers
// nothing, unlike epoch().
double day_start(long yd) {
    const long year = yd / 1000, ddd = yd % 1000;
    if (yd < 0 || ddd < 1 || ddd > (leap(year) ? 366 : 365)) return HUGE_VAL;
    return epoch(yd);
}

// The last second of day yyyyddd; -1 (an open end) is +infinity.  Taken
// from the day's own start, so that the last day of a year ends where it
// should rather than on a day 366 that is none.
double day_end(long yd) {
    if (yd == -1) return HUGE_VAL;
    return day_start(yd) + 86400.0 - 1.0;
}

// Stores one number of the component's type, and in the envelope slot
// after a range's end.
void store_number(char *key, const Dbkey_component *c, const Dbvalue &v) {
    switch (c->type) {
    case dbBOOLEAN:
    case dbINTEGER:
        set_key_long(key, c->disp, v.i);
        break;
    case dbREAL:
    case dbTIME:
        set_key_double(key, c->disp, v.d);
        break;
    case dbYEARDAY:
        set_key_double(key, c->disp, day_start(v.i));
        break;
    case DB_OFFDATE_TYPE:
        set_key_double(key, c->disp, day_end(v.i));
        break;
    default:
        return;
    }
    if (c->range_end) std::memcpy(key + c->disp + 8, key + c->disp, 8);
}

void evaluate(Dbptr db, const Dbkey_component *c, char *key) {
    Dbvalue v{};
    if (c->type == dbSTRING) {
        char *text = nullptr;
        if (dbex_eval(db, c->expr, 0, &text) != dbINVALID && text) {
            std::strncpy(key + c->disp, text, static_cast<size_t>(c->size - 1));
        }
        std::free(text);
        return;
    }
    long i = 0;
    double d = 0;
    void *out = c->type == dbREAL || c->type == dbTIME ? static_cast<void *>(&d) : static_cast<void *>(&i);
    if (dbex_eval(db, c->expr, 0, out) == dbINVALID) return;
    v.i = i;
    if (out == &d) v.d = d;
    store_number(key, c, v);
}

// Reads the field of `length` bytes at location into the key.
void read_field(const Dbkey_component *c, const char *location, long length, char *key) {
    Dbvalue v{};
    const int type = c->type == DB_OFFDATE_TYPE ? dbINTEGER : static_cast<int>(c->type);
    if (type == dbSTRING) {
        if (length > c->size - 1) length = c->size - 1;
        lg_storage::read_field_value(location, length, dbSTRING, &v, key + c->disp);
        return;
    }
    if (lg_storage::read_field_value(location, length, type, &v, nullptr) != lg_storage::FieldRead::read) return;
    store_number(key, c, v);
}

}  // namespace

extern "C" {

void dbmake_key(Dbptr db, Dbjig *jig, char *key) {
    std::memset(key, 0, static_cast<size_t>(jig->size));
    set_key_long(key, 0, db.record);
    db.field = dbALL;

    lg_resolve::Resolved reach;
    const bool guarded = lg_storage::bus_guard_install() == 0;
    Relation *relation = nullptr;
    char *record = nullptr;
    if (lg_resolve::resolve(db, reach) == dbRECORD_LEVEL) {
        relation = reach.relation;
        record = reach.location;
    }

    const long n = maxtbl(jig->key_component);
    for (long i = 0; i < n; i++) {
        const Dbkey_component *c = component(jig, i);
        if (c->expr) {
            evaluate(db, c, key);
            continue;
        }
        if (!guarded) continue;
        Field *field = lg_resolve::field_at(relation, c->id);
        if (record && relation->direct && field && lg_storage::is_plain_field(relation, field)) {
            read_field(c, record + field->disp, field->ref.attr->size, key);
            continue;
        }
        Dbptr f = db;
        f.field = c->id;
        lg_resolve::Resolved place;
        if (lg_resolve::resolve(f, place) == dbFIELD_LEVEL && place.location)
            read_field(c, place.location, place.length, key);
    }
}

}  // extern "C"
