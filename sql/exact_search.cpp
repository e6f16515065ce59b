// An exact key search: equalities on the leading integer fields of a key,
// every one omitted from SQLite's test, so the records handed over must be
// exactly those SQL's "=" keeps.  Each value is taken as SQLite compares it
// with a column of INTEGER affinity (a text given numeric affinity, a real
// equal only when whole); NULL, a blob, a text that is no number and a
// fraction match nothing.  The values are written into the table's scratch
// record (as bare digits) and matched through the cursor's dbmatches hook, made on the first
// lookup, so that the inner table of a join compiles its key pattern once.
// Records whose field is the null value are dropped when the value searched
// is the null's: SQL sees NULL there.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "field_value.h"
#include "library_messages.h"
#include "searches.h"

namespace lg_sql {

namespace {

// The value as a whole number SQL's "=" with an integer column can meet.
bool exact_integer(sqlite3_value *value, long long *out) {
    int type = sqlite3_value_type(value);
    sqlite3_value *copy = nullptr;
    if (type == SQLITE_TEXT) {
        // Numeric affinity, on a copy: argv is SQLite's own register.
        copy = sqlite3_value_dup(value);
        if (!copy) return false;
        type = sqlite3_value_numeric_type(copy);
        value = copy;
    }
    bool ok = false;
    if (type == SQLITE_INTEGER) {
        *out = sqlite3_value_int64(value);
        ok = true;
    } else if (type == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(value);
        // 2^63 and past it are no int64.
        if (d == std::floor(d) && std::fabs(d) < 9223372036854775808.0) {
            *out = static_cast<long long>(d);
            ok = true;
        }
    }
    sqlite3_value_free(copy);
    return ok;
}

// The null value of an integer column, when it is one.
bool null_integer(const Column &col, long long *out) {
    if (!col.has_null) return false;
    char *end = nullptr;
    const std::string text(col.null_text);
    *out = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str();
}

// Writes v into the field as the text its key reads, right-aligned in the
// field's width (dbputv would format it through the field's print format,
// which is most of an inner lookup's time); false when it is wider than
// the field, so that no record holds it.
bool put_integer(Dbptr record, const Column &col, long v) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
    const long n = end - digits;
    if (ec != std::errc() || n > col.size) return false;
    // Integer fields are narrow: the text is built on the stack.
    char small[64];
    std::string large;
    char *text = small;
    if (col.size + 1 > static_cast<long>(sizeof small)) {
        large.resize(static_cast<size_t>(col.size) + 1);
        text = large.data();
    }
    std::memset(text, ' ', static_cast<size_t>(col.size - n));
    std::memcpy(text + col.size - n, digits, static_cast<size_t>(n));
    text[col.size] = '\0';
    record.field = col.field.field;
    return dbput(record, text) == 0;
}

bool make_lookup(LgVtab *vtab, const std::string &plan_text, const Plan &plan, KeyLookup *lookup,
                 std::string *error) {
    const TableShape &shape = vtab->shape;
    const Key &key = shape.keys[static_cast<size_t>(plan.key)];
    lookup->reset();
    lookup->kpattern = newtbl(static_cast<long>(plan.terms.size()));
    for (const PlanTerm &t : plan.terms)
        pushtbl(lookup->kpattern, strdup(shape.columns[static_cast<size_t>(t.column)].name.c_str()));
    std::vector<std::string> target = key.pattern();
    lookup->tpattern = newtbl(static_cast<long>(target.size()));
    for (const std::string &s : target) pushtbl(lookup->tpattern, strdup(s.c_str()));
    LibraryMessages messages;
    Dbindex *index = nullptr;
    if (dbget_index(shape.table, lookup->tpattern, &index) < 0 || !index) {
        *error = "can't have the index of " + shape.name + " on its key: " + messages.take();
        lookup->reset();
        return false;
    }
    lookup->stops_short = index->unique && plan.terms.size() < target.size();
    lookup->nulls.clear();
    for (const PlanTerm &t : plan.terms) {
        long long null = 0;
        const bool has = null_integer(shape.columns[static_cast<size_t>(t.column)], &null);
        lookup->nulls.emplace_back(has, null);
    }
    lookup->plan = plan_text;
    if (vtab->key_searched.size() < shape.keys.size()) vtab->key_searched.resize(shape.keys.size());
    vtab->key_searched[static_cast<size_t>(plan.key)] = true;
    messages.take();
    return true;
}

}  // namespace

