// The JSON API of lgdb serve: tables, pages of rows of a table or of a
// view made from where/sort/join, the records related to one record by
// the keys the schema gives, and a saved view of a selection.  Values are
// typed as lgdb show --format json types them (the same cells and writer).
#include "serve_api.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "lgdb.h"
#include "record_cells.h"
#include "record_writer.h"
#include "related_keys.h"

namespace lgdb::serve {

namespace {

using nlohmann::json;

Reply answer(int status, std::string body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

Reply error(int status, const std::string &message) { return answer(status, json{{"error", message}}.dump()); }

// The messages the library registered, each as lgdb prints them but
// without "lgdb: ", joined by newlines; the register is cleared.
std::string registered_messages() {
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    if (!f) {
        elog_clear_register(0);
        return "";
    }
    print_messages(f);
    std::fclose(f);
    std::string all(text, size);
    std::free(text);
    std::string out;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        if (line.rfind("lgdb: ", 0) == 0) line.erase(0, 6);
        if (!line.empty()) out += (out.empty() ? "" : "\n") + line;
        start = end + 1;
    }
    return out;
}

Reply library_error(int status, const std::string &fallback) {
    const std::string m = registered_messages();
    // An operator cut off at the request's deadline (dbDEADLINE): nothing
    // wrong with the request but its size, whichever operator it was.
    if (m.find("cut off: its deadline") != std::string::npos) status = 503;
    return error(status, m.empty() ? fallback : m);
}

const char *type_name(long type) {
    switch (type) {
    case dbBOOLEAN: return "boolean";
    case dbINTEGER: return "integer";
    case dbREAL: return "real";
    case dbTIME: return "time";
    case dbYEARDAY: return "yearday";
    case dbSTRING: return "string";
    case dbDBPTR: return "dbptr";
    default: return "other";
    }
}

std::vector<std::string> list_of(Tbl *t) {
    std::vector<std::string> out;
    if (!t) return out;
    for (long i = 0; i < maxtbl(t); i++) out.emplace_back(static_cast<char *>(gettbl(t, i)));
    return out;
}

// The one parameter that may be given more than once: each sort= is one
// key, so that a key holding blanks or commas can be sent.
constexpr const char *kRepeatable = "sort";
constexpr long kMaxRepeats = 32;

// The parameters of one request, checked against what its endpoint takes.
class Query {
  public:
    Query(const Params &params, std::initializer_list<const char *> allowed) {
        std::set<std::string> seen;
        for (const auto &[name, value] : params) {
            if (std::find_if(allowed.begin(), allowed.end(), [&](const char *a) { return name == a; }) ==
                allowed.end()) {
                problem_ = "unknown parameter '" + name.substr(0, 64) + "'";
                return;
            }
            if (!seen.insert(name).second && name != kRepeatable) {
                problem_ = "parameter '" + name + "' given more than once";
                return;
            }
            if (name == kRepeatable && ++repeats_ > kMaxRepeats) {
                problem_ = "parameter '" + name + "' given more than " + std::to_string(kMaxRepeats) + " times";
                return;
            }
            if (value.size() > kMaxExpression) {
                problem_ = "parameter '" + name + "' is longer than " + std::to_string(kMaxExpression) + " bytes";
                return;
            }
            values_.emplace_back(name, value);
        }
    }
    const std::string &problem() const { return problem_; }
    const std::string *get(const char *name) const {
        for (const auto &[n, v] : values_)
            if (n == name) return &v;
        return nullptr;
    }
    // Every value of name, in the order given.
    std::vector<std::string> all(const char *name) const {
        std::vector<std::string> out;
        for (const auto &[n, v] : values_)
            if (n == name) out.push_back(v);
        return out;
    }
    // A whole number in [low, high], def when not given; false with
    // problem set otherwise.
    bool number(const char *name, long low, long high, long def, long *out) {
        const std::string *v = get(name);
        if (!v) {
            *out = def;
            return true;
        }
        long n = 0;
        if (!whole_number(v->c_str(), &n) || n < low || n > high) {
            problem_ = std::string(name) + " wants a whole number from " + std::to_string(low) + " to " +
                       std::to_string(high) + ", not '" + v->substr(0, 64) + "'";
            return false;
        }
        *out = n;
        return true;
    }

