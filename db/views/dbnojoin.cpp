// dbnojoin: the records of the first table that the key join finds no
// partner for, as a view over the first table alone.
#include <cstdlib>
#include <memory>

#include "views/p_views.h"

extern "C" {

Dbptr dbnojoin(Dbptr db1, Dbptr db2, Tbl **keys1p, Tbl **keys2p, char *view_name) {
    Tbl *unmatched = nullptr;
    // Keys the join infers are wanted for the step text: they come back
    // here when the caller gave no lists to receive them.
    Tbl *found1 = nullptr, *found2 = nullptr;
    const bool given = keys1p && keys2p;
    Tbl **k1 = given ? keys1p : &found1;
    Tbl **k2 = given ? keys2p : &found2;
    Dbptr join = lg_views::join_for("dbnojoin", db1, db2, k1, k2, 0, &unmatched, nullptr);
    auto release = [&] {
        freetbl(found1, nullptr);
        freetbl(found2, nullptr);
        freetbl(unmatched, nullptr);
    };
    if (join.table == dbINVALID) {
        release();
        return dbinvalid();
    }
    dbfree(join);
    db1.field = db1.record = dbALL;
    Dbptr view = lg_views::view_over(db1, view_name);
    if (view.table < 0) {
        release();
        return dbinvalid();
    }
    const bool base = !lg_views::is_view(db1);
    for (long i = 0; i < maxtbl(unmatched); i++) {
        Dbptr r = db1;
        r.record = reinterpret_cast<long>(gettbl(unmatched, i));
        Dbptr *row = dbref(&r);
        if (dbadd(view, reinterpret_cast<char *>(base ? &r : row)) < 0) {
            release();
            dbfree(view);
            return dbinvalid();
        }
    }
    void *step = nullptr;
    pushstr(&step, "dbnojoin ");
    pushstr(&step, lg_views::table_name(db2).c_str());
    pushstr(&step, " ");
    dbkeys2stk(&step, k1, k2);
    std::unique_ptr<char, void (*)(void *)> text(popstr(&step, 1), std::free);
    dbadd2creation(db1, view, text.get());
    release();
    return view;
}

}  // extern "C"
