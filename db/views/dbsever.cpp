// dbsever: a view without one of a view's tables, keeping each distinct
// remaining row once, where it first occurs.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "views/p_views.h"

namespace {

// Rows compare pointer by pointer: record, then database, then table.
struct RowLess {
    // The field number takes no part in the order, so rows that differ only in field count as one,
    // and the row met first keeps its fields.
    bool operator()(const std::vector<Dbptr> &a, const std::vector<Dbptr> &b) const {
        for (size_t i = 0; i < a.size() && i < b.size(); i++) {
            if (a[i].record != b[i].record) return a[i].record < b[i].record;
            if (a[i].database != b[i].database) return a[i].database < b[i].database;
            if (a[i].table != b[i].table) return a[i].table < b[i].table;
        }
        return a.size() < b.size();
    }
};

}  // namespace

extern "C" {

Dbptr dbsever(Dbptr db, char *tablename, char *name) {
    db.field = db.record = dbALL;
    Tbl *tables = nullptr;
    if (dbquery(db, dbVIEW_TABLES, &tables) != 0) {
        elog_log(0, "can't find tables which make up view");
        return dbinvalid();
    }
    const char *severed = tablename ? tablename : "";
    // Every position of the table goes, should the view hold it twice.
    std::vector<bool> kept;
    Tbl *left = newtbl(maxtbl(tables));
    for (long i = 0; i < maxtbl(tables); i++) {
        auto *t = static_cast<char *>(gettbl(tables, i));
        const bool keep = std::strcmp(t, severed) != 0;
        kept.push_back(keep);
        if (keep) pushtbl(left, t);
    }
    // Equal lengths mean that no name matched. This check and the next come before the new view is
    // made, so the list of names is all they must release.
    if (maxtbl(left) == maxtbl(tables)) {
        freetbl(left, nullptr);
        elog_log(0, "Table %s not found in view\n", severed);
        return dbinvalid();
    }
    if (maxtbl(left) == 0) {
        freetbl(left, nullptr);
        elog_log(0, "No tables left after dbsever");
        return dbinvalid();
    }
    // The names in left are borrowed from tables, so the list is freed afterwards without a
    // function to free its elements.
    Dbptr result = dbtbl2view(db, name, left);
    freetbl(left, nullptr);
    if (result.table < 0) return result;

    long n = 0;
    if (!lg_views::record_count(db, &n)) {
        dbfree(result);
        return dbinvalid();
    }
    // The width counts the severed positions too, because each row is read whole and only then
    // reduced by kept.
    const size_t width = kept.size();
    std::vector<Dbptr> whole(width);
    std::vector<char> bytes(width * sizeof(Dbptr) + 1);
    std::set<std::vector<Dbptr>, RowLess> seen;
    for (long r = 0; r < n; r++) {
        Dbptr at = db;
        at.record = r;
        // A row that can't be read is left out and the loop goes on, whereas a row that can't be
        // added discards the whole result.
        if (dbget(at, bytes.data()) != 0) continue;
        std::memcpy(whole.data(), bytes.data(), width * sizeof(Dbptr));
        std::vector<Dbptr> row;
        for (size_t i = 0; i < width; i++)
            if (kept[i]) row.push_back(whole[i]);
        // With tables A, B, C and B severed, records (1, 5, 2) and (1, 6, 2) both shrink to (1,
        // 2). The first insert succeeds and the second finds its equal, so one row is added.
        if (!seen.insert(row).second) continue;
        if (dbadd(result, reinterpret_cast<char *>(row.data())) < 0) {
            dbfree(result);
            return dbinvalid();
        }
    }
    std::string step = std::string("dbsever ") + severed;
    dbadd2creation(db, result, step.data());
    result.field = result.record = dbALL;
    return result;
}

}  // extern "C"
