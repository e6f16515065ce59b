// make_keys: the keys of an index build, the table's records split among
// workers.  A key whose every part is a plain field of the table's own
// records is read in place, a chunk of records under one arming of the
// bus-error guard; a number not in its plain form, a chunk that faulted,
// and every other key go through dbmake_key, whose bytes the in-place read
// reproduces.
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "keys/key_workers.h"
#include "keys/p_sort.h"
#include "storage/bus_guard.h"
#include "storage/field_lookup.h"
#include "storage/field_read.h"
#include "views/deadline.h"
#include "views/p_views.h"
#include "views/run_workers.h"

namespace lg_keys {

KeyWorkSizes key_work_sizes = {4096, 16384, 16384, 4096};

namespace {

// One part of a key read in place: a field of width bytes at disp in the
// record, into the key at key_disp.  The types dbmake_key reads with the
// plain-number readers or as text; a year-day, a boolean or an expression
// sends the whole key to dbmake_key.
struct InPlace {
    long disp, width;
    int type;       // dbINTEGER, dbREAL, dbTIME or dbSTRING
    long key_disp;
    long copy;      // a text's bytes at most (the key's slot less its end)
    bool range_end; // the range's end: its envelope slot starts as a copy
};

struct KeyPlan {
    Dbptr db{};
    Dbjig *jig = nullptr;
    long size = 0;                  // of a key
    const char *records = nullptr;  // record 0; null: every key through dbmake_key
    long record_size = 0;
    std::vector<InPlace> parts;
};

bool in_place_type(long type) { return type == dbINTEGER || type == dbREAL || type == dbTIME || type == dbSTRING; }

// The plan of db's keys: in place when the table's records hold every
// part, and the guard is installed; else none.
KeyPlan plan_keys(Dbptr db, Dbjig *jig) {
    KeyPlan plan;
    plan.db = db;
    plan.jig = jig;
    plan.size = jig->size;
    if (lg_storage::bus_guard_install() != 0) return plan;
    lg_resolve::Resolved reach;
    Dbptr table = db;
    table.field = table.record = dbALL;
    if (lg_resolve::resolve(table, reach) != dbTABLE_LEVEL || !reach.location || !reach.relation) return plan;
    const Relation *relation = reach.relation;
    if (!relation->direct) return plan;
    const long n = maxtbl(jig->key_component);
    for (long i = 0; i < n; i++) {
        const Dbkey_component *c = component(jig, i);
        if (c->expr || !in_place_type(c->type)) return plan;
        const Field *field = lg_resolve::field_at(relation, c->id);
        if (!field || !lg_storage::is_plain_field(relation, field)) return plan;
        const long width = field->ref.attr->size;
        // dbmake_key converts a text this wide on no copy of its own.
        if (width >= lg_storage::kGuardedFieldCopy) return plan;
        plan.parts.push_back(InPlace{field->disp, width, static_cast<int>(c->type), c->disp,
                                     width > c->size - 1 ? c->size - 1 : width, c->range_end != 0});
    }
    plan.records = reach.location;
    plan.record_size = relation->size;
    return plan;
}

// The key of record r in place; false when a number is not in its plain
// form (the key is then dbmake_key's to make).  Inside a guarded stretch.
inline bool key_in_place(const KeyPlan &plan, long r, char *key) {
    std::memset(key, 0, static_cast<size_t>(plan.size));
    set_key_long(key, 0, r);
    const char *record = plan.records + r * plan.record_size;
    for (const InPlace &p : plan.parts) {
        const char *at = record + p.disp;
        char *slot = key + p.key_disp;
        switch (p.type) {
        case dbINTEGER: {
            long v;
            if (!lg_storage::plain_value(at, p.width, &v)) return false;
            set_key_long(key, p.key_disp, v);
            break;
        }
        case dbREAL:
        case dbTIME: {
            double v;
            if (!lg_storage::plain_value(at, p.width, &v)) return false;
            set_key_double(key, p.key_disp, v);
            break;
        }
        default:
            copystrip(slot, at, p.copy);
            continue;
        }
        if (p.range_end) std::memcpy(slot + 8, slot, 8);
    }
    return true;
}

// Records [from, to), at most kDeadlineChunk of them, keys at keys.
void make_chunk(const KeyPlan &plan, long from, long to, char *keys) {
    Dbptr record = plan.db;
    record.field = dbALL;
    if (!plan.records) {
        for (record.record = from; record.record < to; record.record++)
            dbmake_key(record, plan.jig, keys + (record.record - from) * plan.size);
        return;
    }
    unsigned char slow[lg_views::kDeadlineChunk];
    const bool ran = lg_storage::run_guarded([&] {
        for (long r = from; r < to; r++)
            slow[r - from] = !key_in_place(plan, r, keys + (r - from) * plan.size);
    });
    for (record.record = from; record.record < to; record.record++)
        if (!ran || slow[record.record - from])
            dbmake_key(record, plan.jig, keys + (record.record - from) * plan.size);
}

// One worker's share; the calling thread owns it.
struct KeyWorker {
    const KeyPlan *plan = nullptr;
    char *keys = nullptr;  // of record 0
    long from = 0, to = 0;
    int64_t deadline = 0;
    std::atomic<bool> *stop = nullptr;  // set by the first worker past the deadline
    bool cut_off = false;
    pthread_t thread{};
};

void *key_worker(void *p) {
    auto *w = static_cast<KeyWorker *>(p);
    for (long from = w->from; from < w->to; from += lg_views::kDeadlineChunk) {
        if (w->stop->load(std::memory_order_relaxed) || lg_views::deadline_passed(w->deadline)) {
            w->cut_off = true;
            w->stop->store(true, std::memory_order_relaxed);
            return nullptr;
        }
        const long to = from + lg_views::kDeadlineChunk < w->to ? from + lg_views::kDeadlineChunk : w->to;
        make_chunk(*w->plan, from, to, w->keys + from * w->plan->size);
    }
    return nullptr;
}

// What the workers of one build are handed, in one block, so that it can
// be kept whole when one of them can't be waited for.
struct KeyRun {
    KeyPlan plan;
    std::atomic<bool> stop{false};
    std::vector<KeyWorker> workers;
};

}  // namespace

KeysMade make_keys(Dbptr db, Dbjig *jig, long count, char *keys, int64_t deadline) {
    auto run = std::make_unique<KeyRun>();
    run->plan = plan_keys(db, jig);
    const lg_views::WorkerSplit split =
        lg_views::split_records(count, lg_views::max_workers(), key_work_sizes.least_keys);
    // Only ranges with records in them: one alone runs here, as a build
    // always ran before there were workers.
    for (long i = 0; i < split.nthreads && split.start(i) < count; i++) {
        KeyWorker w;
        w.plan = &run->plan;
        w.keys = keys;
        w.from = split.start(i);
        w.to = split.end(i, count);
        w.deadline = deadline;
        w.stop = &run->stop;
        run->workers.push_back(w);
    }
    if (run->workers.size() == 1) {
        key_worker(&run->workers[0]);
    } else if (run->workers.size() > 1 &&
               !lg_views::run_workers(run->workers, key_worker, "dbcreate_index", "index keys")) {
        lg_views::keep_for_good(std::move(run));
        return KeysMade::abandoned;
    }
    for (const KeyWorker &w : run->workers)
        if (w.cut_off) return KeysMade::cut_off;
    return KeysMade::made;
}

}  // namespace lg_keys
