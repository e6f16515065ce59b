// A key search: the plan's constants written as a key pattern of constant
// expressions, matched by dbmatches against the table's index on the key
// (built or read by dbget_index, brought up to date with the records other
// processes appended).  A point matches the entries equal to it, a range
// "(LO)::(HI)" the points inside it and the range entries that overlap it,
// so that the two halves of a range key (ondate <= D and offdate >= D)
// are one search.
#include <algorithm>
#include <cmath>

#include "expression_text.h"
#include "library_messages.h"
#include "searches.h"

namespace lg_sql {

namespace {

constexpr long long kWidestInteger = 9223372036854775807LL;

enum class Role { point, lower, upper };

bool integer_field(int type) { return type == dbINTEGER || type == dbBOOLEAN; }

std::string in_parens(const std::string &s) { return s.empty() ? s : "(" + s + ")"; }

// A whole number for the role: a point must be one, a lower bound is
// raised and an upper bound lowered to one (which keeps every match).
bool whole(double d, Role role, double *out) {
    const double w = role == Role::lower ? std::ceil(d) : role == Role::upper ? std::floor(d) : d;
    if (role == Role::point && w != std::floor(w)) return false;
    *out = w;
    return std::isfinite(w);
}

// The key's value for operand v of a column, "" when it has none.
std::string key_constant(const Column &col, const Operand &v, Role role) {
    if (v.kind == Operand::none) return "";
    if (col.type == dbSTRING) {
        std::string text;
        // A text with "::" would be read as a range by the pattern compiler.
        if (role != Role::point || v.kind != Operand::text || v.s.find("::") != std::string::npos) return "";
        return text_constant(v.s, &text) ? in_parens(text) : "";
    }
    if (v.kind == Operand::text) return "";
    if (integer_field(col.type)) {
        if (v.kind == Operand::integer) return in_parens(integer_text(v.i));
        double w = 0;
        if (!whole(v.d, role, &w)) return "";
        w = std::max(-static_cast<double>(kWidestInteger), std::min(static_cast<double>(kWidestInteger), w));
        return in_parens(integer_text(static_cast<long long>(w)));
    }
    if (col.type == dbREAL || col.type == dbTIME) return in_parens(real_text(v.number()));
    if (col.type == dbYEARDAY) {
        double day = 0;
        if (!whole(v.number(), role, &day) || std::fabs(day) > 1e10) return "";
        return in_parens(real_text(epoch(static_cast<long>(day))));
    }
    return "";
}

std::string open_end(const Column &col, bool low) {
    if (integer_field(col.type)) return in_parens(integer_text(low ? -kWidestInteger : kWidestInteger));
    return in_parens(low ? "-1.0e308" : "1.0e308");
}

bool is_upper(int op) { return op == SQLITE_INDEX_CONSTRAINT_LT || op == SQLITE_INDEX_CONSTRAINT_LE; }
bool is_lower(int op) { return op == SQLITE_INDEX_CONSTRAINT_GT || op == SQLITE_INDEX_CONSTRAINT_GE; }

// The day after or before a year-day (yyyyddd), or 0 for no day.
double next_day(double day, int step) {
    const double t = epoch(static_cast<long>(day));
    return std::isfinite(t) ? static_cast<double>(yearday(t + step * 86400.0)) : 0;
}

// The bound a term sets, as a value of the column: for a field of whole
// numbers "> 10" is ">= 11" and "< 12.5" is "<= 12", for a year-day "<
// 2019001" is "<= 2018365".  Reals keep their value: a strict bound then
// finds the equal records too.  none when the bound is no day.
Operand bound_of(const Column &col, int op, const Operand &v) {
    const bool days = col.type == dbYEARDAY;
    if (!integer_field(col.type) && !days) return v;
    const double d = v.number();
    if (!(std::fabs(d) < 1e15)) return Operand();
    const bool integral = d == std::floor(d);
    double b = std::floor(d);
    if (op == SQLITE_INDEX_CONSTRAINT_GT || (op == SQLITE_INDEX_CONSTRAINT_GE && !integral))
        b = days ? next_day(b, 1) : b + 1;
    else if (op == SQLITE_INDEX_CONSTRAINT_LT && integral) b = days ? next_day(b, -1) : b - 1;
    if (days && b <= 0) return Operand();
    Operand out;
    out.kind = Operand::integer;
    out.i = static_cast<long long>(b);
    return out;
}

// The tightest of the terms on column that take_op accepts: the largest
// lower or the smallest upper bound.
template <typename Accept>
bool tightest(const Column &col, int column, bool lower, const std::vector<PlanTerm> &terms,
              const std::vector<Operand> &values, Accept take_op, Operand *best) {
    bool found = false;
    for (size_t i = 0; i < terms.size(); i++) {
        const Operand &v = values[i];
        if (terms[i].column != column || !take_op(terms[i].op) || v.kind == Operand::none || v.kind == Operand::text)
            continue;
        const Operand b = bound_of(col, terms[i].op, v);
        if (!found || (lower ? b.number() > best->number() : b.number() < best->number())) *best = b;
        found = true;
    }
    return found;
}

}  // namespace

std::vector<std::string> search_pattern(const TableShape &shape, const Key &key, const std::vector<PlanTerm> &terms,
                                        const std::vector<Operand> &values) {
    std::vector<std::string> out;
    for (const KeyPart &part : key.parts) {
        const Column &col = shape.columns[static_cast<size_t>(part.column)];
        if (!part.range()) {
            std::string point;
            for (size_t i = 0; i < terms.size() && point.empty(); i++)
                if (terms[i].column == part.column && terms[i].op == SQLITE_INDEX_CONSTRAINT_EQ)
                    point = key_constant(col, values[i], Role::point);
            if (!point.empty()) {
                out.push_back(point);
                continue;
            }
            Operand lo, hi;
            const bool has_lo = tightest(col, part.column, true, terms, values, is_lower, &lo);
            const bool has_hi = tightest(col, part.column, false, terms, values, is_upper, &hi);
            const std::string lo_text = has_lo ? key_constant(col, lo, Role::lower) : "";
            const std::string hi_text = has_hi ? key_constant(col, hi, Role::upper) : "";
            if (!lo_text.empty() || !hi_text.empty())
                out.push_back((lo_text.empty() ? open_end(col, true) : lo_text) +
                              "::" + (hi_text.empty() ? open_end(col, false) : hi_text));
            break;
        }
        // [s, e] meets an entry [start, end] when start <= e and end >= s.
        const Column &end_col = shape.columns[static_cast<size_t>(part.end_column)];
        auto upper_or_eq = [](int op) { return is_upper(op) || op == SQLITE_INDEX_CONSTRAINT_EQ; };
        auto lower_or_eq = [](int op) { return is_lower(op) || op == SQLITE_INDEX_CONSTRAINT_EQ; };
        Operand e, s;
        const bool has_e = tightest(col, part.column, false, terms, values, upper_or_eq, &e);
        const bool has_s = tightest(end_col, part.end_column, true, terms, values, lower_or_eq, &s);
        const std::string e_text = has_e ? key_constant(col, e, Role::upper) : "";
        const std::string s_text = has_s ? key_constant(end_col, s, Role::lower) : "";
        if (!e_text.empty() || !s_text.empty())
            out.push_back((s_text.empty() ? open_end(col, true) : s_text) +
                          "::" + (e_text.empty() ? open_end(col, false) : e_text));
        break;
    }
    return out;
}

bool key_search(LgVtab *vtab, const Plan &plan, sqlite3_value **argv, long count, std::vector<long> *index_count,
                std::vector<long> *records, bool *searched,
                std::string *error) {
    const TableShape &shape = vtab->shape;
    *searched = false;
    if (plan.key < 0 || static_cast<size_t>(plan.key) >= shape.keys.size()) return true;
    const Key &key = shape.keys[static_cast<size_t>(plan.key)];
    std::vector<Operand> values;
    for (size_t i = 0; i < plan.terms.size(); i++)
        values.push_back(operand_for(shape.columns[static_cast<size_t>(plan.terms[i].column)], argv[i]));
    std::vector<std::string> search = search_pattern(shape, key, plan.terms, values);
    if (search.empty()) return true;
    std::vector<std::string> target = key.pattern();

    LibraryMessages messages;
    Tbl *kpattern = newtbl(static_cast<long>(search.size()));
    for (std::string &s : search) pushtbl(kpattern, s.data());
    Tbl *tpattern = newtbl(static_cast<long>(target.size()));
    for (std::string &s : target) pushtbl(tpattern, s.data());
    auto done = [&]() {
        freetbl(kpattern, nullptr);
        freetbl(tpattern, nullptr);
    };
    Dbindex *index = nullptr;
    if (dbget_index(shape.table, tpattern, &index) < 0 || !index) {
        *error = "can't have the index of " + shape.name + " on its key: " + messages.take();
        done();
        return false;
    }
    if (vtab->key_searched.size() < shape.keys.size()) vtab->key_searched.resize(shape.keys.size());
    vtab->key_searched[static_cast<size_t>(plan.key)] = true;
    // An index file may say its keys are unique; a search of a shorter
    // pattern would then stop at the first entry equal on it.
    if (index->unique && search.size() < target.size()) {
        done();
        return true;
    }
    // Brought up to date once for each count the cursor sees.
    if (index_count->size() < shape.keys.size()) index_count->resize(shape.keys.size(), -1);
    long &updated = (*index_count)[static_cast<size_t>(plan.key)];
    if (updated != count) {
        dbupdate_index(index);
        updated = count;
    }
    Dbptr key_record = shape.table;
    key_record.record = dbSCRATCH;
    Tbl *found = nullptr;
    const long n = dbmatches(key_record, shape.table, &kpattern, &tpattern, nullptr, &found);
    done();
    if (n < 0) {
        freetbl(found, nullptr);
        *error = "the key search of " + shape.name + " failed: " + messages.take();
        return false;
    }
    records->clear();
    for (long i = 0; i < maxtbl(found); i++)
        records->push_back(static_cast<long>(reinterpret_cast<intptr_t>(gettbl(found, i))));
    freetbl(found, nullptr);
    std::sort(records->begin(), records->end());
    messages.take();
    *searched = true;
    return true;
}

}  // namespace lg_sql
