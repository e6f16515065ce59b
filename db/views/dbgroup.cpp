// dbgroup: one grouped record per run of consecutive records with equal
// values in the grouping fields, carrying those values and a bundle that
// names the run.  The operand is not sorted here: equal values apart form
// separate groups.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "views/deadline.h"
#include "views/p_views.h"

extern "C" {

Dbptr dbgroup(Dbptr db, Tbl *groupfields, char *name, long type) {
    db.field = db.record = dbALL;
    const std::string table = lg_views::table_name(db);
    // The fields are checked before the grouped relation is defined, so
    // that a bad field leaves no relation behind.
    std::vector<Dbptr> fields;
    std::vector<long> widths;
    for (long i = 0; i < maxtbl(groupfields); i++) {
        char *field = static_cast<char *>(gettbl(groupfields, i));
        const int mark = elog_mark();
        Dbptr f = dblookup(db, nullptr, nullptr, field, nullptr);
        long width = 0;
        if (f.field < 0 || dbquery(f, dbFIELD_SIZE, &width) < 0) {
            elog_flush(0, mark);
            elog_log(0, "Field '%s' not present in table '%s'.\n", field, table.c_str());
            return dbinvalid();
        }
        fields.push_back(f);
        widths.push_back(width);
    }
    long n = 0;
    if (fields.empty() || !lg_views::record_count(db, &n)) return dbinvalid();
    Dbptr g = dbmkgroup_relation(db, groupfields, name);
    if (g.table < 0) return dbinvalid();
    g.field = g.record = dbALL;
    if (n == 0) return g;

    Dbptr gs = g;
    gs.record = dbSCRATCH;
    if (dbputv(gs, nullptr, "bundletype", type, nullptr) < 0) return dbinvalid();
    const size_t nf = fields.size();
    std::vector<std::vector<char>> previous(nf), value(nf);
    auto read = [&](size_t i, long r, std::vector<char> &into) {
        Dbptr f = fields[i];
        f.record = r;
        return dbget(f, into.data()) >= 0;
    };
    auto put = [&](size_t i, std::vector<char> &text) {
        Dbptr f = gs;
        f.field = static_cast<long>(i);
        return dbput(f, text.data()) >= 0;
    };
    for (size_t i = 0; i < nf; i++) {
        previous[i].assign(static_cast<size_t>(widths[i]) + 2, '\0');
        value[i].assign(static_cast<size_t>(widths[i]) + 2, '\0');
        if (!read(i, 0, previous[i]) || !put(i, previous[i])) return dbinvalid();
    }
    Dbptr current = g;
    current.record = dbadd(g, nullptr);
    if (current.record < 0) return dbinvalid();
    Dbptr bundle = db;
    auto close_group = [&](long start, long end) {
        bundle.record = start;
        bundle.field = end;
        return dbputv(current, nullptr, "bundle", bundle, nullptr) >= 0;
    };
    const int64_t deadline = lg_views::thread_deadline();
    long start = 0;
    for (long r = 1; r < n; r++) {
        if ((r - 1) % lg_views::kDeadlineChunk == 0 && lg_views::deadline_passed(deadline)) {
            lg_views::register_cut_off("dbgroup", table.c_str());
            dbfree(g);
            return dbinvalid();
        }
        bool changed = false;
        for (size_t i = 0; i < nf; i++) {
            if (!read(i, r, value[i])) return dbinvalid();
            if (std::strcmp(value[i].data(), previous[i].data()) != 0) {
                changed = true;
                previous[i].swap(value[i]);
                if (!put(i, previous[i])) return dbinvalid();
            }
        }
        if (!changed) continue;
        if (!close_group(start, r)) return dbinvalid();
        start = r;
        current.record = dbadd(g, nullptr);
        if (current.record < 0) return dbinvalid();
    }
    if (!close_group(start, n)) return dbinvalid();

    void *text = nullptr;
    pushstr(&text, "dbgroup ");
    for (long i = 0; i < maxtbl(groupfields); i++) {
        pushstr(&text, static_cast<char *>(gettbl(groupfields, i)));
        pushstr(&text, " ");
    }
    std::unique_ptr<char, void (*)(void *)> step(popstr(&text, 1), std::free);
    dbadd2creation(db, g, step.get());
    return g;
}

}  // extern "C"