bool exact_column(const Column &column) { return column.type == dbINTEGER && column.sql == SqlType::integer; }

void KeyLookup::reset() {
    free_hook(&hook);
    freetbl(kpattern, free);
    freetbl(tpattern, free);
    kpattern = tpattern = nullptr;
    plan.clear();
    nulls.clear();
    stops_short = false;
}

bool exact_search(LgVtab *vtab, const std::string &plan_text, const Plan &plan, sqlite3_value **argv, long count,
                  LgCursor *cursor, std::string *error) {
    const TableShape &shape = vtab->shape;
    std::vector<long> &records = cursor->records;
    records.clear();
    // Reused: a lookup runs once per outer row.
    KeyLookup &lookup = cursor->lookup;
    std::vector<long> &values = lookup.values;
    values.assign(plan.terms.size(), 0);
    for (size_t i = 0; i < plan.terms.size(); i++) {
        long long v = 0;
        if (!exact_integer(argv[i], &v)) return true;
        // Wider than a long, or than the field: no record holds it.
        if (v != static_cast<long>(v)) return true;
        values[i] = static_cast<long>(v);
    }
    if (lookup.plan != plan_text && !make_lookup(vtab, plan_text, plan, &lookup, error)) return false;
    bool null_valued = false;
    for (size_t i = 0; i < plan.terms.size(); i++)
        null_valued = null_valued || (lookup.nulls[i].first && lookup.nulls[i].second == values[i]);

    // No message mark on the way of a lookup that succeeds (a mark takes a
    // lock, once per outer row): the writes and the search register
    // nothing then, and a failure is met again under a mark for its reason.
    Dbptr scratch = shape.table;
    scratch.record = dbSCRATCH;
    if (!lookup.stops_short) {
        for (size_t i = 0; i < plan.terms.size(); i++)
            if (!put_integer(scratch, shape.columns[static_cast<size_t>(plan.terms[i].column)], values[i])) {
                LibraryMessages messages;
                put_integer(scratch, shape.columns[static_cast<size_t>(plan.terms[i].column)], values[i]);
                messages.take();
                return true;
            }
        // Brought up to date once for each count the cursor sees.
        if (cursor->index_count.size() < shape.keys.size()) cursor->index_count.resize(shape.keys.size(), -1);
        long &updated = cursor->index_count[static_cast<size_t>(plan.key)];
        if (updated != count) {
            LibraryMessages messages;
            Dbindex *index = nullptr;
            if (dbget_index(shape.table, lookup.tpattern, &index) >= 0 && index) dbupdate_index(index);
            updated = count;
            messages.take();
        }
        Tbl *found = nullptr;
        long n = dbmatches(scratch, shape.table, &lookup.kpattern, &lookup.tpattern, &lookup.hook, &found);
        if (n < 0) {
            freetbl(found, nullptr);
            LibraryMessages messages;
            n = dbmatches(scratch, shape.table, &lookup.kpattern, &lookup.tpattern, &lookup.hook, &found);
            freetbl(found, nullptr);
            *error = "the key search of " + shape.name + " failed: " + messages.take();
            return false;
        }
        for (long i = 0; i < n; i++)
            records.push_back(static_cast<long>(reinterpret_cast<intptr_t>(gettbl(found, i))));
        freetbl(found, nullptr);
        if (records.size() > 1) std::sort(records.begin(), records.end());
        if (!null_valued) return true;
    } else {
        for (long r = 0; r < count; r++) records.push_back(r);
    }
    // Test each record's fields as SQL sees them.
    LibraryMessages messages;
    std::string row(static_cast<size_t>(shape.record_size) + 1, '\0');
    std::vector<long> kept;
    Dbptr record = shape.table;
    for (long r : records) {
        record.record = r;
        if (dbget(record, row.data()) != 0) {
            *error = "can't read record #" + std::to_string(r) + " of " + shape.name + ": " + messages.take();
            return false;
        }
        bool all = true;
        for (size_t i = 0; i < plan.terms.size() && all; i++) {
            const FieldValue v = stored_value(shape.columns[static_cast<size_t>(plan.terms[i].column)], row.data());
            all = !v.null && v.i == values[i];
        }
        if (all) kept.push_back(r);
    }
    records.swap(kept);
    messages.take();
    return true;
}

}  // namespace lg_sql
