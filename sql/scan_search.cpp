// A scan: the plan's terms joined into one expression ("sta == 'ST06' &&
// time > 1704067200.0") that dbsubset tests on every record in place, in
// worker threads, giving a view whose rows name the records that passed.
// Its rows are read as the pointers they store (dbref).
#include "expression_text.h"
#include "library_messages.h"
#include "searches.h"

namespace lg_sql {

bool scan_search(LgVtab *vtab, const Plan &plan, sqlite3_value **argv, std::vector<long> *records, bool *searched,
                 std::string *error) {
    const TableShape &shape = vtab->shape;
    *searched = false;
    std::string expression;
    for (size_t i = 0; i < plan.terms.size(); i++) {
        if (plan.terms[i].column < 0) continue;
        const Column &col = shape.columns[static_cast<size_t>(plan.terms[i].column)];
        const std::string term = comparison_text(col, plan.terms[i].op, operand_for(col, argv[i]));
        if (term.empty()) continue;
        if (!expression.empty()) expression += " && ";
        expression += term;
    }
    if (expression.empty()) return true;
    LibraryMessages messages;
    Dbptr view = dbsubset(shape.table, expression.data(), nullptr);
    if (view.table < 0) {
        *error = "the scan of " + shape.name + " for '" + expression + "' failed: " + messages.take();
        return false;
    }
    const long n = dbquery(view, dbRECORD_COUNT, nullptr);
    records->clear();
    records->reserve(n > 0 ? static_cast<size_t>(n) : 0);
    // A row of the view is one stored pointer to the record (dbref: one
    // resolution, where dbbase would look the constituent up by name).
    Dbptr row = view;
    const bool one_table = dbsize(view) == 1;
    for (row.record = 0; row.record < n; row.record++) {
        Dbptr probe = row;
        const Dbptr base = one_table ? *dbref(&probe) : dbinvalid();
        if (base.record < 0 || base.table != shape.table.table || base.database != shape.table.database) {
            dbfree(view);
            *error = "the scan of " + shape.name + " gave a row that names no record: " + messages.take();
            return false;
        }
        records->push_back(static_cast<long>(base.record));
    }
    dbfree(view);
    messages.take();
    *searched = true;
    return true;
}

}  // namespace lg_sql
