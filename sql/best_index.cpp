// xBestIndex: the cheapest of the ways to find a table's records for the
// constraints SQLite offers.  Costs are in records touched: a full scan
// hands every record to SQLite (the count), the scan loop tests every
// record in place on all cores and hands over those that pass (a fifth of
// the count, plus the rows, plus the start of its workers, counted as 50
// records), a key search bisects an index (log2 of the
// count) and hands over the records of the stretch, a rowid constraint
// names records directly.  A key search whose index this table has not
// searched yet, and whose values are all constants of the statement (so
// that it runs once, not once for each row of an outer table), also pays
// for building its index: a third of the count, more than the scan loop's
// fifth, so that past a few hundred records a one-off query of a fresh
// process takes the scan loop rather than build an index for one search
// (on 2,000,000 arrivals the build takes some forty times the scan).  Row
// estimates are the count cut by a tenth for
// each equality and by a third for each bounded range.  Only the
// constraints of a key search of integer equalities are marked omitted (its
// records are exactly those that match); for every other plan SQLite tests
// each record it is handed again, so what the library finds need only hold
// every record that matches (a superset).
#include <cmath>
#include <cstring>

#include "plan.h"
#include "searches.h"
#include "vtab.h"

namespace lg_sql {

namespace {

// Starting the scan loop's workers and making its view, in records.
constexpr double kScanStart = 50;

bool is_bound(int op) {
    return op == SQLITE_INDEX_CONSTRAINT_GT || op == SQLITE_INDEX_CONSTRAINT_GE || op == SQLITE_INDEX_CONSTRAINT_LT ||
           op == SQLITE_INDEX_CONSTRAINT_LE;
}

bool is_upper(int op) { return op == SQLITE_INDEX_CONSTRAINT_LT || op == SQLITE_INDEX_CONSTRAINT_LE; }
bool is_lower(int op) { return op == SQLITE_INDEX_CONSTRAINT_GT || op == SQLITE_INDEX_CONSTRAINT_GE; }

struct Candidate {
    Plan plan;
    std::vector<int> constraints;  // index into info->aConstraint, one per term
    double cost = 0;
    double rows = 0;
    bool unique = false;
};

// The constraints the module can take: the five comparisons, on the rowid
// or a column with a value form, texts compared bytewise.
std::vector<int> usable_constraints(const TableShape &shape, sqlite3_index_info *info) {
    std::vector<int> out;
    for (int i = 0; i < info->nConstraint; i++) {
        const auto &c = info->aConstraint[i];
        if (!c.usable || (c.op != SQLITE_INDEX_CONSTRAINT_EQ && !is_bound(c.op))) continue;
        if (c.iColumn >= 0) {
            const Column &col = shape.columns[static_cast<size_t>(c.iColumn)];
            if (col.sql == SqlType::blob) continue;
            if (col.sql == SqlType::text) {
                const char *collation = sqlite3_vtab_collation(info, i);
                if (collation && sqlite3_stricmp(collation, "BINARY") != 0) continue;
            }
        }
        out.push_back(i);
    }
    return out;
}

void add_term(Candidate *c, sqlite3_index_info *info, int i) {
    c->plan.terms.push_back({info->aConstraint[i].iColumn, info->aConstraint[i].op});
    c->constraints.push_back(i);
}

// Narrowing by a range: a third for one side, a tenth for both.
double range_share(bool lower, bool upper) { return lower && upper ? 0.1 : 1.0 / 3; }

bool rowid_plan(const std::vector<int> &usable, sqlite3_index_info *info, double count, Candidate *out) {
    bool eq = false, lower = false, upper = false;
    for (int i : usable) {
        const auto &c = info->aConstraint[i];
        if (c.iColumn != -1) continue;
        add_term(out, info, i);
        eq = eq || c.op == SQLITE_INDEX_CONSTRAINT_EQ;
        lower = lower || is_lower(c.op);
        upper = upper || is_upper(c.op);
    }
    if (out->plan.terms.empty()) return false;
    out->plan.kind = Plan::rowid;
    out->rows = eq ? 1 : std::max(1.0, count * range_share(lower, upper));
    out->cost = out->rows;
    out->unique = eq;
    return true;
}

// The longest prefix of the key the constraints reach: equalities on its
// leading fields, then a range on one field or the two halves of a range
// part ("ondate <= D", "offdate >= D" for ondate::offdate).
bool key_plan(const TableShape &shape, int k, const std::vector<int> &usable, sqlite3_index_info *info, double count,
              Candidate *out) {
    const Key &key = shape.keys[static_cast<size_t>(k)];
    double rows = count;
    size_t equalities = 0;
    for (const KeyPart &part : key.parts) {
        if (!part.range()) {
            const Column &col = shape.columns[static_cast<size_t>(part.column)];
            // A field called offdate is keyed as the end of its day.
            if (col.name == "offdate") break;
            int eq = -1;
            for (int i : usable)
                if (info->aConstraint[i].iColumn == part.column &&
                    info->aConstraint[i].op == SQLITE_INDEX_CONSTRAINT_EQ)
                    eq = i;
            if (eq >= 0) {
                add_term(out, info, eq);
                rows /= 10;
                equalities++;
                continue;
            }
            // Texts are searched by equality only.
            if (col.sql == SqlType::text) break;
            bool lower = false, upper = false;
            for (int i : usable) {
                if (info->aConstraint[i].iColumn != part.column || !is_bound(info->aConstraint[i].op)) continue;
                add_term(out, info, i);
                lower = lower || is_lower(info->aConstraint[i].op);
                upper = upper || is_upper(info->aConstraint[i].op);
            }
            if (lower || upper) rows *= range_share(lower, upper);
            break;
        }
        bool start = false, end = false;
        for (int i : usable) {
            const auto &c = info->aConstraint[i];
            if (c.iColumn == part.column && (is_upper(c.op) || c.op == SQLITE_INDEX_CONSTRAINT_EQ)) {
                add_term(out, info, i);
                start = true;
            } else if (c.iColumn == part.end_column && (is_lower(c.op) || c.op == SQLITE_INDEX_CONSTRAINT_EQ)) {
                add_term(out, info, i);
                end = true;
            }
        }
        if (start || end) rows *= range_share(start, end);
        break;
    }
    if (out->plan.terms.empty()) return false;
    out->plan.kind = Plan::search;
    out->plan.key = k;
    out->unique = key.unique && equalities == key.parts.size();
    out->rows = out->unique ? 1 : std::max(1.0, rows);
    out->cost = std::log2(count + 2) + out->rows;
    return true;
}

bool scan_plan(const std::vector<int> &usable, sqlite3_index_info *info, double count, Candidate *out) {
    double rows = count;
    for (int i : usable) {
        const auto &c = info->aConstraint[i];
        if (c.iColumn < 0) continue;
        add_term(out, info, i);
        rows *= c.op == SQLITE_INDEX_CONSTRAINT_EQ ? 0.1 : 1.0 / 3;
    }
    if (out->plan.terms.empty()) return false;
    out->plan.kind = Plan::scan;
    out->rows = std::max(1.0, rows);
    out->cost = kScanStart + count / 5 + out->rows;
    return true;
}

// Whether every constraint's value is a constant of the statement, known
// now: then the search runs once per statement.
bool constant_values(sqlite3_index_info *info, const std::vector<int> &constraints) {
    for (int i : constraints) {
        sqlite3_value *value = nullptr;
        if (sqlite3_vtab_rhs_value(info, i, &value) != SQLITE_OK) return false;
    }
    return true;
}

}  // namespace

int best_index(sqlite3_vtab *base, sqlite3_index_info *info) {
    auto *vtab = reinterpret_cast<LgVtab *>(base);
    const TableShape &shape = vtab->shape;
    long n = dbquery(shape.table, dbRECORD_COUNT, nullptr);
    const double count = n > 0 ? static_cast<double>(n) : 0;
    const std::vector<int> usable = usable_constraints(shape, info);

    Candidate best;
    best.plan.kind = Plan::full;
    best.rows = std::max(1.0, count);
    best.cost = count + 1;
    auto consider = [&](const Candidate &c) {
        if (c.cost < best.cost) best = c;
    };
    Candidate c;
    if (rowid_plan(usable, info, count, &c)) consider(c);
    for (size_t k = 0; k < shape.keys.size(); k++) {
        c = Candidate();
        if (key_plan(shape, static_cast<int>(k), usable, info, count, &c)) {
            const bool in_memory = k < vtab->key_searched.size() && vtab->key_searched[k];
            if (!in_memory && constant_values(info, c.constraints)) c.cost += count / 3;
            consider(c);
        }
    }
    c = Candidate();
    if (scan_plan(usable, info, count, &c)) consider(c);

    // A key search of equalities on integer fields alone finds exactly the
    // records SQL's "=" keeps (exact_search.cpp): SQLite need not test them.
    best.plan.exact = best.plan.kind == Plan::search && !best.plan.terms.empty();
    for (const PlanTerm &t : best.plan.terms) {
        bool point = false;  // a field of the key, not the half of a range
        if (best.plan.exact)
            for (const KeyPart &part : shape.keys[static_cast<size_t>(best.plan.key)].parts)
                point = point || (!part.range() && part.column == t.column);
        best.plan.exact = point && t.op == SQLITE_INDEX_CONSTRAINT_EQ && t.column >= 0 &&
                          exact_column(shape.columns[static_cast<size_t>(t.column)]);
    }
    for (size_t t = 0; t < best.constraints.size(); t++) {
        info->aConstraintUsage[best.constraints[t]].argvIndex = static_cast<int>(t) + 1;
        info->aConstraintUsage[best.constraints[t]].omit = best.plan.exact ? 1 : 0;
    }
    info->idxNum = best.plan.kind;
    info->idxStr = sqlite3_mprintf("%s", best.plan.text().c_str());
    info->needToFreeIdxStr = 1;
    info->estimatedCost = best.cost;
    info->estimatedRows = static_cast<sqlite3_int64>(best.rows);
    if (best.unique) info->idxFlags |= SQLITE_INDEX_SCAN_UNIQUE;
    // Every plan hands the records over in increasing record number.
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == -1 && !info->aOrderBy[0].desc) info->orderByConsumed = 1;
    return SQLITE_OK;
}

}  // namespace lg_sql
