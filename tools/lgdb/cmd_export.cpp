// lgdb export: tables of a database copied into a file of SQLite's own,
// as real tables with the schema's types and NULLs, and an index on each
// table's primary and alternate keys, in one transaction: a failed export
// leaves no half-written tables.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "lgdb.h"
#include "sql_commands.h"
#include "progress.h"
#include "sql_session.h"

namespace lgdb {

namespace {

// Records copied per statement, so that a terminal sees the progress.
constexpr long kChunk = 200000;

// The %w format doubles any double quote inside the name, so a"b becomes "a""b" and stays one
// identifier. The buffer belongs to SQLite, so it is copied and then released with sqlite3_free.
std::string quoted(const std::string &name) {
    char *q = sqlite3_mprintf("\"%w\"", name.c_str());
    std::string out = q;
    sqlite3_free(q);
    return out;
}

// Runs statements that return no rows and prints the reason when one fails, so callers only pass
// the false on.
bool exec(sqlite3 *db, const std::string &sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::fprintf(stderr, "lgdb: %s\n", error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    return false;
}

// Expects the target attached as out and a transaction open. On failure it returns at once and
// leaves what it has already created for cmd_export to roll back.
bool copy_table(const SqlSession &session, const std::string &name) {
    sqlite3 *db = session.handle();
    const auto columns = session.columns(name);
    std::string create = "CREATE TABLE out." + quoted(name) + " (", list;
    for (size_t i = 0; i < columns.size(); i++) {
        create += (i ? ", " : "") + quoted(columns[i].first) + " " + columns[i].second;
        list += (i ? ", " : "") + quoted(columns[i].first);
    }
    if (!exec(db, create + ")")) return false;

    const long count = session.record_count(name);
    Progress progress(name, count);
    // Each run copies a half-open range of rowids, which here count from 0 as records do. With
    // 450000 records the ranges start at 0, 200000 and 400000; the last reaches past the end and
    // simply finds fewer rows.
    const std::string insert = "INSERT INTO out." + quoted(name) + " SELECT " + list + " FROM main." + quoted(name) +
                               " WHERE rowid >= ?1 AND rowid < ?2";
    sqlite3_stmt *s = nullptr;
    // A failed prepare leaves s null, so this return has nothing to finalize.
    if (sqlite3_prepare_v2(db, insert.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "lgdb: %s\n", sqlite3_errmsg(db));
        return false;
    }
    for (long first = 0; first < count; first += kChunk) {
        sqlite3_bind_int64(s, 1, first);
        sqlite3_bind_int64(s, 2, first + kChunk);
        if (sqlite3_step(s) != SQLITE_DONE) {
            std::fprintf(stderr, "lgdb: table %s: %s\n", name.c_str(), sqlite3_errmsg(db));
            // The message is read before this call, and a statement left open would keep out from
            // being detached.
            sqlite3_finalize(s);
            return false;
        }
        // A statement that has been stepped must be reset before new bounds can be bound to it.
        sqlite3_reset(s);
        progress.update(std::min(first + kChunk, count));
    }
    sqlite3_finalize(s);
    progress.clear();

    int indexes = 0;
    const Dbptr table = session.table(name);
    for (const auto &[key, suffix] : {std::pair{dbPRIMARY_KEY, "primary"}, std::pair{dbALTERNATE_KEY, "alternate"}}) {
        const std::vector<std::string> fields = key_fields(table, key);
        // A table without this kind of key gets no index for it.
        if (fields.empty()) continue;
        std::string on;
        for (size_t i = 0; i < fields.size(); i++) on += (i ? ", " : "") + quoted(fields[i]);
        // SQLite takes the schema on the index name and looks for the table there, so the name
        // after ON stands unqualified.
        if (!exec(db, "CREATE INDEX out." + quoted(name + "_" + suffix) + " ON " + quoted(name) + " (" + on + ")"))
            return false;
        indexes++;
    }
    std::printf("%s: %ld records, %d index%s\n", name.c_str(), count, indexes, indexes == 1 ? "" : "es");
    return true;
}

}  // namespace

int cmd_export(const Args &args) {
    const std::string &out = args.positional[1];
    struct stat st;
    // With lstat a symbolic link counts as existing even if its target is gone, and the unlink
    // below removes the link, not the target.
    if (lstat(out.c_str(), &st) == 0) {
        if (!args.has("--force")) {
            std::fprintf(stderr, "lgdb: %s exists: give --force to replace it\n", out.c_str());
            return kBadData;
        }
        if (unlink(out.c_str()) != 0) {
            std::perror(("lgdb: " + out).c_str());
            return kBadData;
        }
        // What SQLite may have left beside a file of that name.
        unlink((out + "-journal").c_str());
        unlink((out + "-wal").c_str());
    }

    SqlSession session;
    if (!session.open(args.positional[0], false)) return kBadData;
    sqlite3 *db = session.handle();
    std::vector<std::string> tables = words_of(args.values("--tables"));
    std::vector<std::string> attached;
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) attached.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    if (tables.empty()) tables = attached;
    // Names are checked before ATTACH, so a misspelt one creates no output file.
    for (const std::string &t : tables)
        if (std::find(attached.begin(), attached.end(), t) == attached.end()) {
            std::fprintf(stderr, "lgdb: no table %s with records in database %s%s\n", t.c_str(),
                         args.positional[0].c_str(), did_you_mean(t, attached).c_str());
            return kBadData;
        }

    // %Q writes the path as an SQL string literal, quotes included and inner ones doubled.
    char *attach = sqlite3_mprintf("ATTACH %Q AS out", out.c_str());
    const bool attached_out = exec(db, attach);
    sqlite3_free(attach);
    if (!attached_out) return kBadData;
    bool ok = exec(db, "BEGIN");
    for (size_t i = 0; ok && i < tables.size(); i++) ok = copy_table(session, tables[i]);
    ok = ok && exec(db, "COMMIT");
    if (!ok) {
        // The rollback comes first because a database can't be detached inside a transaction.
        // Errors here go unreported, as the first failure has already been printed.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "DETACH out", nullptr, nullptr, nullptr);
        unlink(out.c_str());
        return kBadData;
    }
    exec(db, "DETACH out");
    return kOk;
}

}  // namespace lgdb
