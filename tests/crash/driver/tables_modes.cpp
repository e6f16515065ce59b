// The driver's modes around a change: making the trial's databases with
// the generator, reading every table as a fresh process sees it, and the
// next writer, which takes each table's lock.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "crash_ops.h"
#include "driver.h"
#include "generate.h"

namespace crash {

bool describe_table(Dbptr t, Table *table) {
    char *path = nullptr;
    Tbl *fields = nullptr;
    if (dbquery(t, dbTABLE_FILENAME, &path) < 0 || dbquery(t, dbRECORD_SIZE, &table->size) < 0 ||
        dbquery(t, dbTABLE_FIELDS, &fields) < 0 || !fields || table->size <= 0)
        return failed("describing a table");
    table->path = path ? path : "";
    // The fields lie in order, each followed by one separator byte.
    long at = 0;
    // Fields of widths 6 and 17 get the places 0 and 7, and `at` ends at 25: the separator after
    // the last field is counted too.
    for (long i = 0; i < maxtbl(fields); i++) {
        const char *name = static_cast<const char *>(gettbl(fields, i));
        Dbptr f = dblookup(t, nullptr, nullptr, const_cast<char *>(name), nullptr);
        long width = 0;
        if (dbquery(f, dbFIELD_SIZE, &width) < 0) return failed("dbquery dbFIELD_SIZE");
        table->fields[name] = Place{at, width};
        at += width + 1;
    }
    // The places rest on the fields filling the record in this order, so a sum that differs from
    // the record size is refused before anyone cuts records by them.
    if (at != table->size) {
        std::fprintf(stderr, "crash driver: the fields of %s take %ld bytes, its records %ld\n", table->path.c_str(),
                     at, table->size);
        return false;
    }
    // One byte more than the record, which the substr below leaves out again.
    std::string record(static_cast<size_t>(table->size) + 1, '\0');
    Dbptr null = t;
    // Set on a copy, so that t still points at what the caller passed.
    null.record = dbNULL;
    if (dbget(null, record.data()) != 0) return failed("dbget of the null record");
    table->null = record.substr(0, static_cast<size_t>(table->size));
    return true;
}

int make_trial(const Words &words) {
    if (words.size() != 3) return 2;
    const std::string &dir = words[0], path = dir + "/demo";
    lggen::Options options;
    options.origins = std::strtol(words[1].c_str(), nullptr, 10);
    if (lggen::generate(path.c_str(), options) != 0) return failure("lggen::generate");
    // The descriptor has the same path that was given to the generator, so it is written after
    // generate, replacing whatever stands there. That is how the locking mode of the third word
    // takes effect.
    std::ofstream out(path, std::ios::trunc);
    out << descriptor(words[2]);
    return out ? 0 : 1;
}

int snapshot(const Words &words) {
    if (words.size() != 1) return 2;
    const std::string &dir = words[0];
    Tables tables;
    for (const std::string &name : databases()) {
        // Which databases are there depends on the change: dst is made for copy and merge, new for
        // unjoin. An absent one is no error.
        if (!exists(dir + "/" + name)) continue;
        Dbptr db = dbinvalid();
        if (!open_database(dir + "/" + name, "r", &db)) return 1;
        Tbl *names = nullptr;
        if (dbquery(db, dbSCHEMA_TABLES, &names) < 0 || !names) return failure("dbquery dbSCHEMA_TABLES");
        for (long i = 0; i < maxtbl(names); i++) {
            const char *table_name = static_cast<const char *>(gettbl(names, i));
            Dbptr t = dblookup(db, nullptr, const_cast<char *>(table_name), nullptr, nullptr);
            long view = 0;
            dbquery(t, dbTABLE_IS_VIEW, &view);
            char *path = nullptr;
            // Views have no records of their own to compare, and a table without a file is left
            // out of the snapshot altogether, not shown as empty.
            if (t.table < 0 || view || dbquery(t, dbTABLE_FILENAME, &path) < 0 || !path || !exists(path)) continue;
            Table table;
            // Gives the layout and the null record only; the records are added below.
            if (!describe_table(t, &table)) return 1;
            std::string record(static_cast<size_t>(table.size) + 1, '\0');
            const long n = count_of(t);
            // The count is taken once before the loop, so records added while it runs are not
            // read.
            for (t.record = 0; t.record < n; t.record++) {
                if (dbget(t, record.data()) != 0) return failure("dbget");
                // Cut to exactly the record size by length, so that zero bytes inside a damaged
                // record are kept and show up in the snapshot.
                table.records.push_back(record.substr(0, static_cast<size_t>(table.size)));
            }
            // Keyed as open_table takes its names, for example "demo.origin".
            tables[name + "." + table_name] = std::move(table);
        }
        dbclose(db);
    }
    // Nothing is printed until every database has been read, so a failure on the way leaves
    // standard output empty, not a partial snapshot.
    const std::string text = snapshot_text(tables);
    // The flush is part of the test, since fwrite may only have filled the buffer and an error of
    // the output would show first here.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}

int recover(const Words &words) {
    // The directory and at least one table are needed.
    if (words.size() < 2) return 2;
    const std::string &dir = words[0];
    for (size_t i = 1; i < words.size(); i++) {
        // Each table is opened through a database pointer of its own, and the first failure ends
        // the run, leaving the later tables untried.
        Dbptr t = open_table(dir, words[i], "r+");
        if (t.table < 0) return 1;
        char *path = nullptr;
        if (dbquery(t, dbTABLE_FILENAME, &path) < 0 || !path) return failure("dbquery dbTABLE_FILENAME");
        // Cutting to more records than it holds: the table lock taken, and
        // nothing changed.
        if (exists(path) && dbtruncate(t, LONG_MAX) != 0) return failure("dbtruncate");
    }
    return 0;
}

}  // namespace crash
