// The scan of a table's records, or a view's rows, for those where an
// expression holds: the table and its fields resolved once, the records
// tested in place by the expression's scan program in chunks, each under
// one arming of the bus-error guard, with the next records prefetched; a
// view's row is tested on the base records its pointers name, read in
// place too.  A record the program cannot decide is evaluated by dbex_eval.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "expr/scan_program.h"
#include "p_resolve.h"
#include "views/column_reads.h"

namespace lg_views {

// What every worker of one scan shares, made once by the thread that
// starts it; read only afterwards, so any number of threads may scan
// ranges of it at once.
struct ScanPlan {
    Dbptr db{};                  // the table or view; record and field dbALL
    Expression *tree = nullptr;  // compiled as dbBOOLEAN
    std::unique_ptr<lg_expr::ScanProgram> program;  // none: every record through dbex_eval
    const char *records = nullptr;  // record 0 of the mapping, or row 0 of a view
    long size = 0;                  // record length
    char recsep = 0;                // checked at the end of each record when nonzero
    // A view's rows (rows): for each source of the program, the base table its
    // pointers lead to (its slot in the row the source's), and the rows
    // there are; empty for a table.
    bool rows = false;
    std::vector<ColumnLevel> bases;
    long count = 0;
    int64_t deadline = 0;           // the starting thread's dbDEADLINE (deadline.h); 0: none
};

constexpr size_t kScanSources = 16;

// scan_records' answer when the plan's deadline passed.
constexpr int kScanCutOff = 1;

// The plan for tree over db's records; the program is left out when the
// tree holds what it does not know, or, for a view, when a field leads
// anywhere but to a base table's value or the rows point into more than
// kScanSources base records.
ScanPlan plan_scan(Dbptr db, Expression *tree);

// Appends to *kept, in order, the records of [from, to) where the tree is
// true.  0; or dbINVALID with *failed the first record whose evaluation
// failed (the evaluator has registered why), the records before it kept;
// or kScanCutOff, nothing registered, when the plan's deadline had passed
// at the start of a chunk of records, *failed the first one not decided.
int scan_records(const ScanPlan &plan, long from, long to, std::vector<long> *kept, long *failed);

}  // namespace lg_views
