// The SQL test support (see sql_fixture.h).
#include "sql_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lg_sqlite.h"

namespace sqltest {

namespace {

// Runs SQL for the tests on an in-memory SQLite connection and hands the results back as text.
// rows, one, visited and plan all end in run, adding a check or picking out a part, while real
// steps its own statement to get a double. The types database stands apart: its constructor points
// SCHEMA_DIR at a fresh directory, then writes this schema, a descriptor naming it and one table
// file.
const char *kTypesSchema = R"(Schema sqltypes
	Description ( "one field of each type" )
	;

Attribute count
	Integer (8)
	Format ( "%8ld" )
	Null ( "-1" )
	Description ( "a count" )
	;

Attribute amp
	Real (10)
	Format ( "%10.3f" )
	Null ( "-999.000" )
	Description ( "an amplitude" )
	;

Attribute when
	Time (17)
	Format ( "%17.5f" )
	Null ( "-9999999999.99900" )
	Description ( "an epoch time" )
	;

Attribute day
	YearDay (8)
	Format ( "%8ld" )
	Null ( "-1" )
	Description ( "a year and day" )
	;

Attribute label
	String (6)
	Format ( "%-6s" )
	Null ( "-" )
	Description ( "a label" )
	;

Relation sample
	Fields ( count amp when day label )
	Primary ( label )
	Description ( "samples" )
	;
)";

}  // namespace

Connection::Connection() {
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    EXPECT_EQ(lg_sql::register_all(db_), SQLITE_OK);
}

// sqlite3_close refuses with SQLITE_BUSY while a statement is open, so run and real must finalize
// theirs first.
Connection::~Connection() { sqlite3_close(db_); }

Result Connection::run(const std::string &sql) {
    Result out;
    const char *rest = sql.c_str();
    while (rest && *rest) {
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        out.code = sqlite3_prepare_v2(db_, rest, -1, &stmt, &tail);
        if (out.code != SQLITE_OK) {
            out.error = sqlite3_errmsg(db_);
            return out;
        }
        rest = tail;
        if (!stmt) continue;  // only blanks or a comment
        // Cleared only once a real statement has compiled, so a trailing blank or comment keeps
        // the rows of the statement before it.
        out.rows.clear();
        int rc = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); i++) {
                // The text belongs to SQLite and lasts only until the next step, so it is copied.
                // A null pointer means SQL NULL.
                const unsigned char *t = sqlite3_column_text(stmt, i);
                row.push_back(t ? reinterpret_cast<const char *>(t) : "NULL");
            }
            out.rows.push_back(row);
        }
        if (rc != SQLITE_DONE) {
            out.code = rc;
            // Read before sqlite3_finalize, as later calls on the connection may replace the
            // message.
            out.error = sqlite3_errmsg(db_);
            sqlite3_finalize(stmt);
            return out;
        }
        out.code = SQLITE_OK;
        sqlite3_finalize(stmt);
    }
    return out;
}

Rows Connection::rows(const std::string &sql) {
    Result r = run(sql);
    EXPECT_EQ(r.code, SQLITE_OK) << sql << ": " << r.error;
    return r.rows;
}

std::string Connection::one(const std::string &sql) {
    Rows r = rows(sql);
    if (r.empty() || r[0].empty()) {
        ADD_FAILURE() << sql << ": no value";
        return "";
    }
    return r[0][0];
}

double Connection::real(const std::string &sql) {
    sqlite3_stmt *stmt = nullptr;
    double v = 0;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        v = sqlite3_column_double(stmt, 0);
    else ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    return v;
}

long long Connection::visited() { return std::stoll(one("SELECT lg_visited()")); }

std::string Connection::plan(const std::string &sql) {
    std::string out;
    for (const auto &row : rows("EXPLAIN QUERY PLAN " + sql)) {
        if (!out.empty()) out += "; ";
        // The last column of EXPLAIN QUERY PLAN is the detail text.
        out += row.back();
    }
    return out;
}

// dir_ is declared first, so it exists when schema_dir_ and db_ take paths from it.
TypesDatabase::TypesDatabase() : schema_dir_("SCHEMA_DIR", dir_.file("schemas")), db_(dir_.file("types")) {
    std::filesystem::create_directory(dir_.file("schemas"));
    lgtest::write_file(dir_.file("schemas/sqltypes"), kTypesSchema);
    lgtest::write_file(db_, "sqltypes\n");
    // Each record is 54 bytes: fields of 8, 10, 17, 8 and 6 characters (49), four blanks between
    // them and a newline. Values must stay padded to these widths.
    lgtest::write_file(dir_.file("types.sample"),
                       "      42     12.500  1704067200.25000  2024001 abc   \n"
                       "      -1   -999.000 -9999999999.99900       -1 -     \n"
                       "       0      0.000           0.00000  1970001 x-y   \n");
}

Rows table(std::initializer_list<std::vector<std::string>> rows) { return Rows(rows); }

}  // namespace sqltest