  private:
    std::vector<std::pair<std::string, std::string>> values_;
    std::string problem_;
    long repeats_ = 0;
};

// The views one request makes, freed when it is answered whatever the
// path out.
class Views {
  public:
    ~Views() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) dbfree(*it);
    }
    Dbptr keep(Dbptr view) {
        if (view.table >= 0) made_.push_back(view);
        return view;
    }

  private:
    std::vector<Dbptr> made_;
};

// The base tables of the schema.  Looking through the schema's slots
// meets those of views freed before, which registers a message each: they
// are dropped, so that a request's error says only what went wrong in it.
std::vector<std::string> schema_tables(Dbptr db) {
    const int mark = elog_mark();
    std::vector<std::string> names;
    for (const std::string &name : table_names(db)) {
        Dbptr t = dblookup(db, nullptr, const_cast<char *>(name.c_str()), nullptr, nullptr);
        long view = 0;
        if (t.table >= 0 && dbquery(t, dbTABLE_IS_VIEW, &view) == 0 && !view) names.push_back(name);
    }
    elog_flush(0, mark);
    return names;
}

// A base table of the schema named name, counted again; false when there
// is none.
bool base_table(Dbptr db, const std::string &name, Dbptr *table) {
    const std::vector<std::string> names = schema_tables(db);
    if (std::find(names.begin(), names.end(), name) == names.end()) return false;
    *table = dblookup(db, nullptr, const_cast<char *>(name.c_str()), nullptr, nullptr);
    if (table->table < 0) return false;
    long count = 0;
    dbquery(*table, dbRECORD_COUNT, &count);
    return true;
}

// The names a view's fields go by in the API: the bare field name where
// no other field of the view has it, else the name qualified by its table
// as field_names gives it ("origin.lddate", "arrival.lddate").
std::vector<std::string> api_names(const std::vector<std::string> &qualified) {
    auto bare = [](const std::string &n) {
        const size_t dot = n.rfind('.');
        return dot == std::string::npos ? n : n.substr(dot + 1);
    };
    std::vector<std::string> out;
    for (const std::string &n : qualified) {
        const std::string b = bare(n);
        const long same = std::count_if(qualified.begin(), qualified.end(),
                                        [&](const std::string &m) { return bare(m) == b; });
        out.push_back(same == 1 ? b : n);
    }
    return out;
}

json fields_of(Dbptr table) {
    json fields = json::array();
    const std::vector<std::string> names = field_names(table);
    const std::vector<std::string> shown = api_names(names);
    for (size_t i = 0; i < names.size(); i++) {
        Dbptr f = dblookup(table, nullptr, nullptr, const_cast<char *>(names[i].c_str()), nullptr);
        long type = 0;
        dbquery(f, dbFIELD_TYPE, &type);
        fields.push_back({{"name", shown[i]}, {"type", type_name(type)}});
    }
    return fields;
}

// The records [first, first + n) of table or view db as objects
// {"record": r, "values": {...}} (and for a view "tables": the record of
// each constituent), or false with the reason registered.
bool records_of(Dbptr db, const std::vector<long> &records, json *out) {
    std::vector<Column> columns;
    size_t widest = 0;
    if (!make_columns(db, {}, &columns, &widest)) {
        free_columns(columns);
        return false;
    }
    std::vector<std::string> names;
    for (const Column &c : columns) names.push_back(c.name);
    const std::vector<std::string> keys = json_keys(api_names(names));
    long is_view = 0;
    dbquery(db, dbTABLE_IS_VIEW, &is_view);
    std::vector<std::string> constituents;
    if (is_view) {
        Tbl *t = nullptr;
        dbquery(db, dbVIEW_TABLES, &t);
        constituents = list_of(t);
    }
    Settings settings;
    std::vector<char> buf(widest + 1);
    std::vector<Cell> cells(columns.size());
    *out = json::array();
    bool ok = true;
    for (long r : records) {
        Dbptr record = db;
        record.record = r;
        for (size_t c = 0; c < columns.size() && ok; c++) {
            ok = cell_of(columns[c], record, settings, buf, &cells[c]);
            if (!ok) elog_log(0, "%s could not be read on record %ld\n", columns[c].name.c_str(), r);
        }
        if (!ok) break;
        json one = {{"record", r}, {"values", json::parse(json_object(keys, cells))}};
        if (is_view) {
            json tables = json::object();
            Dbptr row = record;
            Dbptr *base = dbref(&row);
            const int n = dbsize(record);
            for (int i = 0; i < n && i < static_cast<int>(constituents.size()); i++)
                tables[constituents[i]] = base[i].record;
            one["tables"] = tables;
        }
        out->push_back(one);
    }
    free_columns(columns);
    return ok;
}

