// dbtheta: every pair of records of two tables for which an expression
// holds (every pair without one), optionally keeping the first table's
// records that pair with none.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "views/deadline.h"
#include "views/p_views.h"

namespace {

// Fills one operand's part of a joined row: a view's record is itself size stored pointers, copied
// whole, while a base table's is the single pointer db with its record set to r.
void copy_row(Dbptr *to, Dbptr db, long r, bool view, int size) {
    db.record = r;
    if (view) std::memcpy(to, dbref(&db), static_cast<size_t>(size) * sizeof(Dbptr));
    else *to = db;
}

}  // namespace

extern "C" {

Dbptr dbtheta(Dbptr db1, Dbptr db2, char *ex_str, int joinflag, char *name) {
    const int outer = joinflag & dbOUTER_JOIN;
    db1.field = db1.record = dbALL;
    db2.field = db2.record = dbALL;
    std::string name1 = lg_views::table_name(db1), name2 = lg_views::table_name(db2);
    long n = 0, m = 0;
    if (!lg_views::record_count(db1, &n) || !lg_views::record_count(db2, &m)) return dbinvalid();
    Tbl *tables = strtbl(name1.data(), name2.data(), nullptr);
    Dbptr view = dbtbl2view(db1, name, tables);
    freetbl(tables, nullptr);
    if (view.database == dbINVALID || view.table < 0) return dbinvalid();
    const int size1 = dbsize(db1), size2 = dbsize(db2);
    const bool view1 = lg_views::is_view(db1), view2 = lg_views::is_view(db2);
    // One joined row, reused for every pair: the first operand's pointers start at slot 0 and the
    // second's at size1, so sizes 2 and 1 give three slots with the second operand in slot 2.
    std::vector<Dbptr> row(static_cast<size_t>(size1 + size2));

    Expression *expr = nullptr;
    if (ex_str && dbex_compile(view, ex_str, &expr, dbBOOLEAN) < 0) {
        // No owner holds the expression yet, so this path frees it by hand; later returns leave
        // that to owner.
        dbex_free(expr);
        dbfree(view);
        return dbinvalid();
    }
    std::unique_ptr<Expression, int (*)(Expression *)> owner(expr, dbex_free);
    Dbptr scratch = view;
    scratch.record = dbSCRATCH;
    const int64_t deadline = lg_views::thread_deadline();
    // Every pair is tried: the clock is read after each 1,024 of them.
    long pairs = 0;
    auto add = [&]() { return dbput(scratch, reinterpret_cast<char *>(row.data())) >= 0 && dbadd(view, nullptr) >= 0; };
    for (long i = 0; i < n; i++) {
        copy_row(row.data(), db1, i, view1, size1);
        bool matched = false;
        for (long j = 0; j < m; j++) {
            // The count runs on across the first table's records, so a short second table doesn't
            // put the check off: with m = 10 the second look comes at i = 102, j = 4. The first
            // comes before any pair is tried.
            if (pairs++ % lg_views::kDeadlineChunk == 0 && lg_views::deadline_passed(deadline)) {
                lg_views::register_cut_off("dbtheta", (name1 + " with " + name2).c_str());
                dbfree(view);
                return dbinvalid();
            }
            copy_row(row.data() + size1, db2, j, view2, size2);
            // The pair must be in the scratch record before the expression is evaluated there;
            // dbadd then appends that same record.
            if (dbput(scratch, reinterpret_cast<char *>(row.data())) < 0) {
                dbfree(view);
                return dbinvalid();
            }
            long result = 0;
            const int status = expr ? dbex_eval(scratch, expr, 0, &result) : 1;
            if (status < 0) {
                dbfree(view);
                return dbinvalid();
            }
            if (status == 0) continue;
            if (dbadd(view, nullptr) < 0) {
                dbfree(view);
                return dbinvalid();
            }
            matched = true;
        }
        // An empty second table leaves matched false throughout, so an outer join of 3 records
        // with none gives 3 rows.
        if (outer && !matched) {
            // Only the second operand's slots are replaced; the first's still hold record i.
            copy_row(row.data() + size1, db2, dbNULL, view2, size2);
            if (!add()) {
                dbfree(view);
                return dbinvalid();
            }
        }
    }
    void *step = nullptr;
    pushstr(&step, "dbtheta ");
    pushstr(&step, name2.c_str());
    if (ex_str) {
        pushstr(&step, " ");
        pushstr(&step, ex_str);
    }
    std::unique_ptr<char, void (*)(void *)> text(popstr(&step, 1), std::free);
    dbadd2creation(db1, view, text.get());
    return view;
}

}  // extern "C"
