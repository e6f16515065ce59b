// lgdb sql: queries printed as lgdb show prints the same columns, in each
// format; computed values as numbers; writes only with --write, refused
// with the library's reason; scripts read from standard input.
#include <gtest/gtest.h>

#include "demo_database.h"
#include "lgdb_run.h"

namespace {

using sqltest::lgdb;

bool lgdb_has_sql() { return lgdb({"help", "sql"}).status == 0; }

#define REQUIRE_SQL()                                                                     \
    if (!lgdb_has_sql()) GTEST_SKIP() << "lgdb was built without SQL (no readline)"

sqltest::Run show(const std::vector<std::string> &args) { return lgdb(args); }

// The same columns through SQL and through lgdb show, in every format.
TEST(LgdbSql, PrintsAsShowPrints) {
    REQUIRE_SQL();
    lgtest::DemoCopy demo;
    const std::string db = demo.db();
    struct Case {
        std::string sql;
        std::vector<std::string> show;  // lgdb show's arguments after DB.TABLE
    } cases[] = {
        // Time readable, Real with its print format, text.
        {"SELECT sta, time, iphase, amp, deltim FROM arrival WHERE sta = 'ST06'",
         {"arrival", "sta", "time", "iphase", "amp", "deltim", "--where", "sta == \"ST06\""}},
        // Nulls.
        {"SELECT orid, mb, ml, etype FROM origin", {"origin", "orid", "mb", "ml", "etype"}},
        // An integer key and a YearDay.
        {"SELECT sta, ondate, offdate, lat FROM site", {"site", "sta", "ondate", "offdate", "lat"}},
    };
    const std::vector<std::vector<std::string>> options = {
        {}, {"--no-header"}, {"--format", "csv"}, {"--format", "tsv", "--no-header"}, {"--format", "json"},
        {"--null", "NA"}, {"--format", "csv", "--null", "?"}};
    for (const Case &c : cases)
        for (const auto &o : options) {
            std::vector<std::string> sql_args{"sql", db, c.sql}, show_args{"show", db + "." + c.show[0]};
            show_args.insert(show_args.end(), c.show.begin() + 1, c.show.end());
            sql_args.insert(sql_args.end(), o.begin(), o.end());
            show_args.insert(show_args.end(), o.begin(), o.end());
            const sqltest::Run a = lgdb(sql_args), b = show(show_args);
            SCOPED_TRACE(c.sql + " with " + (o.empty() ? "no options" : o[0] + " " + o.back()));
            EXPECT_EQ(a.status, 0) << a.err;
            EXPECT_EQ(b.status, 0) << b.err;
            EXPECT_FALSE(a.out.empty());
            EXPECT_EQ(a.out, b.out);
        }
}

TEST(LgdbSql, ComputedValuesAreNumbers) {
    REQUIRE_SQL();
    lgtest::DemoCopy demo;
    struct Case {
        std::string sql, out;
    } cases[] = {
        {"SELECT count(*) AS n FROM arrival", "n\n120\n"},
        // An expression over a Time field is a number, not a time.
        {"SELECT time + 0 AS t FROM origin WHERE orid = 1", "t\n1704070209.61993\n"},
        {"SELECT 1.0 / 4 AS q, NULL AS empty, 'a,b' AS text", "q,empty,text\n0.25,,\"a,b\"\n"},
        // A join: each column is still its field's.
        {"SELECT orid, arrival.time FROM origin JOIN assoc USING (orid) JOIN arrival USING (arid) "
         "WHERE arid = 1",
         "orid,time\n1,2024-01-01 00:52:06.869\n"},
        // Two statements, each printed.
        {"SELECT 1 AS a; SELECT 2 AS b", "a\n1\nb\n2\n"},
        // A statement without rows prints its header.
        {"SELECT orid FROM origin WHERE orid < 0", "orid\n"},
    };
    for (const Case &c : cases) {
        const sqltest::Run r = lgdb({"sql", demo.db(), c.sql, "--format", "csv"});
        EXPECT_EQ(r.status, 0) << c.sql << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.sql;
    }
    const sqltest::Run lines = lgdb({"sql", demo.db(), "SELECT orid, ml FROM origin WHERE orid <= 2", "--format", "lines"});
    EXPECT_EQ(lines.out, "orid = 1\n  ml = -\n\norid = 2\n  ml = -\n");
}

TEST(LgdbSql, ErrorsPrintTheMessageAndExitOne) {
    REQUIRE_SQL();
    lgtest::DemoCopy demo;
    const std::string db = demo.db();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"sql", db, "SELEC 1"}, "syntax error"},
        {{"sql", db, "SELECT nosuch FROM origin"}, "no such column: nosuch"},
        // A write without --write.
        {{"sql", db, "UPDATE origin SET mb = 5 WHERE orid = 1"}, "give --write"},
        {{"sql", db, "DELETE FROM origin", "--write"}, "DELETE"},
        // orid 1 is taken by a record at another place.
        {{"sql", db, "INSERT INTO origin (orid, lat, lon, depth, time) VALUES (1, 1, 2, 3, 1704067200)", "--write"},
         "conflict with record #0 of origin"},
        {{"sql", db, "SELECT 1", "--format", "xml"}, "no format xml"},
    };
    for (const auto &c : cases) {
        const sqltest::Run r = lgdb(c.args);
        EXPECT_NE(r.status, 0) << c.args[2];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[2] << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // Nothing was changed by any of them.
    EXPECT_EQ(lgdb({"sql", db, "SELECT count(*), sum(mb = 5) FROM origin", "--format", "csv", "--no-header"}).out,
              "12,0\n");
}

