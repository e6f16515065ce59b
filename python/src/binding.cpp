// What the files of the compiled module share: messages, pointers, fields.
#include "binding.h"

#include <cstdlib>
#include <deque>
#include <mutex>
#include <map>
#include <set>

namespace lgpy {

// The text is copied into a std::string before the library's buffer is freed, and the register is
// cleared even when it gave nothing. Trailing newlines and spaces are cut first, so a register
// holding only "\n" also yields the fallback.
std::string take_messages(const std::string &fallback) {
    char *text = elog_string(0);
    std::string message = text ? text : "";
    std::free(text);
    elog_clear_register(0);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return message.empty() ? fallback : message;
}

void fail(const std::string &fallback) { throw LibraryError(take_messages(fallback)); }

namespace {

// `lock` guards `texts`: take it before any access, since reports may arrive from any thread.
struct Reports {
    std::mutex lock;
    std::deque<std::string> texts;
};

Reports &reports() {
    static Reports *kept = new Reports;  // outlives the interpreter's teardown
    return *kept;
}

}  // namespace

// Touches no Python object, so it can run without the GIL. `message` must not be null. At most
// 1000 texts are kept: the 1001st pushes out the oldest.
void keep_report(const char *message, void *) {
    Reports &r = reports();
    std::lock_guard<std::mutex> g(r.lock);
    r.texts.emplace_back(message);
    while (r.texts.size() > 1000) r.texts.pop_front();
}

// Copying and clearing happen under one lock, so a report that arrives meanwhile is neither lost
// nor returned twice.
std::vector<std::string> take_reports() {
    Reports &r = reports();
    std::lock_guard<std::mutex> g(r.lock);
    std::vector<std::string> out(r.texts.begin(), r.texts.end());
    r.texts.clear();
    return out;
}

void report_registered() {
    // Without this test an empty text would be queued after each clean call.
    if (elog_count() == 0) return;
    keep_report(take_messages("").c_str(), nullptr);
}

std::string trimmed(const std::string &s) {
    const auto first = s.find_first_not_of(' ');
    // A text of blanks only has no last non-blank either, so it must leave before the length is
    // computed. For "  ab " the first is 2 and the last 3, giving length 2.
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

Dbptr relation_ptr(long database, long table) {
    Dbptr db{database, table, dbALL, dbALL};
    // The field count itself is thrown away; the query only probes that the number names a
    // relation. A negative table number is refused before the query.
    if (table < 0 || dbquery(db, dbFIELD_COUNT, nullptr) < 0) fail("no such table or view");
    return db;
}

std::string relation_name(Dbptr relation) {
    char *name = nullptr;
    if (dbquery(relation, dbTABLE_NAME, &name) != 0 || !name) fail("cannot name the table");
    return name;
}

namespace {

bool has_bundle(Dbptr relation) {
    Dbptr bundle = dblookup(relation, nullptr, nullptr, const_cast<char *>("bundle"), nullptr);
    // A failed lookup may register a message; it is dropped here so that a later failure doesn't
    // report it as its own.
    take_messages("");
    return bundle.field >= 0 && dbquery(bundle, dbFIELD_TYPE, nullptr) == dbDBPTR;
}

}  // namespace

// Throws a Python KeyError for an unknown name and LibraryError for a field that can't be read.
// The bundle is tried first, since its count is no field the library knows.
FieldInfo field_info(Dbptr relation, const std::string &name) {
    FieldInfo f;
    f.name = name;
    if (name == "count" && has_bundle(relation)) {
        Dbptr own = dblookup(relation, nullptr, nullptr, const_cast<char *>("count"), nullptr);
        take_messages("");
        // A field really called count wins over the bundle's number of records.
        if (own.field < 0) {
            // The pointer stays on the bundle although the name is count; bundle_records starts
            // from it. No null text is read, as a count is never null.
            f.ptr = dblookup(relation, nullptr, nullptr, const_cast<char *>("bundle"), nullptr);
            f.type = dbINTEGER;
            f.size = 8;
            f.bundle_count = true;
            return f;
        }
    }
    f.ptr = dblookup(relation, nullptr, nullptr, const_cast<char *>(name.c_str()), nullptr);
    if (f.ptr.field < 0) {
        take_messages("");
        throw py::key_error("no field '" + name + "' in " + relation_name(relation));
    }
    f.type = dbquery(f.ptr, dbFIELD_TYPE, nullptr);
    f.size = dbquery(f.ptr, dbFIELD_SIZE, nullptr);
    if (f.type < 0 || f.size < 0) fail("cannot query field " + name);
    // A bundle asked for by its own name is refused here too.
    if (f.type == dbDBPTR || (f.type >= dbBFLOAT && f.type <= dbBINT))
        throw LibraryError("field " + name + " is of a binary type, which is not read here");
    // Work on a copy: f.ptr must not be left pointing at the null record.
    Dbptr null = f.ptr;
    null.record = dbNULL;
    // One byte more than the field's width, for the terminator.
    std::string buf(static_cast<size_t>(f.size) + 1, '\0');
    // A relation without a null record has no nulls to tell apart.
    if (dbget(null, buf.data()) == 0)
        f.null_text = trimmed(std::string(buf.c_str()));
    else
        take_messages("");
    return f;
}

// Reads by the library's name for the field, since f.name is "count" here. The end of the range is
// exclusive: 10 to 14 is 4 records. On failure *n is untouched.
bool bundle_records(const FieldInfo &f, long record, long *n) {
    Dbptr p = f.ptr;
    p.record = record;
    Dbptr bundle{};
    if (dbgetv(p, nullptr, const_cast<char *>("bundle"), &bundle, nullptr) != 0) return false;
    long start = 0, end = 0;
    dbget_range(bundle, &start, &end);
    *n = end - start;
    return true;
}

std::vector<FieldInfo> field_infos(Dbptr relation, const std::vector<std::string> &names) {
    std::vector<FieldInfo> fields;
    // Order and duplicates are kept, so result k belongs to names[k]; the first bad name throws
    // and ends the whole call.
    for (const auto &n : names) fields.push_back(field_info(relation, n));
    return fields;
}

namespace {

// A null list gives no texts. The strings are copied and the list is left unfreed.
std::vector<std::string> texts_of(Tbl *list) {
    std::vector<std::string> out;
    for (long i = 0; list && i < maxtbl(list); i++) out.emplace_back(static_cast<char *>(gettbl(list, i)));
    return out;
}

// The fields of base table `table` of the view's database.
std::vector<std::string> base_fields(Dbptr view, const std::string &table) {
    Dbptr t = dblookup(view, nullptr, const_cast<char *>(table.c_str()), nullptr, nullptr);
    Tbl *list = nullptr;
    if (t.table < 0 || dbquery(t, dbTABLE_FIELDS, &list) != 0) fail("cannot list the fields of " + table);
    return texts_of(list);
}

// Field names that the view's tables are joined on, as the library infers
// a join: each table after the first with the nearest table before it that
// shares keys with it, the key pairs whose two sides have one plain name.
std::set<std::string> shared_join_keys(Dbptr view, const std::vector<std::string> &tables) {
    std::set<std::string> keys;
    for (size_t k = 1; k < tables.size(); k++) {
        Dbptr b = dblookup(view, nullptr, const_cast<char *>(tables[k].c_str()), nullptr, nullptr);
        // Runs from k - 1 down to 0, testing before the decrement so the unsigned index is safe: k
        // = 2 tries 1, then 0.
        for (size_t j = k; j-- > 0;) {
            Dbptr a = dblookup(view, nullptr, const_cast<char *>(tables[j].c_str()), nullptr, nullptr);
            Tbl *ka = nullptr, *kb = nullptr;
            if (a.table < 0 || b.table < 0 || dbfind_join_keys(a, b, &ka, &kb) != 0) {
                // No join with this table is no error: drop the message and try the one before.
                take_messages("");
                continue;
            }
            for (long i = 0; i < maxtbl(ka) && i < maxtbl(kb); i++) {
                const std::string left = static_cast<char *>(gettbl(ka, i));
                if (left == static_cast<char *>(gettbl(kb, i)) && left.find(':') == std::string::npos)
                    keys.insert(left);
            }
            freetbl(ka, nullptr);
            freetbl(kb, nullptr);
            // Only the nearest table that joins counts; going on would add keys from further ones.
            break;
        }
    }
    return keys;
}

}  // namespace

std::vector<std::string> field_names(Dbptr relation) {
    Tbl *list = nullptr;
    if (dbquery(relation, dbTABLE_FIELDS, &list) != 0) fail("cannot list the fields");
    // Stays 0 if the query fails, and the relation is then read as a plain table.
    long is_view = 0;
    dbquery(relation, dbTABLE_IS_VIEW, &is_view);
    Tbl *tables = nullptr;
    if (!is_view || dbquery(relation, dbVIEW_TABLES, &tables) != 0 || !tables) {
        std::vector<std::string> names = texts_of(list);
        for (auto &n : names)
            if (n == "bundle" && has_bundle(relation)) n = "count";
        return names;
    }

    // A view's list holds every table's fields in turn, a shared name once
    // per table that holds it.
    const std::vector<std::string> names = texts_of(tables);
    // All holders must be counted before any name is chosen. With A(sta, time, lddate) and B(sta,
    // lddate) joined on sta, the result is sta, time, A.lddate, B.lddate.
    std::map<std::string, int> holders;
    std::vector<std::pair<std::string, std::string>> owned;  // (table, field)
    for (const auto &table : names)
        for (const auto &field : base_fields(relation, table)) {
            holders[field]++;
            owned.emplace_back(table, field);
        }
    const std::set<std::string> keys = shared_join_keys(relation, names);
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto &[table, field] : owned) {
        if (holders[field] == 1 || keys.count(field)) {
            // A join key turns up once per table holding it; only its first place is kept.
            if (seen.insert(field).second) out.push_back(field);
        } else {
            out.push_back(table + "." + field);
        }
    }
    return out;
}

TextList::TextList(const std::vector<std::string> &texts) : items(texts) {
    tbl = newtbl(static_cast<long>(items.size()) + 1);
    // The list points into the strings of `items`, so they must not be changed or moved while
    // `tbl` is in use.
    for (auto &item : items) pushtbl(tbl, item.data());
}

// No free function is passed, because the texts belong to `items`, which is destroyed after this
// body.
TextList::~TextList() { freetbl(tbl, nullptr); }

}  // namespace lgpy
