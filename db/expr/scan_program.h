// A compiled expression turned, for one table, into tests on a record's
// bytes in place: fields read at their displacements without copies,
// constants converted once, strings compared on their blank-padded text.
// Where the text is not in the plain form the program knows, it answers
// `unsure` and the caller evaluates that record with dbex_eval, so the
// answers it does give are exactly the evaluator's.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "lg/db.h"

namespace lg_expr {

enum class ScanAnswer { no, yes, unsure };

// The value of a value node of the program: a number by type, or a text
// (not terminated) borrowed from the record or the tree.
struct ScanValue {
    long i = 0;
    double d = 0.0;
    const char *s = nullptr;
    size_t n = 0;
};

struct ScanNode;

// One base record that a view's row points to and the program reads: the
// pointer stored at `slot` of the row, into the table of relation id
// `relid`; the program reads bytes [lo, hi) of that record.
struct ScanSource {
    long slot = 0;
    long relid = 0;
    long lo = 0, hi = 0;
};

// Built by the thread that starts a scan; afterwards only read, so any
// number of threads may run test and value at once.  It borrows the tree
// and the table's layout: it lives no longer than either.
class ScanProgram {
  public:
    ~ScanProgram();
    ScanProgram(const ScanProgram &) = delete;
    ScanProgram &operator=(const ScanProgram &) = delete;

    // The program of tree for the records of db's table (a table, not a
    // view); none when the tree holds anything the program does not
    // know (a function, a pattern, NULL, a view's field, ...).
    static std::unique_ptr<ScanProgram> compile(Expression *tree, Dbptr db);
    // The program of tree for the rows of db's view, whose fields it reads
    // from the base records the rows point to (sources()); none, besides
    // where compile makes none, when a field leads anywhere but to a
    // value of a base table.
    static std::unique_ptr<ScanProgram> compile_rows(Expression *tree, Dbptr view);

    // The truth of the tree on the record at `record` (its first byte),
    // as dbex_eval would answer it, or unsure.
    ScanAnswer test(const char *record) const;
    // The tree's value on the record, in the representation of its type
    // (dbBOOLEAN, dbINTEGER, dbYEARDAY in i; dbREAL, dbTIME in d; dbSTRING
    // in s, n), or unsure.
    ScanAnswer value(const char *record, ScanValue *out) const;
    // test for a program of compile_rows: records[i] is the start of the
    // base record of source i for the row.
    ScanAnswer test_rows(const char *const *records) const;

    // compile_rows: the base records a row's fields lie in, in the order
    // test_rows is handed them.
    const std::vector<ScanSource> &sources() const { return sources_; }

    // The bytes of a record the program reads, from its start: [lo, hi)
    // (compile; for compile_rows each source has its own).
    long lo() const { return lo_; }
    long hi() const { return hi_; }

  private:
    ScanProgram() = default;
    ScanNode *root_ = nullptr;
    int type_ = 0;
    long lo_ = 0, hi_ = 0;
    std::vector<ScanSource> sources_;
    std::vector<ScanNode *> nodes_;  // every node, owned
    friend struct ScanCompiler;
};

}  // namespace lg_expr
