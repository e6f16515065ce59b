// The small database the structure dump tests print: three tables, a
// schema with a description and an id, helpers to capture what is printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "child_process.h"
#include "lg/db.h"
#include "p_db.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace showtest {

const char *const kSchema = R"(Schema dumps
	Description ( "tables to dump" )
	Detail { a few fields of each type }
	;
Attribute sta String ( 6 ) Format ( "%-6s" ) Null ( "-" ) Description ( "station" ) ;
Attribute time Time ( 17 ) Format ( "%17.5f" ) Null ( "-9999999999.99900" ) ;
Attribute n Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute val Real ( 9 ) Format ( "%9.3f" ) Null ( "-999.000" ) ;
Relation pick Fields ( sta time n ) Primary ( sta time ) ;
Relation place Fields ( sta val ) Primary ( sta ) ;
Attribute spid Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) Range ( "spid > 0" ) ;
Attribute endtime Time ( 17 ) Format ( "%17.5f" ) Null ( "9999999999.99900" ) Units ( "Seconds" ) ;
Attribute nend Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Relation span Fields ( spid time endtime n nend ) Primary ( time::endtime ) Alternate ( n::nend ) Defines spid
	Description ( "intervals" ) ;
)";

// The dump of attribute sta, which two relations use.
const char *const kAttributeSta =
    "\nAttribute sta\n"
    "\tid          0\n"
    "\tType        dbSTRING\n"
    "\tLength      6\n"
    "\tNull value '-'\n"
    "\tFormat     '%-6s'\n"
    "\tDescription 'station'\n"
    "\tUsed in Relations:  pick place\n";

// pick: 25 records, n counting down so the index on n reverses them; the
// last is all null.  place: two stations.  span: four intervals of time
// and of n, the second inside the first, so that its envelope is the
// first's end.
inline std::string pick_text() {
    std::string text;
    char line[64];
    for (int i = 0; i < 24; i++) {
        std::snprintf(line, sizeof line, "%-6s %17.5f %8d\n", i % 2 ? "BB" : "AA", 100.0 * i, 30 - i);
        text += line;
    }
    text += "-      -9999999999.99900       -1\n";
    return text;
}

class ShowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lgtest::write_file(dir_.file("dumps"), kSchema);
        lgtest::write_file(dir_.file("db"), "dumps\n");
        lgtest::write_file(dir_.file("db.pick"), pick_text());
        lgtest::write_file(dir_.file("db.place"), "AA         1.500\nBB        -2.250\n");
        lgtest::write_file(dir_.file("db.span"),
                           "       1         100.00000         500.00000        1       12\n"
                           "       2         150.00000         400.00000        3        8\n"
                           "       3         500.00000         600.00000       20       25\n"
                           "       4         700.00000         800.00000       30       31\n");
        std::string path = dir_.file("db");
        ASSERT_EQ(dbopen(path.data(), const_cast<char *>("r"), &db_), 0);
        pick_ = dblookup(db_, nullptr, const_cast<char *>("pick"), nullptr, nullptr);
        place_ = dblookup(db_, nullptr, const_cast<char *>("place"), nullptr, nullptr);
        span_ = dblookup(db_, nullptr, const_cast<char *>("span"), nullptr, nullptr);
    }
    void TearDown() override {
        dbclose(db_);
        elog_clear_register(0);
    }

    static std::string stdout_of(const std::function<void()> &body) {
        ::testing::internal::CaptureStdout();
        body();
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    Tbl *pattern(const char *text) {
        Tbl *t = newtbl(1);
        pushtbl(t, const_cast<char *>(text));
        return t;
    }

    lgtest::ScopedEnv schema_dir_{"SCHEMA_DIR", std::nullopt};
    lgtest::ScopedEnv schema_default_{"SCHEMA_DEFAULT", std::nullopt};
    lgtest::ScopedEnv locks_{"DBLOCKS", std::nullopt};
    lgtest::TempDir dir_;
    Dbptr db_{}, pick_{}, place_{}, span_{};
};

// Entry i of an index: its record number, then its key.
inline char *entry(Dbindex *index, long i) { return static_cast<char *>(addrtbl(index->index, i)); }

inline Dbptr at(Dbptr db, long record) {
    db.record = record;
    return db;
}

}  // namespace showtest
