// The scan of a table's records for those where an expression holds: the
// table and its fields resolved once, the records tested in place by the
// expression's scan program in chunks, each under one arming of the
// bus-error guard, with the next records prefetched; a record the program
// cannot decide is evaluated by dbex_eval.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "expr/scan_program.h"
#include "p_resolve.h"

namespace lg_views {

// What every worker of one scan shares, made once by the thread that
// starts it; read only afterwards, so any number of threads may scan
// ranges of it at once.
struct ScanPlan {
    Dbptr db{};                  // the table or view; record and field dbALL
    Expression *tree = nullptr;  // compiled as dbBOOLEAN
    std::unique_ptr<lg_expr::ScanProgram> program;  // none: every record through dbex_eval
    const char *records = nullptr;  // record 0 of the mapping
    long size = 0;                  // record length
    char recsep = 0;                // checked at the end of each record when nonzero
    int64_t deadline = 0;           // the starting thread's dbDEADLINE (deadline.h); 0: none
};

// scan_records' answer when the plan's deadline passed.
constexpr int kScanCutOff = 1;

// The plan for tree over db's records; the program is left out when the
// table is a view or the tree holds what it does not know.
ScanPlan plan_scan(Dbptr db, Expression *tree);

// Appends to *kept, in order, the records of [from, to) where the tree is
// true.  0; or dbINVALID with *failed the first record whose evaluation
// failed (the evaluator has registered why), the records before it kept;
// or kScanCutOff, nothing registered, when the plan's deadline had passed
// at the start of a chunk of records, *failed the first one not decided.
int scan_records(const ScanPlan &plan, long from, long to, std::vector<long> *kept, long *failed);

}  // namespace lg_views
