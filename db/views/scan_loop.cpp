// The scan loop: chunks of records, or of a view's rows, decided in place
// by the scan program under one arming of the bus-error guard, then the
// chunk's undecided records evaluated one by one, so that every message
// and failure is the evaluator's own.
#include "views/scan_loop.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "storage/bus_guard.h"
#include "views/deadline.h"
#include "storage/record_check.h"

namespace lg_views {

namespace {

// Records decided under one arming of the guard, and how far ahead of the
// record being tested its successors are fetched.
constexpr long kChunk = 1024;
constexpr long kAhead = 16;

enum Decision : unsigned char { kNo = 0, kYes = 1, kUnsure = 2 };

// One record through the evaluator: 1 kept, 0 not, dbINVALID failed.
int evaluate(const ScanPlan &plan, long r) {
    Dbptr at = plan.db;
    at.record = r;
    long truth = 0;
    const int status = dbex_eval(at, plan.tree, 0, &truth);
    return status < 0 ? dbINVALID : status > 0;
}

// Decides records [from, to) (at most kChunk) into decided; false when a
// bus error cut the chunk short (the table file shrank), with nothing of
// it to be trusted.
bool decide_chunk(const ScanPlan &plan, long from, long to, unsigned char *decided) {
    return lg_storage::run_guarded([&] {
        const lg_expr::ScanProgram &program = *plan.program;
        const long size = plan.size;
        const uintptr_t lo = static_cast<uintptr_t>(program.lo()), hi = static_cast<uintptr_t>(program.hi() - 1);
        const char recsep = plan.recsep;
        // In locals: a byte stored through decided may alias anything, the
        // closure's members included, which would then be read again.
        unsigned char *const out = decided;
        const long n = to - from;
        const char *record = plan.records + from * size;
        // Addresses, not pointers: the fetches ahead may pass the mapping's
        // end, which a prefetch may touch but a pointer may not point to.
        uintptr_t ahead = reinterpret_cast<uintptr_t>(record) + static_cast<uintptr_t>(kAhead * size);
        for (long i = 0; i < n; i++, record += size, ahead += static_cast<uintptr_t>(size)) {
            __builtin_prefetch(reinterpret_cast<const void *>(ahead + lo));
            __builtin_prefetch(reinterpret_cast<const void *>(ahead + hi));
            if (recsep && record[size - 1] != recsep) {
                out[i] = kUnsure;  // the evaluator reports the damage
                continue;
            }
            out[i] = static_cast<unsigned char>(program.test(record));
        }
    });
}

// The start of the base record that row's pointer at base.slot names, as
// resolution reaches it: a record of the table, or its null record for
// dbNULL; null where the evaluator would fail or has to say why (a record
// out of range, a null record the table has none of, a record without its
// separator).
inline const char *base_record(const ColumnLevel &base, const char *row) {
    int64_t r;
    std::memcpy(&r, row + base.slot + offsetof(Dbptr, record), sizeof r);
    const char *record;
    if (r >= 0 && r < base.count) record = base.records + r * base.size;
    else if (r == dbNULL) record = base.null;
    else return nullptr;
    if (record && base.recsep && record[base.size - 1] != base.recsep) return nullptr;
    return record;
}

// decide_chunk for the rows of a view: each row's base records found
// through its pointers, then the program run on them; the base records of
// the rows kAhead on are fetched meanwhile.
bool decide_rows(const ScanPlan &plan, long from, long to, unsigned char *decided) {
    return lg_storage::run_guarded([&] {
        const lg_expr::ScanProgram &program = *plan.program;
        const std::vector<lg_expr::ScanSource> &sources = program.sources();
        const size_t nsources = plan.bases.size();
        const ColumnLevel *bases = plan.bases.data();
        const long size = plan.size, count = plan.count;
        unsigned char *const out = decided;
        const char *records[kScanSources];
        for (long r = from; r < to; r++) {
            const char *row = plan.records + r * size;
            if (r + kAhead < count) {
                const char *ahead = row + kAhead * size;
                for (size_t s = 0; s < nsources; s++) {
                    int64_t at;
                    std::memcpy(&at, ahead + bases[s].slot + offsetof(Dbptr, record), sizeof at);
                    if (at < 0 || at >= bases[s].count) continue;
                    const char *record = bases[s].records + at * bases[s].size;
                    __builtin_prefetch(record + sources[s].lo);
                    __builtin_prefetch(record + sources[s].hi - 1);
                }
            }
            unsigned char answer = kUnsure;  // the evaluator reports what is wrong
            size_t s = 0;
            for (; s < nsources; s++)
                if (!(records[s] = base_record(bases[s], row))) break;
            if (s == nsources) answer = static_cast<unsigned char>(program.test_rows(records));
            out[r - from] = answer;
        }
    });
}

int scan_plainly(const ScanPlan &plan, long from, long to, std::vector<long> *kept, long *failed) {
    for (long r = from; r < to; r++) {
        if ((r - from) % kChunk == 0 && deadline_passed(plan.deadline)) {
            *failed = r;
            return kScanCutOff;
        }
        const int status = evaluate(plan, r);
        if (status == dbINVALID) {
            *failed = r;
            return dbINVALID;
        }
        if (status) kept->push_back(r);
    }
    return 0;
}

}  // namespace

static_assert(static_cast<unsigned char>(lg_expr::ScanAnswer::no) == kNo &&
                  static_cast<unsigned char>(lg_expr::ScanAnswer::yes) == kYes &&
                  static_cast<unsigned char>(lg_expr::ScanAnswer::unsure) == kUnsure,
              "a chunk's decisions are the program's answers");

ScanPlan plan_scan(Dbptr db, Expression *tree) {
    ScanPlan plan;
    plan.db = db;
    plan.db.record = plan.db.field = dbALL;
    plan.tree = tree;
    plan.deadline = thread_deadline();
    lg_resolve::Resolved table;
    if (lg_resolve::resolve(plan.db, table) != dbTABLE_LEVEL || !table.relation || !table.table || !table.location ||
        table.relation->size <= 0 || lg_storage::bus_guard_install() != 0)
        return plan;
    if (table.relation->view) {
        std::unique_ptr<lg_expr::ScanProgram> program = lg_expr::ScanProgram::compile_rows(tree, plan.db);
        if (!program || program->sources().size() > kScanSources) return plan;
        for (const lg_expr::ScanSource &source : program->sources()) {
            ColumnLevel base;
            const Relation *relation = lg_resolve::relation_at(table.database, source.relid);
            if (!relation || !plan_level(table.database, relation, &base)) {
                plan.bases.clear();
                return plan;
            }
            base.slot = source.slot;
            plan.bases.push_back(base);
        }
        plan.program = std::move(program);
        plan.rows = true;
        plan.count = lg_resolve::load_relaxed(table.table->count);
    } else {
        plan.program = lg_expr::ScanProgram::compile(tree, plan.db);
        if (!plan.program) return plan;
        plan.recsep = lg_storage::record_checked(table.relation, table.table, 0) ? table.relation->recsep : 0;
    }
    plan.records = table.location;
    plan.size = table.relation->size;
    return plan;
}

int scan_records(const ScanPlan &plan, long from, long to, std::vector<long> *kept, long *failed) {
    if (!plan.program) return scan_plainly(plan, from, to, kept, failed);
    unsigned char decided[kChunk];
    for (long start = from; start < to; start += kChunk) {
        const long end = to - start < kChunk ? to : start + kChunk;
        if (deadline_passed(plan.deadline)) {
            *failed = start;
            return kScanCutOff;
        }
        if (!(plan.rows ? decide_rows(plan, start, end, decided) : decide_chunk(plan, start, end, decided))) {
            // The evaluator meets the same fault and says where.
            if (const int status = scan_plainly(plan, start, end, kept, failed); status != 0) return status;
            continue;
        }
        const long n = end - start;
        for (long i = 0; i < n; i++) {
            // Most records are not kept: skip eight at a time.
            if (i + 8 <= n) {
                uint64_t eight;
                std::memcpy(&eight, decided + i, sizeof eight);
                if (eight == 0) {
                    i += 7;
                    continue;
                }
            }
            if (decided[i] == kYes) {
                kept->push_back(start + i);
            } else if (decided[i] == kUnsure) {
                const int status = evaluate(plan, start + i);
                if (status == dbINVALID) {
                    *failed = start + i;
                    return dbINVALID;
                }
                if (status) kept->push_back(start + i);
            }
        }
    }
    return 0;
}

}  // namespace lg_views