TEST(LgdbSql, WritesWithWrite) {
    REQUIRE_SQL();
    lgtest::DemoCopy demo;
    const std::string db = demo.db();
    const sqltest::Run insert = lgdb(
        {"sql", db,
         "INSERT INTO origin (lat, lon, depth, time, auth) VALUES (1.5, 2.5, 10, '2024-03-01 12:00:00', 'sqltest')",
         "--write"});
    EXPECT_EQ(insert.status, 0) << insert.err;
    // The id was drawn, and the record is the library's own.
    const sqltest::Run shown = lgdb({"show", db + ".origin", "orid", "lat", "time", "auth", "--where",
                                     "auth == \"sqltest\"", "--format", "csv", "--no-header"});
    EXPECT_EQ(shown.out, "13,1.5000,2024-03-01 12:00:00.000,sqltest\n");
    const sqltest::Run update = lgdb({"sql", db, "UPDATE origin SET mb = 4.5 WHERE orid = 13", "--write"});
    EXPECT_EQ(update.status, 0) << update.err;
    EXPECT_EQ(lgdb({"sql", db, "SELECT mb FROM origin WHERE orid = 13", "--no-header"}).out, "4.50\n");
}

// Standard input that is no terminal is a script: statements over lines,
// dot-commands between them, no prompts; the first error stops it.
TEST(LgdbSql, RunsAScriptFromStandardInput) {
    REQUIRE_SQL();
    lgtest::DemoCopy demo;
    const sqltest::Run r = lgdb({"sql", demo.db()},
                                "SELECT count(*) AS n\n"
                                "  FROM arrival\n"
                                "  WHERE sta = 'ST06';\n"
                                "\n"
                                ".mode csv\n"
                                ".headers off\n"
                                "SELECT orid, ml FROM origin WHERE orid = 1; SELECT 'two';\n"
                                ".mode json\n"
                                ".headers on\n"
                                "SELECT orid FROM origin WHERE orid = 2;\n"
                                "SELECT nosuch;\n"
                                "SELECT 'not reached';\n");
    EXPECT_EQ(r.out, "n\n9\n1,\ntwo\n{\"orid\":2}\n");
    EXPECT_EQ(r.err, "lgdb: line 11: no such column: nosuch\n");
    EXPECT_EQ(r.status, 1);
    // A script that ends well, its last statement without ';'.
    const sqltest::Run ok = lgdb({"sql", demo.db(), "--format", "tsv"}, ".tables\nSELECT 1 AS one");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "arrival\nassoc\nevent\nlastid\norigin\nsite\nsitechan\nwfdisc\none\n1\n");
}

}  // namespace
