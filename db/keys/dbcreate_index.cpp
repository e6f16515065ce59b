// dbcreate_index: an index of every record of a table, its keys made into
// one contiguous array and sorted once, both on workers for a large table.
#include <cstdlib>
#include <memory>

#include "keys/key_workers.h"
#include "keys/p_sort.h"
#include "p_host.h"
#include "views/run_workers.h"

namespace lg_keys {

Dbindex *create_index(Dbptr db, Tbl *pattern, const char *name, int64_t deadline, bool *cut_off) {
    *cut_off = false;
    db.field = dbALL;
    db.record = dbALL;
    auto *dbindex = static_cast<Dbindex *>(lg_calloc(1, sizeof(Dbindex), "dbindex"));
    Dbjig *jig = nullptr;
    if (dbmake_jig(db, pattern, &jig) != 0) {
        dbfree_jig(jig);
        std::free(dbindex);
        return nullptr;
    }
    const long count = dbquery(db, dbRECORD_COUNT, nullptr);
    if (count < 0) {
        dbfree_jig(jig);
        std::free(dbindex);
        return nullptr;
    }
    dbindex->name = lg_strdup(name ? name : "", "dbindex->name");
    dbindex->path = nullptr;
    dbindex->unique = 0;
    dbindex->index_jig = jig;
    // dbmake_jig rounds every component up to whole 8-byte words.
    if (jig->size % 8 != 0)
        elog_die(0, "*stack*Unexpected failure: %s in file %s, line %d\n", "key size not a multiple of 8",
                 __FILE__, __LINE__);

    Tbl *entries = inittbl(nullptr, count, 1, nullptr, jig->size);
    // The keys are made in place in the list's one block.
    entries->count = count;
    dbindex->index = entries;  // freed with the rest
    switch (make_keys(db, jig, count, entries->data, deadline)) {
    case KeysMade::made:
        break;
    case KeysMade::cut_off:
        *cut_off = true;
        dbfree_index(dbindex);
        return nullptr;
    case KeysMade::abandoned:
        // A worker may still be writing keys with the jig.
        lg_views::keep_for_good(dbindex);
        return nullptr;
    }
    // The order of dbcmp_psort, by a plan made once for the whole sort; in
    // a block of its own, which the sort's workers may outlive.
    struct Plan {
        lg_keys::PlainStep steps[lg_keys::kPlainSteps];
        long n;
    };
    auto plan = std::make_unique<Plan>();
    plan->n = lg_keys::sort_plan(jig, plan->steps);
    bool sorted;
    if (plan->n > 0) {
        sorted = sort_keys(entries->data, count, jig->size, plan.get(), [](void *p, const void *a, const void *b) {
            const Plan *sort = static_cast<const Plan *>(p);
            return lg_keys::plain_compare(sort->steps, sort->n, static_cast<const char *>(a),
                                          static_cast<const char *>(b));
        });
    } else {
        sorted = sort_keys(entries->data, count, jig->size, dbindex, [](void *index, const void *a, const void *b) {
            return dbcmp_psort(index, static_cast<char *>(const_cast<void *>(a)),
                               static_cast<char *>(const_cast<void *>(b)));
        });
    }
    if (!sorted) {
        lg_views::keep_for_good(std::move(plan));
        lg_views::keep_for_good(dbindex);
        return nullptr;
    }
    if (jig->range) dbfix_envelope(dbindex);
    dbindex->search_jig = nullptr;
    dbindex->nold = count;
    return dbindex;
}

}  // namespace lg_keys

extern "C" {

Dbindex *dbcreate_index(Dbptr db, Tbl *pattern, char *name) {
    bool cut_off = false;
    return lg_keys::create_index(db, pattern, name, 0, &cut_off);
}

}  // extern "C"
