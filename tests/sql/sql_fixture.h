// Test support for the SQL module: an in-memory SQLite connection with the
// module and functions registered, queried into texts, and a database of
// one field of each type whose table holds values, nulls and values that
// sit next to the nulls.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "demo_database.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace sqltest {

using Rows = std::vector<std::vector<std::string>>;

struct Result {
    int code = SQLITE_OK;
    std::string error;  // sqlite3_errmsg when code is not SQLITE_OK
    Rows rows;          // every value as text, NULL as "NULL"
};

class Connection {
  public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs every statement of sql; the rows are those of the last one.
    Result run(const std::string &sql);
    // run, failing the test on an error.
    Rows rows(const std::string &sql);
    // The first value of the first row.
    std::string one(const std::string &sql);
    double real(const std::string &sql);
    // lg_visited(): records the module handed to SQLite so far.
    long long visited();
    // The details of EXPLAIN QUERY PLAN, joined by "; ".
    std::string plan(const std::string &sql);
    sqlite3 *handle() const { return db_; }

  private:
    sqlite3 *db_ = nullptr;
};

// A database "types" of schema sqltypes: table sample of fields count
// (Integer), amp (Real), when (Time), day (YearDay), label (String), with
// three records: values; all nulls; 0, 0.0, 0.0, 1970001 and "x-y".
class TypesDatabase {
  public:
    TypesDatabase();
    const std::string &db() const { return db_; }
    const lgtest::TempDir &dir() const { return dir_; }

  private:
    lgtest::TempDir dir_;
    lgtest::ScopedEnv schema_dir_;
    lgtest::ScopedEnv locks_{"DBLOCKS", std::nullopt};
    std::string db_;
};

// Rows of text from values, for EXPECT_EQ against Connection::rows.
Rows table(std::initializer_list<std::vector<std::string>> rows);

}  // namespace sqltest