// Splits a list of names or keys at blanks and commas, as lgdb show's
// repeatable options are.
std::vector<std::string> words(const std::string *text) {
    if (!text) return {};
    return words_of({*text});
}

// The sort keys of a request.  Each of several sort= is one key as it
// stands ("distance(lat, lon, 0, 0)"); a single one made only of names
// (letters, digits, _ . :) is a list of them split at blanks and commas
// ("sta time", "sta,time"), as lgdb show --sort takes it, and any other
// single one is one expression ("mb * 2").
std::vector<std::string> sort_keys(const Query &q) {
    std::vector<std::string> given = q.all("sort");
    if (given.size() != 1) return given;
    return keys_of(given);
}

// The view a rows or view request asks for: table joined with the tables
// of join, kept where where holds, sorted on sort (reverse when asked).
// 0 with *db the view (or the table), or a reply to send.
bool selection(Dbptr db, Query &q, Views &views, Dbptr *out, Reply *failed) {
    const std::string *table = q.get("table");
    if (!table) {
        *failed = error(400, "table is wanted");
        return false;
    }
    Dbptr t;
    if (!base_table(db, *table, &t)) {
        *failed = error(404, "no table " + table->substr(0, 64) + did_you_mean(*table, schema_tables(db)));
        return false;
    }
    long reverse = 0;
    if (!q.number("reverse", 0, 1, 0, &reverse)) {
        *failed = error(400, q.problem());
        return false;
    }
    for (const std::string &name : words(q.get("join"))) {
        Dbptr other;
        if (!base_table(db, name, &other)) {
            *failed = error(400, "no table " + name.substr(0, 64) + " to join" + did_you_mean(name, schema_tables(db)));
            return false;
        }
        Dbptr joined = views.keep(dbjoin(t, other, nullptr, nullptr, 0, nullptr, nullptr));
        if (joined.table < 0) {
            *failed = library_error(400, "no join with " + name);
            return false;
        }
        t = joined;
    }
    if (const std::string *where = q.get("where"); where && where->find_first_not_of(" \t") != std::string::npos) {
        Dbptr kept = views.keep(dbsubset(t, const_cast<char *>(where->c_str()), nullptr));
        if (kept.table < 0) {
            *failed = library_error(400, "the expression failed");
            return false;
        }
        t = kept;
    }
    const std::vector<std::string> keys = sort_keys(q);
    for (const std::string &k : keys) {
        if (k.find_first_not_of(" \t") == std::string::npos) {
            *failed = error(400, "a sort key is empty: each sort= is one key");
            return false;
        }
    }
    if (!keys.empty()) {
        // The index a sort builds stays with the table it sorts until that
        // is freed: a base table would keep one for every key a client
        // ever sent, a view made for the sort takes its index with it.
        long is_view = 0;
        dbquery(t, dbTABLE_IS_VIEW, &is_view);
        if (!is_view) {
            Dbptr all = views.keep(dblist2subset(t, nullptr));
            if (all.table < 0) {
                *failed = library_error(500, "the table could not be viewed");
                return false;
            }
            t = all;
        }
        Tbl *list = newtbl(static_cast<long>(keys.size()));
        for (const std::string &k : keys) pushtbl(list, const_cast<char *>(k.c_str()));
        Dbptr sorted = views.keep(dbsort(t, list, reverse ? dbSORT_REVERSE : 0, nullptr));
        freetbl(list, nullptr);
        if (sorted.table < 0) {
            *failed = library_error(400, "the sort failed");
            return false;
        }
        t = sorted;
    }
    *out = t;
    return true;
}

