// dbread_view: a saved view read back into a new view of this process.  The
// header is checked line by line, the constituents must be tables kept in
// files and not written since the view was, and every row must point at a
// record (or the null record) and a field those tables have: a file from
// elsewhere is refused whole, never read through.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "p_host.h"
#include "views/p_saved_views.h"
#include "views/p_views.h"

namespace {

using lg_views::kViewLineBytes;

enum class Line { kRead, kNone, kTooLong, kUnterminated };

// One header line, newline included, into buf; a line that does not fit
// or that the input ends inside is refused rather than taken in pieces.
Line read_line(FILE *file, char (&buf)[kViewLineBytes]) {
    // The messages about a line carry the system error of its read only.
    errno = 0;
    if (!std::fgets(buf, sizeof buf, file)) return Line::kNone;
    const size_t n = std::strlen(buf);
    if (n > 0 && buf[n - 1] == '\n') return Line::kRead;
    return n == sizeof buf - 1 ? Line::kTooLong : Line::kUnterminated;
}

// Registers why a header line that was not read whole is refused; true
// when the line was read whole.
bool whole_line(Line got, int number) {
    if (got == Line::kTooLong) {
        elog_log(0, "Line %d of the input view is longer than %d characters\n", number,
                 static_cast<int>(kViewLineBytes - 2));
        return false;
    }
    if (got == Line::kUnterminated) {
        elog_log(0, "Line %d of the input view ends without a newline\n", number);
        return false;
    }
    return true;
}

bool newer(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// One constituent as this process knows it.
struct Constituent {
    std::string name;
    long id = 0;
    long count = 0;
    long fields = 0;
};

// The constituent of the header line's table in database: a table of its
// schema kept in a file; false with the reason registered.
bool find_constituent(Database *database, const char *name, const struct stat *view_stat, bool from_stdin,
                      Constituent *out) {
    auto *relation = database->schema ? static_cast<Relation *>(getarr(database->schema->rels_root, name)) : nullptr;
    // Rows point into files: a view or a table held in memory has no
    // records another process could have meant.
    if (!relation || relation->view || relation->transient) {
        elog_log(0, "Table %s of the input view is not a table of database %s\n", name, database->name);
        return false;
    }
    Dbptr table{database->id, relation->id, dbALL, dbALL};
    lg_resolve::Resolved at;
    if (lg_resolve::resolve(table, at) != dbTABLE_LEVEL || !at.table) return false;
    struct stat st;
    if (view_stat && !from_stdin && at.table->path && restat(at.table->path, &st) == 0 &&
        newer(st.st_mtim, view_stat->st_mtim)) {
        elog_log(0, "Table %s (%s) has changed since the view was created.\n", name, at.table->path);
        return false;
    }
    out->name = name;
    out->id = relation->id;
    out->fields = relation->fields_count;
    if (dbquery(table, dbRECORD_COUNT, &out->count) < 0) return false;
    return true;
}

// The database the "#Database" line names: the one looked in when there is
// one (it must be that one), else opened for update.
Database *view_database(const char *path, Database *expected) {
    if (expected) {
        char absolute[LG_PATH_MAX];
        if (!abspath(path, absolute) || !expected->path || std::strcmp(absolute, expected->path) != 0) {
            elog_log(0, "The saved view is of database %s, not of %s\n", path, okstr(expected->path));
            return nullptr;
        }
        return expected;
    }
    Dbptr db;
    if (dbopen(const_cast<char *>(path), const_cast<char *>("r+"), &db) != 0) {
        elog_log(0, "Can't open database %s", path);
        return nullptr;
    }
    return lg_resolve::database_at(db.database);
}

size_t memory_limit = 0;

// A pipe's rows are taken in this much room at first: the header alone
// (many constituents over a large table) must not reserve memory that the
// input never fills.
constexpr size_t kFirstPipeRoom = 1 << 20;

// The rows: whole rows of row_bytes until the input ends.  The room starts
// at what the largest table suggests, never more than the rest of a file
// can fill (or than kFirstPipeRoom for other input), and doubles as rows
// come.  False ("do not fit in memory") when the room would pass the
// memory limit, or when the input can't be read.
bool read_rows(FILE *file, size_t row_bytes, size_t hint_rows, const struct stat *view_stat, char **data,
               size_t *room, size_t *bytes) {
    const size_t limit = lg_views::view_memory_limit();
    size_t most_rows = kFirstPipeRoom / row_bytes + 1;
    if (view_stat && S_ISREG(view_stat->st_mode)) {
        const long at = std::ftell(file);
        if (at >= 0 && view_stat->st_size >= at)
            most_rows = static_cast<size_t>(view_stat->st_size - at) / row_bytes + 1;
    }
    if (hint_rows > most_rows) hint_rows = most_rows;
    if (hint_rows > limit / row_bytes) hint_rows = limit / row_bytes;
    if (hint_rows == 0) {
        elog_log(0, "The rows of the input view do not fit in memory\n");
        return false;
    }
    *room = hint_rows * row_bytes;
    *data = static_cast<char *>(lg_malloc(*room, "data"));
    *bytes = 0;
    for (;;) {
        if (*bytes == *room) {
            if (*room >= limit) {
                if (std::fgetc(file) == EOF) break;
                elog_log(0, "The rows of the input view do not fit in memory\n");
                return false;
            }
            *room = *room > limit / 2 ? limit : *room * 2;
            *data = static_cast<char *>(lg_realloc(*data, *room, "data"));
        }
        const size_t got = std::fread(*data + *bytes, 1, *room - *bytes, file);
        *bytes += got;
        if (got == 0) break;
    }
    if (std::ferror(file)) {
        elog_log(1, "Can't read input view\n");
        return false;
    }
    return true;
}

// Every row must point at records and fields its constituents have (a
// record may be the null record, as outer joins leave): false with the
// first row that does not registered.
bool rows_valid(const Dbptr *rows, size_t count, const std::vector<Constituent> &tables) {
    const size_t n = tables.size();
    for (size_t i = 0; i < count; i++) {
        for (size_t c = 0; c < n; c++) {
            const Dbptr &p = rows[i * n + c];
            const Constituent &t = tables[c];
            if (p.record != dbNULL && (p.record < 0 || p.record >= t.count)) {
                elog_log(0, "Row %ld of the input view names record %ld of table %s, which has %ld records\n",
                         static_cast<long>(i), static_cast<long>(p.record), t.name.c_str(), t.count);
                return false;
            }
            if (p.field != dbALL && (p.field < 0 || p.field >= t.fields)) {
                elog_log(0, "Row %ld of the input view names field %ld of table %s, which has %ld fields\n",
                         static_cast<long>(i), static_cast<long>(p.field), t.name.c_str(), t.fields);
                return false;
            }
        }
    }
    return true;
}

// The view made for the rows, undone.
long refuse(Dbptr *dbr, char *data) {
    std::free(data);
    if (dbr->database >= 0 && dbr->table >= 0) dbfree(*dbr);
    *dbr = dbinvalid();
    return dbINVALID;
}

}  // namespace

namespace lg_views {

size_t view_memory_limit() {
    if (memory_limit) return memory_limit;
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return SIZE_MAX;
    return static_cast<size_t>(pages) * static_cast<size_t>(page);
}

void set_view_memory_limit(size_t bytes) { memory_limit = bytes; }

long read_saved_view(FILE *file, Dbptr *dbr, const char *view_name, Database *expected) {
    *dbr = dbinvalid();
    if (!file) {
        elog_log(0, "Can't read input view\n");
        return dbINVALID;
    }
    struct stat view_st;
    const struct stat *view_stat = fstat(fileno(file), &view_st) == 0 ? &view_st : nullptr;
    const bool from_stdin = fileno(file) == STDIN_FILENO;

    char line[kViewLineBytes];
    char word[kViewLineBytes];
    Line got = read_line(file, line);
    if (got == Line::kNone) {
        elog_log(1, "Can't read input view\n");
        return dbINVALID;
    }
    if (!whole_line(got, 1)) return dbINVALID;
    if (std::sscanf(line, "#View %1023s", word) != 1) {
        // Not quoted: a file that is no view (a password file) is not shown.
        elog_log(1, "input does not appear to be a view: its first line is not '#View NAME'\n");
        return dbINVALID;
    }

    got = read_line(file, line);
    if (got == Line::kNone) {
        elog_log(1, "Can't read 2nd line from input view\n");
        return dbINVALID;
    }
    if (!whole_line(got, 2)) return dbINVALID;
    long written_id = 0;
    if (std::sscanf(line, "#Database %1023s %ld", word, &written_id) != 2) {
        elog_log(1, "Can't read database name from view input: its second line is not '#Database PATH ID'\n");
        return dbINVALID;
    }
    Database *database = view_database(word, expected);
    if (!database) return dbINVALID;

    std::vector<Constituent> tables;
    for (int number = 3;; number++) {
        got = read_line(file, line);
        if (got == Line::kNone) {
            elog_log(1, "Input view ends inside its header\n");
            return dbINVALID;
        }
        if (!whole_line(got, number)) return dbINVALID;
        if (std::strcmp(line, "#\n") == 0) break;
        if (std::sscanf(line, "#Table %1023s %ld", word, &written_id) != 2) {
            elog_log(1, "Can't read table name -- bad view format\n");
            return dbINVALID;
        }
        Constituent c;
        if (!find_constituent(database, word, view_stat, from_stdin, &c)) return dbINVALID;
        tables.push_back(c);
    }
    if (tables.empty()) {
        elog_log(1, "No tables in view.\n");
        return dbINVALID;
    }

    long largest = 0;
    Tbl *names = newtbl(static_cast<long>(tables.size()));
    for (const Constituent &c : tables) {
        pushtbl(names, const_cast<char *>(c.name.c_str()));
        if (c.count > largest) largest = c.count;
    }
    *dbr = dbtbl2view(Dbptr{database->id, dbALL, dbALL, dbALL}, const_cast<char *>(view_name), names);
    freetbl(names, nullptr);
    if (dbr->database < 0 || dbr->table < 0) return refuse(dbr, nullptr);
    lg_resolve::Resolved at;
    const size_t row_bytes = tables.size() * sizeof(Dbptr);
    if (lg_resolve::resolve(*dbr, at) != dbTABLE_LEVEL || !at.table ||
        static_cast<size_t>(at.relation->size) != row_bytes) {
        elog_log(0, "Can't read table name -- bad view format\n");
        return refuse(dbr, nullptr);
    }

    char *data = nullptr;
    size_t room = 0, bytes = 0;
    if (!read_rows(file, row_bytes, static_cast<size_t>(largest) + 1, view_stat, &data, &room, &bytes))
        return refuse(dbr, data);
    const size_t count = bytes / row_bytes;
    auto *rows = reinterpret_cast<Dbptr *>(data);
    if (!rows_valid(rows, count, tables)) return refuse(dbr, data);
    for (size_t i = 0; i < count; i++) {
        for (size_t c = 0; c < tables.size(); c++) {
            rows[i * tables.size() + c].database = database->id;
            rows[i * tables.size() + c].table = tables[c].id;
        }
    }

    Table *table = at.table;
    if (table->maxsize != 0) std::free(table->data);
    table->maxsize = room;
    lg_resolve::store_relaxed(table->size, count * row_bytes);
    lg_resolve::store_relaxed(table->count, static_cast<long>(count));
    lg_resolve::store_release(table->data, data);

    if (bytes % row_bytes != 0) {
        elog_log(1, "Extra garbage at end of input view\n");
        return dbINVALID;
    }
    return 0;
}

}  // namespace lg_views

extern "C" {

long dbread_view(FILE *file, Dbptr *dbr, char *view_name) {
    return lg_views::read_saved_view(file, dbr, view_name, nullptr);
}

}  // extern "C"
