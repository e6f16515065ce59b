// lgdb show: records as aligned columns under their field names, the
// values those the library reads, and the failures of a bad name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "demo_copy.h"
#include "lg/db.h"
#include "messages.h"

namespace lgtest {
namespace {

TEST(LgdbShow, ShowsEveryFieldOfEveryRecordAsTheLibraryReadsIt) {
    DemoCopy demo;
    // With --epoch times are printed as plain seconds, which the strtod below can read back.
    const Outcome run = lgdb({"show", demo.db() + ".origin", "--epoch"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = lines_of(run.out);
    // The heading and 12 records. The loop below relies on this for its bound and for indexing
    // lines.
    ASSERT_EQ(lines.size(), 13u);

    Dbptr db;
    ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0) << take_messages();
    db = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    Tbl *fields = nullptr;
    ASSERT_EQ(dbquery(db, dbTABLE_FIELDS, &fields), 0);
    EXPECT_EQ(words_of(lines[0]), texts(fields));
    // Finds a field's position, which is the same in the heading and in each record's cells. The
    // name must be one of the table's fields: for another it returns the number of fields, one
    // past the last cell.
    auto column = [&](const char *name) {
        const auto names = texts(fields);
        return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    for (db.record = 0; db.record < 12; db.record++) {
        const auto cells = words_of(lines[static_cast<size_t>(db.record) + 1]);
        // One word for each field: an empty value or one with a blank inside would shift the cells
        // after it, and column() would then point at the wrong ones.
        ASSERT_EQ(cells.size(), static_cast<size_t>(maxtbl(fields))) << lines[db.record + 1];
        // dbgetv can't check the types behind its untyped arguments: integer fields need a long,
        // reals and times a double, and texts a buffer with room for the closing NUL.
        long orid, nass;
        double lat, time, mb;
        char algorithm[16];
        ASSERT_EQ(dbgetv(db, nullptr, "orid", &orid, "lat", &lat, "time", &time, "mb", &mb, "nass", &nass,
                         "algorithm", algorithm, nullptr),
                  0);
        EXPECT_EQ(cells[column("orid")], std::to_string(orid));
        EXPECT_EQ(cells[column("nass")], std::to_string(nass));
        // Each tolerance is half a unit of the last decimal printed: lat has four decimals, so 0.5
        // * 0.0001 = 5e-5, time has five and mb two.
        EXPECT_NEAR(std::strtod(cells[column("lat")].c_str(), nullptr), lat, 5e-5);
        EXPECT_NEAR(std::strtod(cells[column("time")].c_str(), nullptr), time, 5e-6);
        EXPECT_NEAR(std::strtod(cells[column("mb")].c_str(), nullptr), mb, 5e-3);
        EXPECT_EQ(cells[column("algorithm")], algorithm);
    }
    dbclose(db);
}

TEST(LgdbShow, NamedFieldsInAlignedColumns) {
    DemoCopy demo;
    const Outcome run = lgdb({"show", demo.db() + ".arrival", "sta", "iphase", "time", "amp", "--epoch"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 121u);
    EXPECT_EQ(words_of(lines[0]), (std::vector<std::string>{"sta", "iphase", "time", "amp"}));
    // The first arrival of the shipped demo.
    EXPECT_EQ(words_of(lines[1]), (std::vector<std::string>{"ST17", "P", "1704070326.86861", "16.8"}));
    // Texts start under their names, numbers end under theirs.
    const size_t iphase = lines[0].find("iphase");
    // One past the last letter of the name: a number that ends under its name has its last digit
    // at time_end - 1 and a blank at time_end.
    const size_t time_end = lines[0].find("time") + 4;
    // The heading goes through the same checks as the records. Equal lengths mean that each line
    // is filled out to the full width.
    for (const std::string &line : lines) {
        EXPECT_EQ(line.size(), lines[0].size()) << line;
        EXPECT_NE(line[0], ' ') << line;
        EXPECT_NE(line[iphase], ' ') << line;
        EXPECT_EQ(line[iphase - 1], ' ') << line;
        EXPECT_NE(line[time_end - 1], ' ') << line;
        EXPECT_EQ(line[time_end], ' ') << line;
    }
}

TEST(LgdbShow, AnAbsentTableShowsOnlyItsFieldNames) {
    DemoCopy demo;
    const Outcome run = lgdb({"show", demo.db() + ".remark"});
    ASSERT_EQ(run.status, 0) << run.err;
    // With no records to widen them, the columns are just as wide as their names, with two blanks
    // between.
    EXPECT_EQ(run.out, "commid  lineno  remark  lddate\n");
}

TEST(LgdbShow, AViewsFieldsAreNamedByTheTablesThatHoldThem) {
    // The demo schema's view joins station and reading, which share sta
    // and lddate: the bare names would show station's twice.
    DemoCopy env;
    TempDir dir;
    // A descriptor holding nothing but the schema's name makes x a database without table files,
    // so the view has no records and show prints only the heading.
    write_file(dir.file("x"), "demo\n");
    Outcome run = lgdb({"show", dir.file("x.station_reading")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "station.sta  station.lat  station.lon  station.elev  station.staname  station.lddate  "
                       "reading.rdid  reading.sta  reading.time  reading.kind  reading.value  reading.commid  "
                       "reading.lddate\n");
    run = lgdb({"tables", dir.file("x")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("station_reading        0    64  (view, in memory)\n"), std::string::npos) << run.out;
}

TEST(LgdbShow, BadNamesFailWithTheReason) {
    DemoCopy demo;
    const std::string nothing = demo.dir().file("nothing");
    const struct {
        // What follows "show" on the command line; message is looked for anywhere in standard
        // error.
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{demo.db() + ".orign"}, "lgdb: no table orign in database " + demo.db() +
                                      " of schema css3.0; did you mean origin?\n"},
        {{demo.db() + ".arrival", "sta", "nosuch"}, "lgdb: no field nosuch in table arrival\n"},
        {{demo.db() + ".arrival", "sta", "iphse"}, "lgdb: no field iphse in table arrival; did you mean iphase?\n"},
        {{nothing + ".arrival"}, "no database " + nothing + ": there is neither a descriptor file nor a table file"},
        {{demo.db()}, "'" + demo.db() + "' names no table: give DATABASE.TABLE\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args{"show"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = lgdb(args);
        EXPECT_EQ(run.status, 1) << c.message;
        // Nothing may be printed before the names are checked, not even the heading for sta, which
        // is a good name in two of the cases.
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    const Outcome usage = lgdb({"show"});
    // A command line that makes no sense gives 2, whereas a well-formed one that can't be carried
    // out gives 1.
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("usage: lgdb show DATABASE.TABLE|- [COLUMN...] [--where EXPR]"), std::string::npos)
        << usage.err;
}

TEST(LgdbShow, WhereShowsOnlyTheRecordsTheExpressionHoldsTrueFor) {
    // The shipped demo has 120 arrivals: 24 S phases, 9 at ST17 of which 3 are S.
    DemoCopy demo;
    const struct {
        // The option stands after, before and between the column names, and the columns shown must
        // be sta and iphase each time.
        std::vector<std::string> args;
        // Without the heading, hence the + 1 where the lines are counted.
        size_t records;
    } cases[] = {
        {{"sta", "iphase", "--where", "iphase == \"S\""}, 24},
        {{"--where", "sta == \"ST17\" && iphase == \"S\"", "sta", "iphase"}, 3},
        {{"sta", "--where", "sta == \"ST17\"", "iphase"}, 9},
        {{"sta", "iphase", "--where", "time < 0"}, 0},
        {{"sta", "iphase", "--where", "1"}, 120},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args{"show", demo.db() + ".arrival"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = lgdb(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const auto lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), c.records + 1) << run.out;
        EXPECT_EQ(words_of(lines[0]), (std::vector<std::string>{"sta", "iphase"}));
        // The expression is the argument after --where. Each case has the option with something
        // following it, so the index stays inside args.
        const std::string &where = c.args[static_cast<size_t>(
            std::find(c.args.begin(), c.args.end(), "--where") - c.args.begin() + 1)];
        for (size_t i = 1; i < lines.size(); i++) {
            const auto cells = words_of(lines[i]);
            ASSERT_EQ(cells.size(), 2u) << lines[i];
            // Searched for with its quotes, so that the S at the start of "ST17" doesn't count as
            // a condition on the phase.
            if (where.find("\"S\"") != std::string::npos) {
                EXPECT_EQ(cells[1], "S") << where;
            }
            if (where.find("ST17") != std::string::npos) {
                EXPECT_EQ(cells[0], "ST17") << where;
            }
        }
    }
    // Aligned as without --where: the second column starts under its name.
    const Outcome s = lgdb({"show", demo.db() + ".arrival", "sta", "iphase", "--where", "iphase == \"S\""});
    const auto lines = lines_of(s.out);
    // The heading and the 24 S phases.
    ASSERT_EQ(lines.size(), 25u);
    const size_t iphase = lines[0].find("iphase");
    // The search starts at 4 to get past the S that opens the station name: in "ST17" that is
    // characters 0 to 3.
    for (size_t i = 1; i < lines.size(); i++) EXPECT_EQ(lines[i].find('S', 4), iphase) << lines[i];
}

TEST(LgdbShow, ABadWhereFailsWithTheCompilersReasonAndShowsNothing) {
    DemoCopy demo;
    const std::string table = demo.db() + ".arrival";
    const struct {
        std::vector<std::string> args;
        // An expression that doesn't compile is a failure of the run, 1; a --where with no
        // expression, or given twice, is a wrong command line, 2.
        int status;
        std::string message;
    } cases[] = {
        {{"show", table, "sta", "--where", "iphase =="}, 1, "eval : "},
        {{"show", table, "--where", "nosuch > 3"}, 1, "nosuch"},
        {{"show", table, "sta", "--where"}, 2, "usage: lgdb show"},
        {{"show", table, "--where", "1", "--where", "0"}, 2, "usage: lgdb show"},
    };
    for (const auto &c : cases) {
        const Outcome run = lgdb(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back() << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.args.back();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// A damaged file may hold control characters in its text; they reach the
// terminal escaped, never raw.
TEST(LgdbShow, ControlCharactersInADamagedFileAreShownEscaped) {
    DemoCopy demo;
    const std::string path = demo.db() + ".site";
    std::string site = read_file(path);
    const size_t at = site.find("Alder Pass");
    ASSERT_NE(at, std::string::npos);
    // The new text has exactly the 10 bytes of the old, so the record keeps its length and the
    // fields after it their places. The length is passed explicitly because the last byte is a
    // NUL, at which a string made from the literal alone would stop.
    site.replace(at, 10, std::string("Al\x1b[2J\r\x07s\0", 10));
    write_file(path, site);
    const Outcome run = lgdb({"show", path, "sta", "staname"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_of(run.out);
    ASSERT_GT(lines.size(), 1u);
    // The name is now a single word, as the blank of "Alder Pass" was replaced too. The carriage
    // return has a short escape; the other control characters appear as \x and two hex digits.
    EXPECT_EQ(words_of(lines[1]), (std::vector<std::string>{"ST01", "Al\\x1b[2J\\r\\x07s\\x00"}));
    // Taken as unsigned, so that a byte above 0x7f would not turn negative and be mistaken for a
    // control character. The newline that ends each line is the one exception.
    for (unsigned char c : run.out) EXPECT_TRUE(c >= 0x20 || c == '\n') << static_cast<int>(c);
}

// A file of zeros the length of whole records is damage: show stops at the
// first record with the reason instead of printing a blank line for each.
TEST(LgdbShow, AFileOfZerosIsReportedNotShownAsBlankRecords) {
    DemoCopy demo;
    const std::string path = demo.db() + ".site";
    // A hundred times the old length is still a whole number of records, so the size of the file
    // gives nothing away and the damage has to be found in a record itself.
    write_file(path, std::string(read_file(path).size() * 100, '\0'));
    const Outcome run = lgdb({"show", path});
    EXPECT_EQ(run.status, 1);
    // Not even the heading is printed, as the very first record is already bad.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("record #0 of table site in database " + demo.db() + " ends in byte 0x00"),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace lgtest
