// dbungroup: the records that the bundles of a grouped table name, in
// bundle order, copied into a transient table laid out like the table the
// bundles point into.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "schema/p_schema.h"
#include "views/p_views.h"

extern "C" {

// Reads the first group's bundle to learn which table to imitate, compiles a relation like it
// under a generated name, then walks the groups and appends each bundled record in turn. That
// first bundle also fixes the size of the one buffer used for all groups. Without a readable first
// record there is no layout to copy, and the result is an invalid pointer.
Dbptr dbungroup(Dbptr db, char *) {
    db.field = db.record = dbALL;
    Dbptr first = db;
    first.record = 0;
    Dbptr bundle{};
    const int mark = elog_mark();
    if (dbgetv(first, nullptr, "bundle", &bundle, nullptr) < 0) {
        // Drops what the failed read logged since mark, leaving the single message below.
        elog_flush(0, mark);
        elog_log(0, "can't ungroup table %s", lg_views::table_name(db).c_str());
        return dbinvalid();
    }
    const std::string table = lg_views::table_name(bundle);
    std::unique_ptr<char, void (*)(void *)> name(new_anonymous_name(), std::free);
    const std::string text = "Relation " + std::string(name.get()) + " Like " + table + " Transient ;";
    std::string compiled = text;
    if (table.empty() || dbcompile(db, compiled.data()) < 0) {
        elog_log(0, "attempting to compile\n'%s'\n", text.c_str());
        return dbinvalid();
    }
    Dbptr result = dblookup(db, nullptr, name.get(), nullptr, nullptr);
    if (result.table < 0) return dbinvalid();
    long groups = 0, size = 0;
    lg_views::record_count(db, &groups);
    Dbptr source = bundle;
    source.field = source.record = dbALL;
    dbquery(source, dbRECORD_SIZE, &size);
    std::vector<char> record(static_cast<size_t>(size) + 1);
    for (long g = 0; g < groups; g++) {
        Dbptr at = db;
        at.record = g;
        if (dbgetv(at, nullptr, "bundle", &bundle, nullptr) < 0) return dbinvalid();
        long s = 0, e = 0;
        dbget_range(bundle, &s, &e);
        // The range excludes e: a bundle with s = 5 and e = 8 yields records 5, 6 and 7.
        for (long r = s; r < e; r++) {
            Dbptr from = bundle;
            from.field = dbALL;
            from.record = r;
            if (dbget(from, record.data()) < 0 || dbadd(result, record.data()) < 0) return dbinvalid();
        }
    }
    dbadd2creation(db, result, const_cast<char *>("dbungroup"));
    result.field = result.record = dbALL;
    return result;
}

}  // extern "C"
