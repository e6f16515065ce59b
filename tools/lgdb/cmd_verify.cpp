// lgdb verify DB [TABLE...] [--max N]: checks what the library can know of
// a database's files and prints one line per finding (table, record,
// field), then a summary; exit status 1 when anything was found.  An id
// that is by itself a key of the table defining it is checked for repeats,
// and so are the primary and alternate keys of every table found whole; a
// change over several tables begun and not finished is a finding too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"
#include "progress.h"
#include "verify.h"

namespace lgdb {

namespace verify {

void Report::add(const std::string &table, long record, const std::string &field, const std::string &what) {
    if (count_++ >= max_) return;
    std::string line = table;
    if (record >= 0) line += " record " + std::to_string(record);
    if (!field.empty()) line += " field " + field;
    line += ": " + what + "\n";
    std::fputs(line.c_str(), stdout);
}

}  // namespace verify

namespace {

using verify::IdValues;
using verify::Report;
using verify::TableLayout;

// The last value handed out per id name, from the lastid table.  A name
// with two records counts its largest (ids up to it may have been handed
// out); each record of a name met before is kept with the first one's.
struct LastIds {
    std::map<std::string, long> value;
    std::map<std::string, long> first;                             // name -> its first record
    std::vector<std::pair<long, std::string>> repeated;            // record, name
};

LastIds last_ids(Dbptr db) {
    LastIds out;
    Dbptr lastid = dblookup(db, nullptr, const_cast<char *>("lastid"), nullptr, nullptr);
    if (lastid.table < 0) return out;
    long count = 0;
    dbquery(lastid, dbRECORD_COUNT, &count);
    for (lastid.record = 0; lastid.record < count; lastid.record++) {
        char name[64] = "";
        long value = 0;
        if (dbgetv(lastid, nullptr, "keyname", name, "keyvalue", &value, nullptr) != 0) continue;
        const auto [at, fresh] = out.value.emplace(name, value);
        if (!fresh && value > at->second) at->second = value;
        if (!out.first.emplace(name, lastid.record).second) out.repeated.emplace_back(lastid.record, name);
    }
    elog_clear_register(0);  // a damaged lastid record is a finding of its own table
    return out;
}

// Whether key (dbPRIMARY_KEY or dbALTERNATE_KEY) of table is field alone.
bool is_whole_key(Dbptr table, int key, const char *field) {
    Tbl *fields = nullptr;
    if (dbquery(table, key, &fields) != 0 || !fields || maxtbl(fields) != 1) return false;
    return std::strcmp(static_cast<char *>(gettbl(fields, 0)), field) == 0;
}

// The raw text of field name of record rec, blanks trimmed; "" when it
// cannot be read.
std::string field_text(Dbptr rec, const std::string &name) {
    Dbptr f = dblookup(rec, nullptr, nullptr, const_cast<char *>(name.c_str()), nullptr);
    if (f.field < 0) return "";
    f.record = rec.record;
    long size = 0;
    dbquery(f, dbFIELD_SIZE, &size);
    std::vector<char> buf(static_cast<size_t>(size > 0 ? size : 0) + 64);
    if (dbget(f, buf.data()) < 0) return "";
    std::string text(buf.data());
    const size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

// The field names of a key pattern, a range "A::B" giving both.
std::vector<std::string> key_fields(Tbl *keys) {
    std::vector<std::string> out;
    for (long i = 0; i < maxtbl(keys); i++) {
        std::string k = static_cast<char *>(gettbl(keys, i));
        const size_t sep = k.find("::");
        out.push_back(k.substr(0, sep));
        if (sep != std::string::npos) out.push_back(k.substr(sep + 2));
    }
    return out;
}

// A key (dbPRIMARY_KEY or dbALTERNATE_KEY) held by two records of table,
// as checked insertion would see it: keys that match, ranges that
// overlap.  Records whose key fields are all null hold no key.
void check_key(Dbptr table, int which, const char *label, const std::string &name, long count, Report *report) {
    Tbl *keys = nullptr;
    if (dbquery(table, which, &keys) != 0 || !keys || maxtbl(keys) == 0) return;
    std::string pattern;
    for (long i = 0; i < maxtbl(keys); i++) pattern += (i ? " " : "") + std::string(static_cast<char *>(gettbl(keys, i)));
    const std::vector<std::string> fields = key_fields(keys);
    Dbptr null = table;
    null.record = dbNULL;
    std::vector<std::string> nulls;
    for (const std::string &f : fields) nulls.push_back(field_text(null, f));
    Tbl *pat = newtbl(0);
    for (long i = 0; i < maxtbl(keys); i++) pushtbl(pat, gettbl(keys, i));
    Hook *hook = nullptr;
    Progress progress(name + ": " + label, count);
    for (long r = 0; r < count; r++) {
        progress.update(r);
        Dbptr rec = table;
        rec.record = r;
        bool all_null = true;
        for (size_t i = 0; i < fields.size() && all_null; i++) all_null = field_text(rec, fields[i]) == nulls[i];
        if (all_null) continue;
        Tbl *found = nullptr;
        if (dbmatches(rec, table, &pat, &pat, &hook, &found) > 1) {
            long first = r;
            for (long i = 0; i < maxtbl(found); i++) {
                const long m = reinterpret_cast<long>(gettbl(found, i));
                if (m < first) first = m;
            }
            if (first < r)
                report->add(name, r, "", std::string(label) + " (" + pattern + ") matches that of record " +
                                             std::to_string(first));
        }
        if (found) freetbl(found, nullptr);
    }
    free_hook(&hook);
    freetbl(pat, nullptr);
    elog_clear_register(0);
}

}  // namespace

int cmd_verify(const Args &args) {
    long max = 1000;
    if (args.value("--max") && !whole_number(args.value("--max"), &max))
        return usage_error(*args.command, std::string("--max wants a whole number of findings, not '") +
                                              args.value("--max") + "'");
    std::string database_name = args.positional[0], table;
    std::set<std::string> named(args.positional.begin() + 1, args.positional.end());
    const int given = database_of_table(&database_name, &table);
    if (given < 0) return kBadData;
    if (given > 0) named.insert(table);
    const char *database = database_name.c_str();
    Dbptr db;
    if (open_database(database, &db) != 0) return kBadData;

    std::vector<TableLayout> tables;
    std::map<std::string, std::string> definer;  // id name -> the table that defines it
    std::set<std::string> keyed_ids;             // ids that are by themselves a key of their table
    long slots = 0;
    dbquery(db, dbTABLE_COUNT, &slots);
    for (long t = 0; t < slots; t++) {
        Dbptr table = db;
        table.table = t;
        TableLayout layout;
        if (!verify::layout_of(table, &layout)) continue;
        char *id = nullptr;
        if (dbquery(table, dbUNIQUE_ID_NAME, &id) == 0 && id && *id) {
            definer[id] = layout.name;
            if (is_whole_key(table, dbPRIMARY_KEY, id) || is_whole_key(table, dbALTERNATE_KEY, id))
                keyed_ids.insert(id);
        }
        tables.push_back(layout);
    }
    for (const std::string &name : named) {
        bool known = false;
        for (const TableLayout &t : tables) known = known || t.name == name;
        if (!known) {
            elog_log(0, "no table %s in database %s%s\n", name.c_str(), database,
                     did_you_mean(name, table_names(db)).c_str());
            dbclose(db);
            return 1;
        }
    }
    std::vector<std::string> id_names;
    for (const auto &[id, table] : definer) id_names.push_back(id);

    Report report(max);
    std::map<std::string, IdValues> ids;
    long records = 0, checked = 0;
    for (const TableLayout &t : tables) {
        const bool chosen = named.empty() || named.count(t.name);
        const long before = report.count();
        const long n = verify::check_table(t, id_names, chosen ? &report : nullptr, &ids[t.name]);
        if (chosen && n >= 0) {
            records += n;
            checked++;
            // Keys are compared only in a table found whole: the library
            // refuses to read the records of a damaged one.
            if (report.count() == before) {
                char *id = nullptr;
                dbquery(t.db, dbUNIQUE_ID_NAME, &id);
                const bool id_key = id && *id && keyed_ids.count(id);
                if (!(id_key && is_whole_key(t.db, dbPRIMARY_KEY, id)))
                    check_key(t.db, dbPRIMARY_KEY, "primary key", t.name, n, &report);
                if (!(id_key && is_whole_key(t.db, dbALTERNATE_KEY, id)))
                    check_key(t.db, dbALTERNATE_KEY, "alternate key", t.name, n, &report);
            }
        }
    }

    // An id that is a key of its defining table by itself, held twice: two
    // records answer to it.  (An id that is only part of a key, like the
    // commid of remark's lines, repeats by design.)
    for (const auto &[id, table] : definer) {
        if (!keyed_ids.count(id) || (!named.empty() && !named.count(table))) continue;
        std::map<long, long> first;
        for (const auto &[n, v] : ids[table][id]) {
            const auto seen = first.emplace(v, n);
            if (!seen.second)
                report.add(table, n, id,
                           "id " + std::to_string(v) + " is defined again (first by record " +
                               std::to_string(seen.first->second) + ")");
        }
    }
    // Ids that point nowhere: a value of an id field, not null, that the
    // table defining the id does not hold.
    for (const TableLayout &t : tables) {
        if (!named.empty() && !named.count(t.name)) continue;
        for (const auto &[field, values] : ids[t.name]) {
            const auto d = definer.find(field);
            if (d == definer.end() || d->second == t.name) continue;
            std::set<long> defined;
            for (const auto &[n, v] : ids[d->second][field]) defined.insert(v);
            for (const auto &[n, v] : values) {
                if (!defined.count(v))
                    report.add(t.name, n, field, "id " + std::to_string(v) + " is not defined in table " + d->second);
            }
        }
    }
    // An id name counted in two lastid records: each draw raises one of
    // them, so values repeat.  Said here when the table's own primary key
    // is not the name alone (then its key check has said it).
    const LastIds lastids = last_ids(db);
    Dbptr lastid = dblookup(db, nullptr, const_cast<char *>("lastid"), nullptr, nullptr);
    if (lastid.table >= 0 && (named.empty() || named.count("lastid")) &&
        !is_whole_key(lastid, dbPRIMARY_KEY, "keyname")) {
        for (const auto &[record, name] : lastids.repeated)
            report.add("lastid", record, "keyname",
                       "id name " + name + " has a record already (record " +
                           std::to_string(lastids.first.at(name)) + "): its counter is kept twice");
    }
    // Ids past the last one handed out, when the lastid table hands them.
    char *server = nullptr;
    dbquery(db, dbIDSERVER, &server);
    if (!server || !*server) {
        for (const auto &[id, value] : lastids.value) {
            const auto d = definer.find(id);
            if (d == definer.end() || (!named.empty() && !named.count(d->second))) continue;
            for (const auto &[n, v] : ids[d->second][id]) {
                if (v > value)
                    report.add(d->second, n, id,
                               "id " + std::to_string(v) + " is above the last one handed out, " +
                                   std::to_string(value) + " in table lastid");
            }
        }
    }

    // A change over several tables left unfinished: until the next writer
    // settles it, the tables read are those before it.
    Tbl *changes = dbunfinished_changes(db);
    for (long i = 0; i < maxtbl(changes); i++) report.add(database, -1, "", static_cast<char *>(gettbl(changes, i)));
    freetbl(changes, free);

    std::printf("%ld finding%s in %ld table%s of %ld records", report.count(), report.count() == 1 ? "" : "s",
                checked, checked == 1 ? "" : "s", records);
    if (report.shown() < report.count()) std::printf(" (the first %ld shown)", report.shown());
    std::printf("\n");
    dbclose(db);
    return report.count() ? 1 : 0;
}

}  // namespace lgdb
