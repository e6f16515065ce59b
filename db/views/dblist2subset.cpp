// dblist2subset: a view of an explicit list of records of a table or view
// (or of the range a bundle names), in the list's order.  A base table's
// subset is a one-constituent view with the table's keys; a view's is a
// transient relation like the view.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "p_host.h"
#include "schema/p_schema.h"
#include "views/p_views.h"

namespace {

void append_keys(std::string &text, Dbptr db, int code, const char *clause) {
    Tbl *keys = nullptr;
    if (dbquery(db, code, &keys) != 0 || maxtbl(keys) == 0) return;
    text += clause;
    for (long i = 0; i < maxtbl(keys); i++) {
        text += static_cast<char *>(gettbl(keys, i));
        text += " ";
    }
    text += ") ";
}

// Compiles the relation text into db's schema and looks the new relation up.
Dbptr define(Dbptr db, const std::string &text, const char *name) {
    std::string copy = text;
    if (dbcompile(db, copy.data()) < 0) return dbinvalid();
    return dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr);
}

}  // namespace

extern "C" {

Dbptr dblist2subset(Dbptr db, Tbl *list) {
    std::vector<long> records;
    if (!list) {
        long s = 0, e = 0;
        dbget_range(db, &s, &e);
        for (long r = s; r < e; r++) records.push_back(r);
    } else {
        for (long i = 0; i < maxtbl(list); i++)
            records.push_back(static_cast<long>(reinterpret_cast<intptr_t>(gettbl(list, i))));
    }
    db.field = db.record = dbALL;
    const std::string table = lg_views::table_name(db);
    if (table.empty()) return dbinvalid();
    const bool is_view = lg_views::is_view(db);
    std::unique_ptr<char, void (*)(void *)> name(new_anonymous_name(), std::free);

    if (is_view) {
        Dbptr subset = define(db, "Relation " + std::string(name.get()) + " Like " + table + " Transient ;", name.get());
        if (subset.table < 0) return dbinvalid();
        long size = 0;
        dbquery(db, dbRECORD_SIZE, &size);
        std::vector<char> row(static_cast<size_t>(size) + 2);
        for (long r : records) {
            Dbptr at = db;
            at.record = r;
            if (dbget(at, row.data()) < 0 || dbadd(subset, row.data()) < 0) {
                elog_log(0, "failed to add record in dblist2subset");
                return dbinvalid();
            }
        }
        subset.field = subset.record = dbALL;
        return subset;
    }

    std::string text = "Relation " + std::string(name.get()) + " Fields (" + table + ") Transient ";
    append_keys(text, db, dbPRIMARY_KEY, " Primary ( ");
    append_keys(text, db, dbALTERNATE_KEY, " Alternate ( ");
    append_keys(text, db, dbFOREIGN_KEYS, " Foreign ( ");
    text += ";";
    Dbptr subset = define(db, text, name.get());
    if (subset.table < 0) return dbinvalid();
    for (long r : records) {
        Dbptr row = subset;
        row.record = dbaddnull(subset);
        if (row.record < 0) {
            elog_log(0, "Can't add record to new subset of '%s'\n", table.c_str());
            return dbinvalid();
        }
        Dbptr at = db;
        at.record = r;
        if (dbputv(row, nullptr, table.c_str(), at, nullptr) < 0) {
            elog_log(0, "Can't write to new subset of '%s'\n", table.c_str());
            return dbinvalid();
        }
    }
    subset.field = subset.record = dbALL;
    return subset;
}

}  // extern "C"