Reply tables(Dbptr db, const Params &params) {
    Query q(params, {});
    if (!q.problem().empty()) return error(400, q.problem());
    json list = json::array();
    for (const std::string &name : schema_tables(db)) {
        Dbptr t;
        if (!base_table(db, name, &t)) continue;
        long count = 0;
        dbquery(t, dbRECORD_COUNT, &count);
        Tbl *primary = nullptr;
        dbquery(t, dbPRIMARY_KEY, &primary);
        char *description = nullptr;
        dbquery(t, dbTABLE_DESCRIPTION, &description);
        list.push_back({{"name", name},
                        {"count", count},
                        {"fields", fields_of(t)},
                        {"primary_key", list_of(primary)},
                        {"description", description ? description : ""}});
    }
    registered_messages();
    char *name = nullptr;
    dbquery(db, dbDATABASE_NAME, &name);
    return answer(200, json{{"database", name ? name : ""}, {"tables", list}}.dump());
}

Reply rows(Dbptr db, const Params &params) {
    Query q(params, {"table", "where", "sort", "join", "reverse", "offset", "limit"});
    if (!q.problem().empty()) return error(400, q.problem());
    long offset = 0, limit = 0;
    if (!q.number("offset", 0, 1L << 40, 0, &offset) || !q.number("limit", 1, kMaxPage, 100, &limit))
        return error(400, q.problem());
    Views views;
    Dbptr view;
    Reply failed;
    if (!selection(db, q, views, &view, &failed)) return failed;
    long count = 0;
    dbquery(view, dbRECORD_COUNT, &count);
    std::vector<long> records;
    for (long r = offset; r < count && r < offset + limit; r++) records.push_back(r);
    json page;
    if (!records_of(view, records, &page)) return library_error(500, "records could not be read");
    return answer(200, json{{"table", *q.get("table")},
                           {"count", count},
                           {"offset", offset},
                           {"limit", limit},
                           {"fields", fields_of(view)},
                           {"records", page}}
                          .dump());
}

