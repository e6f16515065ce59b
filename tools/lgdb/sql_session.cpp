// The connection lgdb's SQL commands share and the printing of rows.
#include "sql_session.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "lg_sqlite.h"
#include "record_writer.h"

namespace lgdb {

namespace {

// Strips spaces only, not tabs. The test for npos comes first because substr throws on such a
// start. For "   4.90" the first kept index is 3 and the last 6, so 7 - 3 = 4 characters remain.
std::string trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// What is known of one result column before the rows: where it comes from.
struct ResultColumn {
    std::string name;
    long type = 0;  // the field's type, or 0 for a computed value
    std::string format;
};

// Follows column i back to the field it was read from. SQLite's table and origin names are the
// real ones even under an AS alias, while the alias is what the header shows. Each early return
// leaves type at 0, which makes cell_of and print_statement go by the SQLite type of the value
// instead.
ResultColumn result_column(const SqlSession &session, sqlite3_stmt *statement, int i) {
    ResultColumn c;
    const char *name = sqlite3_column_name(statement, i);
    c.name = name ? name : "";
    const char *table = sqlite3_column_table_name(statement, i);
    const char *origin = sqlite3_column_origin_name(statement, i);
    // Both names are null for an expression such as count(*).
    if (!table || !origin) return c;
    const Dbptr f = session.field(table, origin);
    if (f.field < 0) return c;
    dbquery(f, dbFIELD_TYPE, &c.type);
    char *format = nullptr;
    if (dbquery(f, dbFIELD_FORMAT, &format) == 0 && format) c.format = format;
    return c;
}

Cell cell_of(const ResultColumn &column, sqlite3_stmt *statement, int i) {
    Cell cell;
    // Read before the text is asked for: once SQLite has converted a value, its reported type is
    // undefined.
    const int kind = sqlite3_column_type(statement, i);
    if (kind == SQLITE_NULL) {
        cell.null = true;
        return cell;
    }
    cell.number = kind == SQLITE_INTEGER || kind == SQLITE_FLOAT;
    // The value's own type is tested as well as the field's, since SQLite types values one by one.
    // If strtime gives nothing, the value falls through to the plain text below and still counts
    // as a number.
    if (kind == SQLITE_FLOAT && column.type == dbTIME) {
        char *readable = strtime(sqlite3_column_double(statement, i));
        if (readable) {
            cell.text = readable;
            cell.number = false;
            std::free(readable);
            return cell;
        }
    }
    // The width in a print format pads the text, and the record writers do their own aligning: 4.9
    // through "%10.3f" is trimmed to "4.900".
    if (kind == SQLITE_FLOAT && column.type == dbREAL && !column.format.empty()) {
        char text[128];
        std::snprintf(text, sizeof text, column.format.c_str(), sqlite3_column_double(statement, i));
        cell.text = trimmed(text);
        return cell;
    }
    // The text is fetched before its length, because the byte count must be that of the converted
    // text. A zero-length blob gives a null pointer, hence the empty string with a count of 0.
    const unsigned char *text = sqlite3_column_text(statement, i);
    cell.text.assign(reinterpret_cast<const char *>(text ? text : reinterpret_cast<const unsigned char *>("")),
                     static_cast<size_t>(sqlite3_column_bytes(statement, i)));
    return cell;
}

}  // namespace

// sqlite3_close refuses while a statement is still unfinalized, so whatever was prepared on
// handle() must be finalized before the session ends.
SqlSession::~SqlSession() {
    if (sql_) sqlite3_close(sql_);
}

// Meant to be called once per session, as it sets sql_ without closing an earlier connection.
// After a failure the destructor closes what was opened.
bool SqlSession::open(const std::string &database, bool write) {
    database_ = database;
    // A failed sqlite3_open usually still leaves a handle that holds the message; it is null only
    // when there was no memory for one.
    if (sqlite3_open(":memory:", &sql_) != SQLITE_OK || lg_sql::register_all(sql_) != SQLITE_OK) {
        std::fprintf(stderr, "lgdb: cannot open an SQL connection: %s\n", sql_ ? sqlite3_errmsg(sql_) : "");
        return false;
    }
    char *error = nullptr;
    if (lg_sql::attach_database(sql_, database.c_str(), write, &error) < 0) {
        std::fprintf(stderr, "lgdb: %s\n", error ? error : "cannot attach the database");
        sqlite3_free(error);
        return false;
    }
    // The tables hold the database open; this is the same open database,
    // for looking up the fields that result columns come from.
    if (dbopen(const_cast<char *>(database.c_str()), const_cast<char *>(write ? "r+" : "r"), &db_) != 0) {
        // Not fatal: SQL still runs through the attached tables. field() and table() then give
        // invalid pointers, so result columns print as SQLite gives them.
        db_ = dbinvalid();
        elog_clear_register(0);
    }
    return true;
}

Dbptr SqlSession::field(const char *table, const char *column) const {
    if (db_.database < 0) return dbinvalid();
    Dbptr f = dblookup(db_, nullptr, const_cast<char *>(table), const_cast<char *>(column), nullptr);
    // A miss is an ordinary answer here, so the lookup's message is cleared rather than left to
    // surface with a later error.
    if (f.field < 0) elog_clear_register(0);
    return f;
}

Dbptr SqlSession::table(const std::string &name) const {
    if (db_.database < 0) return dbinvalid();
    Dbptr t = dblookup(db_, nullptr, const_cast<char *>(name.c_str()), nullptr, nullptr);
    if (t.table < 0) elog_clear_register(0);
    return t;
}

long SqlSession::record_count(const std::string &name) const {
    const Dbptr t = table(name);
    long n = 0;
    // The count is not asked for when the table is invalid; a failed query gives -1 too, so 0
    // means a table that is really empty.
    return t.table < 0 || dbquery(t, dbRECORD_COUNT, &n) < 0 ? -1 : n;
}

std::vector<std::pair<std::string, std::string>> SqlSession::columns(const std::string &name,
                                                                     const char *schema) const {
    std::vector<std::pair<std::string, std::string>> out;
    // %Q writes the name as a quoted SQL literal with inner quotes doubled: o'b becomes 'o''b'.
    char *sql = sqlite3_mprintf("SELECT name, type FROM pragma_table_info(%Q, %Q)", name.c_str(), schema);
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(sql_, sql, -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char *n = sqlite3_column_text(s, 0), *t = sqlite3_column_text(s, 1);
            out.emplace_back(n ? reinterpret_cast<const char *>(n) : "", t ? reinterpret_cast<const char *>(t) : "");
        }
    // Finalizing a null statement does nothing, so this also serves after a failed prepare, when
    // the result is empty.
    sqlite3_finalize(s);
    sqlite3_free(sql);
    return out;
}

// The format goes on to make_writer unchanged, so a new one must be known in both places. Case
// matters.
bool sql_format_known(const std::string &format) {
    return format == "columns" || format == "csv" || format == "tsv" || format == "json" || format == "lines";
}

// The writer is made only at the first row, because the alignment of computed columns depends on
// that row's values. The caller keeps the statement and must finalize it, whatever is returned.
int print_statement(const SqlSession &session, sqlite3_stmt *statement, const SqlOutput &output) {
    const int n = sqlite3_column_count(statement);
    std::vector<ResultColumn> columns;
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) {
        columns.push_back(result_column(session, statement, i));
        names.push_back(columns.back().name);
    }
    std::unique_ptr<RecordWriter> writer;
    std::vector<Cell> cells(static_cast<size_t>(n));
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int i = 0; i < n; i++) cells[static_cast<size_t>(i)] = cell_of(columns[static_cast<size_t>(i)], statement, i);
        if (!writer) {
            // Numbers are flushed right: known from the first row.
            std::vector<bool> right;
            // A column from a field goes by the field's type. A computed one goes by its first row
            // alone: 12 there flushes it right even when text follows.
            for (size_t i = 0; i < cells.size(); i++) {
                const long t = columns[i].type;
                right.push_back(t ? t == dbINTEGER || t == dbREAL || t == dbTIME || t == dbYEARDAY : cells[i].number);
            }
            writer = make_writer(output.format, names, right, output.null_text);
            // The lines format needs the names for each "name = value", so it gets them even with
            // headers off.
            if (output.header || output.format == "lines") writer->header(names);
        }
        writer->record(cells);
    }
    // A statement with columns and no rows still shows its header.
    if (!writer && n > 0 && rc == SQLITE_DONE && output.header && output.format != "lines" &&
        output.format != "json") {
        writer = make_writer(output.format, names, std::vector<bool>(static_cast<size_t>(n), false), output.null_text);
        writer->header(names);
    }
    // Also reached when stepping failed midway, so rows already written are finished off. A
    // statement without columns, such as an INSERT, never has a writer.
    if (writer) writer->finish();
    std::fflush(stdout);
    return rc;
}

// Each statement is compiled only after the one before it has run, so "CREATE TABLE t(a); SELECT *
// FROM t" works. Statements ahead of a failure keep their effect, and *error is left alone on
// success.
bool run_sql(const SqlSession &session, const std::string &sql, const SqlOutput &output, std::string *error) {
    const char *at = sql.c_str();
    while (*at) {
        sqlite3_stmt *statement = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(session.handle(), at, -1, &statement, &tail) != SQLITE_OK) {
            *error = sqlite3_errmsg(session.handle());
            return false;
        }
        at = tail;
        if (!statement) continue;  // blanks or a comment
        const int rc = print_statement(session, statement, output);
        // Copied at once, since sqlite3_errmsg speaks of the latest call on the connection and its
        // text may be overwritten by the next.
        if (rc != SQLITE_DONE) *error = sqlite3_errmsg(session.handle());
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) return false;
    }
    return true;
}

}  // namespace lgdb
