// What lgdb sql, export and import share: an in-memory SQLite connection
// with the module "lg" registered and every table of one database made a
// table under its own name, and the printing of a statement's rows through
// lgdb's record writers, values shown as lgdb show shows them.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

class SqlSession {
  public:
    SqlSession() = default;
    ~SqlSession();
    SqlSession(const SqlSession &) = delete;
    SqlSession &operator=(const SqlSession &) = delete;

    // Opens the connection and attaches database (every table of its
    // schema when write, else those with a file): true, or false with the
    // reason printed on standard error.
    bool open(const std::string &database, bool write);
    sqlite3 *handle() const { return sql_; }
    const std::string &database() const { return database_; }

    // Field `column` of table `table` of the database, or an invalid
    // pointer when the database has no such field (a table made by the
    // user, a computed column).
    Dbptr field(const char *table, const char *column) const;
    // Table `name` of the database (invalid when it has none).
    Dbptr table(const std::string &name) const;
    // The records of table name now, or -1.
    long record_count(const std::string &name) const;
    // The columns of table name of the connection, in order, and their
    // declared types.
    std::vector<std::pair<std::string, std::string>> columns(const std::string &name, const char *schema = "main") const;

  private:
    sqlite3 *sql_ = nullptr;
    Dbptr db_ = dbinvalid();
    std::string database_;
};

// How rows are printed: columns, csv, tsv, json (lgdb's record writers)
// or lines (one "name = value" line per column, a blank line between
// rows); whether with a header; the text of nulls (nullptr: the format's
// own).
struct SqlOutput {
    std::string format = "columns";
    bool header = true;
    const char *null_text = nullptr;
};

// Whether format is one that SqlOutput prints.
bool sql_format_known(const std::string &format);

// Steps statement to its end, printing its rows: SQLITE_DONE, or SQLite's
// code of the failure (its message in sqlite3_errmsg).  Values of a column
// taken straight from a Time field print readably, those from a Real field
// with its print format, as lgdb show prints them; computed values as
// SQLite gives them.
int print_statement(const SqlSession &session, sqlite3_stmt *statement, const SqlOutput &output);

// Runs every statement of sql in turn, printing the rows of each: true, or
// false with the message of the first failure in *error.
bool run_sql(const SqlSession &session, const std::string &sql, const SqlOutput &output, std::string *error);

}  // namespace lgdb