// The records of other tables sharing a key with record r of table t: the
// tables the schema joins with t directly, then those joined only through
// one of them, reached from the records found there.
Reply related(Dbptr db, const Params &params) {
    Query q(params, {"table", "record"});
    if (!q.problem().empty()) return error(400, q.problem());
    const std::string *name = q.get("table");
    if (!name || !q.get("record")) return error(400, "table and record are wanted");
    Dbptr t;
    if (!base_table(db, *name, &t))
        return error(404, "no table " + name->substr(0, 64) + did_you_mean(*name, schema_tables(db)));
    long count = 0, record = 0;
    dbquery(t, dbRECORD_COUNT, &count);
    if (count == 0) return error(404, "table " + *name + " has no records");
    if (!q.number("record", 0, count - 1, 0, &record)) return error(404, q.problem());
    t.record = record;

    struct Found {
        std::string table, via;
        KeyPatterns keys;
        std::set<long> records;
    };
    std::vector<Found> found;
    std::vector<std::string> others;
    for (const std::string &n : schema_tables(db)) {
        Dbptr o;
        long c = 0;
        if (n == *name || !base_table(db, n, &o)) continue;
        dbquery(o, dbRECORD_COUNT, &c);
        if (c > 0) others.push_back(n);
        if (others.size() >= kMaxRelatedTables) break;
    }
    // The records of table other related to record from, added to out;
    // false when nothing relates the two (related_keys.h says what does).
    auto matches = [&](Dbptr from, const std::string &other, KeyPatterns *keys, std::set<long> *out) {
        Dbptr o = dblookup(db, nullptr, const_cast<char *>(other.c_str()), nullptr, nullptr);
        KeyPatterns these;
        if (!related_keys(from, o, &these)) return false;
        if (keys) *keys = these;
        Tbl *kp = newtbl(0), *tp = newtbl(0), *list = nullptr;
        for (const std::string &k : these.record) pushtbl(kp, const_cast<char *>(k.c_str()));
        for (const std::string &k : these.other) pushtbl(tp, const_cast<char *>(k.c_str()));
        Hook *hook = nullptr;
        const long n = dbmatches(from, o, &kp, &tp, &hook, &list);
        if (hook) free_hook(&hook);
        freetbl(kp, nullptr);
        freetbl(tp, nullptr);
        for (long i = 0; n > 0 && i < maxtbl(list); i++) out->insert(reinterpret_cast<long>(gettbl(list, i)));
        if (list) freetbl(list, nullptr);
        return n != dbINVALID;
    };
    std::vector<std::string> unreached;
    for (const std::string &other : others) {
        Found f{other, "", {}, {}};
        if (matches(t, other, &f.keys, &f.records))
            found.push_back(f);
        else
            unreached.push_back(other);
    }
    registered_messages();
    // One step further: the tables related to none of the record's keys
    // but to the records found, through the first table that reaches them.
    for (const std::string &other : unreached) {
        for (const Found &step : std::vector<Found>(found)) {
            if (step.records.empty()) continue;
            Dbptr s = dblookup(db, nullptr, const_cast<char *>(step.table.c_str()), nullptr, nullptr);
            Found f{other, step.table, {}, {}};
            bool joined = false;
            for (long r : step.records) {
                s.record = r;
                KeyPatterns keys;
                if (!matches(s, other, &keys, &f.records)) continue;
                // The patterns of the first record the step relates: a
                // key field null on another leaves that one's shorter.
                if (!joined) f.keys = keys;
                joined = true;
                if (f.records.size() > static_cast<size_t>(kMaxPage)) break;
            }
            registered_messages();
            if (joined) {
                found.push_back(f);
                break;
            }
        }
    }
    json out = json::array();
    for (const Found &f : found) {
        Dbptr o = dblookup(db, nullptr, const_cast<char *>(f.table.c_str()), nullptr, nullptr);
        std::vector<long> page;
        for (long r : f.records) {
            if (static_cast<long>(page.size()) >= kMaxPage) break;
            page.push_back(r);
        }
        json records;
        if (!records_of(o, page, &records)) return library_error(500, "records could not be read");
        json one = {{"table", f.table},
                    {"keys", f.keys.record},
                    {"table_keys", f.keys.other},
                    {"count", f.records.size()},
                    {"records", records}};
        if (!f.via.empty()) one["via"] = f.via;
        out.push_back(one);
    }
    return answer(200, json{{"table", *name}, {"record", record}, {"related", out}}.dump());
}

Reply saved_view(Dbptr db, const Params &params) {
    Query q(params, {"table", "where", "sort", "join", "reverse"});
    if (!q.problem().empty()) return error(400, q.problem());
    Views views;
    Dbptr view;
    Reply failed;
    if (!selection(db, q, views, &view, &failed)) return failed;
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    if (!f) return error(500, "no memory for the view");
    const long status = dbwrite_view(view, f);
    std::fclose(f);
    std::string body(text, size);
    std::free(text);
    if (status != 0) return library_error(500, "the view could not be written");
    Reply r = answer(200, body);
    r.type = "application/octet-stream";
    r.filename = *q.get("table") + ".view";
    return r;
}

}  // namespace

Reply Api::get(const std::string &path, const Params &params) {
    std::lock_guard<std::mutex> hold(mutex_);
    elog_clear_register(0);
    // The deadline is this thread's: set for the request, cleared after.
    double seconds = seconds_;
    dbset(Dbptr{}, dbDEADLINE, seconds > 0 ? &seconds : nullptr);
    Reply reply = dispatch(path, params);
    dbset(Dbptr{}, dbDEADLINE, nullptr);
    return reply;
}

Reply Api::dispatch(const std::string &path, const Params &params) {
    if (path == "/api/tables") return tables(db_, params);
    if (path == "/api/rows") return rows(db_, params);
    if (path == "/api/related") return related(db_, params);
    if (path == "/api/view") return saved_view(db_, params);
    return error(404, "no such call: " + path.substr(0, 64) + " (the calls are /api/tables, /api/rows, "
                      "/api/related and /api/view)");
}

long Api::view_count() {
    std::lock_guard<std::mutex> hold(mutex_);
    long count = 0;
    dbquery(db_, dbTABLE_COUNT, &count);
    return count;
}

}  // namespace lgdb::serve
