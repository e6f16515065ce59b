// dbuntangle: the records of base tables a table, view or grouped table
// uses, as one sorted set of record numbers per table name; and
// dbfree_untangle, which releases the sets and their map.
#include <cstdint>
#include <cstring>

#include "views/p_views.h"

namespace {

// The set of table name in the map, made when missing.  Record numbers are
// held in the pointers and ordered as unsigned values (the set's default).
Stbl *set_of(Arr *map, const char *name) {
    auto *set = static_cast<Stbl *>(getarr(map, name));
    if (!set) {
        set = newstbl(nullptr);
        setarr(map, name, set);
    }
    return set;
}

void add_record(Stbl *set, long record) { addstbl(set, reinterpret_cast<void *>(static_cast<intptr_t>(record))); }

long occurrences(Tbl *tables, const char *name) {
    long n = 0;
    for (long i = 0; i < maxtbl(tables); i++) n += std::strcmp(static_cast<const char *>(gettbl(tables, i)), name) == 0;
    return n;
}

void free_set(void *set) { freestbl(static_cast<Stbl *>(set), nullptr); }

Dbptr at(Dbptr db, long record) {
    db.record = record;
    return db;
}

int gather_base(Dbptr db, const std::string &name, long s, long e, Arr *map) {
    Dbptr bundle_field = dblookup(db, nullptr, nullptr, const_cast<char *>("bundle"), nullptr);
    if (bundle_field.field < 0) {
        Stbl *set = set_of(map, name.c_str());
        // The scratch and null records stand for no stored record.
        for (long r = s < 0 ? 0 : s; r < e; r++) add_record(set, r);
        return 0;
    }
    int sum = 0;
    for (long r = s; r < e; r++) {
        Dbptr bundle{};
        if (dbgetv(at(db, r), nullptr, "bundle", &bundle, nullptr) != 0) {
            sum += dbINVALID;
            continue;
        }
        Arr *into = map;
        sum += dbuntangle(bundle, &into);
    }
    return sum;
}

int gather_view(Dbptr db, Tbl *tables, long s, long e, Arr *map) {
    long field_count = 0;
    dbquery(Dbptr{db.database, db.table, dbALL, dbALL}, dbFIELD_COUNT, &field_count);
    for (long j = 0; j < maxtbl(tables); j++) {
        auto *name = static_cast<char *>(gettbl(tables, j));
        Stbl *set = set_of(map, name);
        // The references follow the value fields, in order.  A value field
        // that bears the table's name is not its reference, and a name the
        // view holds twice finds only the first.
        Dbptr ref = dblookup(db, nullptr, nullptr, name, nullptr);
        if (ref.field < field_count || occurrences(tables, name) > 1) ref.field = field_count + j;
        for (long r = s; r < e; r++) {
            char bytes[sizeof(Dbptr) + 1];
            if (dbget(at(ref, r), bytes) != 0) continue;
            Dbptr p;
            std::memcpy(&p, bytes, sizeof p);
            if (p.record >= 0 && p.database == db.database) add_record(set, static_cast<long>(p.record));
        }
    }
    return 0;
}

}  // namespace

extern "C" {

int dbuntangle(Dbptr db, Arr **table_records) {
    if (!table_records) return dbINVALID;
    if (!*table_records) *table_records = newarr(nullptr);
    long n = 0;
    Tbl *tables = nullptr;
    if (!lg_views::record_count(db, &n) ||
        dbquery(Dbptr{db.database, db.table, dbALL, dbALL}, dbVIEW_TABLES, &tables) != 0)
        return dbINVALID;
    long s = 0, e = 0;
    dbget_range(db, &s, &e);
    if (maxtbl(tables) == 0) return gather_base(db, lg_views::table_name(db), s, e, *table_records);
    return gather_view(db, tables, s, e, *table_records);
}

void dbfree_untangle(Arr *table_records) { freearr(table_records, free_set); }

}  // extern "C"
