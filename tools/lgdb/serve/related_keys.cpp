// The keys /api/related follows from one record to another table: the
// schema's join keys where they are plain fields, and a key holding a
// range where the other table supplies all of it (related_keys.h).
#include "related_keys.h"

#include <algorithm>

#include "lgdb.h"

namespace lgdb::serve {

namespace {

std::vector<std::string> texts(Tbl *t) {
    std::vector<std::string> out;
    for (long i = 0; t && i < maxtbl(t); i++) out.emplace_back(static_cast<char *>(gettbl(t, i)));
    return out;
}

bool is_range(const std::string &key) { return key.find("::") != std::string::npos; }

// A time of some kind, which relates nothing by itself.
bool is_time(const std::string &key) {
    return is_range(key) || key == "time" || key == "endtime" || key == "jdate" || key == "ondate" ||
           key == "offdate";
}

std::string equivalent(const std::string &field) { return equiv_field(const_cast<char *>(field.c_str())); }

std::vector<std::string> primary_key(Dbptr table) {
    Tbl *t = nullptr;
    table.record = dbALL;
    table.field = dbALL;
    if (dbquery(table, dbPRIMARY_KEY, &t) != 0) return {};
    return texts(t);
}

bool has(const std::vector<std::string> &list, const std::string &name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Whether field name of record holds its null value.
bool null_in(Dbptr record, const std::string &name) {
    Dbptr f = dblookup(record, nullptr, nullptr, const_cast<char *>(name.c_str()), nullptr);
    if (f.field < 0) return false;
    f.record = record.record;
    return dbis_null(f) == 1;
}

// The patterns by which table y supplies the whole of a key of table x
// holding a range: x's other key fields by name and, for the range, an
// equal or equivalent range of y's primary key, else its start field or
// the equivalent one as a time.  Key fields the record (of x or y) holds
// null are left out, and a key whose every plain field is null relates
// nothing.  Plain fields come first, the range last, as the library puts
// join keys.
bool supplies(Dbptr x, Dbptr y, Dbptr record, std::vector<std::string> *xs, std::vector<std::string> *ys) {
    const std::vector<std::string> key = primary_key(x);
    const auto range = std::find_if(key.begin(), key.end(), is_range);
    if (range == key.end()) return false;
    const std::vector<std::string> fields = field_names(y);
    std::vector<std::string> plain;
    for (const std::string &k : key) {
        if (is_range(k)) continue;
        if (!has(fields, k)) return false;
        plain.push_back(k);
    }
    std::string time;
    const std::vector<std::string> ykey = primary_key(y);
    const std::string start = range->substr(0, range->find("::"));
    if (has(ykey, *range))
        time = *range;
    else if (has(ykey, equivalent(*range)))
        time = equivalent(*range);
    else if (has(fields, start))
        time = start;
    else if (has(fields, equivalent(start)))
        time = equivalent(start);
    else
        return false;
    xs->clear();
    ys->clear();
    for (const std::string &k : plain) {
        if (null_in(record, k)) continue;
        xs->push_back(k);
        ys->push_back(k);
    }
    if (!plain.empty() && xs->empty()) return false;
    xs->push_back(*range);
    ys->push_back(time);
    return true;
}

}  // namespace

bool related_keys(Dbptr record, Dbptr other, KeyPatterns *out) {
    Dbptr table = record;
    table.record = dbALL;
    table.field = dbALL;
    other.record = dbALL;
    other.field = dbALL;
    const int mark = elog_mark();
    Tbl *k1 = nullptr, *k2 = nullptr;
    KeyPatterns joined;
    if (dbfind_join_keys(table, other, &k1, &k2) == 0) {
        joined.record = texts(k1);
        joined.other = texts(k2);
    }
    if (k1) freetbl(k1, nullptr);
    if (k2) freetbl(k2, nullptr);
    const bool plain = std::any_of(joined.record.begin(), joined.record.end(), [](const std::string &k) {
        return !is_time(k);
    });
    const bool ranged = std::any_of(joined.record.begin(), joined.record.end(), is_range) ||
                        std::any_of(joined.other.begin(), joined.other.end(), is_range);
    bool found = true;
    if (plain && !ranged)
        *out = joined;
    else if (!supplies(other, table, record, &out->other, &out->record) &&
             !supplies(table, other, record, &out->record, &out->other)) {
        // A station the schema joins on over a range neither table's key
        // is supplied whole by the other: the schema's join as it is.
        found = plain;
        if (found) *out = joined;
    }
    elog_flush(0, mark);
    return found;
}

}  // namespace lgdb::serve
