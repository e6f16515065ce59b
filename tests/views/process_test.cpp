// Processing scripts: each command on a small database of arrivals,
// associations and keyed tables, the histories made of the script lines,
// the stop at an empty result, verbose notices, the unknown-command
// handler, and the failures with their messages.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "unchecked_add.h"
#include "views_fixture.h"

namespace viewstest {
namespace {

using Rows = std::vector<std::vector<long>>;

// SetUp fills four small tables with known rows, so a test can name the rows of a view by record
// number alone. A test passes script lines to run or run_from, then compares the rows, tables and
// history of the returned pointer, and the messages drained by take_messages. Adding or reordering
// records here changes the numbers expected by the tests below.
class ProcessTest : public ViewsTest {
  protected:
    void SetUp() override {
        ViewsTest::SetUp();
        db = open();
        arrival = table(db, "arrival");
        assoc = table(db, "assoc");
        ka = table(db, "ka");
        kb = table(db, "kb");
        // arrivals 0..3: AAK 10, BBK 11, AAK 12, CCK 13 (arid); assoc pairs
        // 13 (twice) and 11 with origins.
        const struct {
            const char *sta;
            long arid;
        } arrivals[] = {{"AAK", 10}, {"BBK", 11}, {"AAK", 12}, {"CCK", 13}};
        double time = 100;
        for (auto &a : arrivals)
            ASSERT_GE(dbaddv(arrival, nullptr, "sta", a.sta, "time", time++, "arid", a.arid, nullptr), 0)
                << take_messages();
        // Two assoc records for 13 make one arrival match twice, while 10 and 12 match nothing, so
        // joins, outer joins and dbnojoin give different results. The arids are out of order: a
        // join walked by arrival meets assoc records 1, 0, 2.
        const long links[][2] = {{13, 1}, {11, 2}, {13, 3}};
        for (auto &l : links) ASSERT_GE(dbaddv(assoc, nullptr, "arid", l[0], "orid", l[1], nullptr), 0);
        // ka.a against kb.b pairs differently from ka.a against kb.a.
        for (long a : {1, 2, 3}) ASSERT_GE(dbaddv(ka, nullptr, "a", a, "x", 0L, "y", 0L, nullptr), 0);
        // Column b comes first in these pairs. On the shared name a, ka record 0 (a 1) meets kb
        // record 1. With a#b, ka record 1 (a 2) meets kb record 0, and ka record 2 (a 3) meets kb
        // records 1 and 2.
        const long bs[][2] = {{2, 9}, {3, 1}, {3, 5}};
        for (auto &b : bs) ASSERT_GE(dbaddv(kb, nullptr, "b", b[0], "a", b[1], nullptr), 0);
        // Drains what the setup may have logged, so that a test expecting no messages judges its
        // own script.
        take_messages();
    }
    // Runs the lines from `from` (the database when not given).
    Dbptr run(std::initializer_list<const char *> lines, Dbprocess_unknown unknown = nullptr) {
        return run_from(db, lines, unknown);
    }
    // The list of lines lives until dbprocess has returned. The starting pointer decides how a
    // script may begin: from the database with dbopen, from a table or view straight with an
    // operator.
    static Dbptr run_from(Dbptr from, std::initializer_list<const char *> lines, Dbprocess_unknown unknown = nullptr) {
        ListOwner script{names(lines)};
        return dbprocess(from, script.t, unknown);
    }
    // A failed query gives an empty list, which then differs from the expected names.
    static std::vector<std::string> tables_of(Dbptr view) {
        Tbl *tables = nullptr;
        if (dbquery(view, dbVIEW_TABLES, &tables) != 0) return {};
        return lgtest::texts(tables);
    }
    Dbptr db{}, arrival{}, assoc{}, ka{}, kb{};
};

TEST_F(ProcessTest, EachCommandRunsItsOperator) {
    // A row holds one record number per table, in the order of the tables list, with dbNULL where
    // an outer join found no partner. dbleftjoin puts the named table first: from kb, "dbleftjoin
    // ka a#b" gives ka, kb, and a is read from ka. dbsever keeps the row order of the view and
    // drops repeats (arrival 1, 3, 3 becomes 1, 3), whereas dbseparate gives record order (assoc
    // 0, 1, 2 instead of 1, 0, 2). dbtheta without an expression pairs everything: 2 arrivals by 3
    // assocs make 6 rows.
    struct Case {
        std::vector<const char *> lines;
        Rows rows;
        std::vector<std::string> tables;
    } cases[] = {
        {{"dbopen arrival", "dbsubset arid > 10 && sta != \"CCK\""}, {{1}, {2}}, {"arrival"}},
        {{"dbopen arrival", "dbsort sta"}, {{0}, {2}, {1}, {3}}, {"arrival"}},
        {{"dbopen arrival", "dbjoin assoc"}, {{1, 1}, {3, 0}, {3, 2}}, {"arrival", "assoc"}},
        {{"dbopen arrival", "dbjoin assoc arid"}, {{1, 1}, {3, 0}, {3, 2}}, {"arrival", "assoc"}},
        {{"dbopen arrival", "dbjoin -o assoc"},
         {{0, dbNULL}, {1, 1}, {2, dbNULL}, {3, 0}, {3, 2}},
         {"arrival", "assoc"}},
        {{"dbopen ka", "dbjoin kb"}, {{0, 1}}, {"ka", "kb"}},
        {{"dbopen ka", "dbjoin kb a#b"}, {{1, 0}, {2, 1}, {2, 2}}, {"ka", "kb"}},
        {{"dbopen kb", "dbleftjoin ka a#b"}, {{1, 0}, {2, 1}, {2, 2}}, {"ka", "kb"}},
        {{"dbopen assoc", "dbleftjoin arrival"}, {{1, 1}, {3, 0}, {3, 2}}, {"arrival", "assoc"}},
        {{"dbopen arrival", "dbnojoin assoc"}, {{0}, {2}}, {"arrival"}},
        {{"dbopen ka", "dbnojoin kb a#b"}, {{0}}, {"ka"}},
        {{"dbopen arrival", "dbtheta assoc arrival.arid == assoc.arid"}, {{1, 1}, {3, 0}, {3, 2}}, {"arrival", "assoc"}},
        {{"dbopen arrival", "dbsubset arid < 12", "dbtheta assoc"},
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}},
         {"arrival", "assoc"}},
        {{"dbopen arrival", "dbsort sta", "dbgroup sta", "dbungroup"}, {{0}, {2}, {1}, {3}}, {"arrival"}},
        {{"dbopen arrival", "dbjoin assoc", "dbsever assoc"}, {{1}, {3}}, {"arrival"}},
        {{"dbopen arrival", "dbjoin assoc", "dbsever arrival"}, {{1}, {0}, {2}}, {"assoc"}},
        {{"dbopen arrival", "dbjoin assoc", "dbseparate assoc"}, {{0}, {1}, {2}}, {"assoc"}},
        {{"dbopen arrival", "dbjoin -o assoc", "dbseparate arrival"}, {{0}, {1}, {2}, {3}}, {"arrival"}},
    };
    for (const Case &c : cases) {
        ListOwner script{newtbl(4)};
        for (const char *l : c.lines) pushtbl(script.t, const_cast<char *>(l));
        const Dbptr view = dbprocess(db, script.t, nullptr);
        const std::string what = c.lines.back();
        // The streamed take_messages() runs only when the assertion fails, so the last check of
        // the loop still sees what the script logged.
        ASSERT_GE(view.table, 0) << what << take_messages();
        EXPECT_EQ(rows_of(view), c.rows) << what;
        EXPECT_EQ(tables_of(view), c.tables) << what;
        EXPECT_EQ(take_messages(), "") << what;
    }
}

TEST_F(ProcessTest, GroupingMakesBundlesOfTypeOne) {
    const Dbptr g = run({"dbopen arrival", "dbsort sta", "dbgroup sta"});
    ASSERT_GE(g.table, 0) << take_messages();
    EXPECT_EQ(texts_of(g, "sta"), (std::vector<std::string>{"AAK", "BBK", "CCK"}));
    EXPECT_EQ(texts_of(g, "bundletype"), (std::vector<std::string>{"1", "1", "1"}));
}

TEST_F(ProcessTest, SortOptionsMayComeApartOrTogether) {
    // Two records share AAK: unique keeps the first one the walk meets.
    struct Case {
        const char *line;
        // Forward, the walk is 0, 2, 1, 3 and -u drops 2; in reverse it is 3, 1, 2, 0 and -u drops
        // 0, so the AAK record that survives depends on -r. Repeated letters and extra blanks
        // change nothing. With time among the keys no two arrivals are equal, and -u drops
        // nothing.
        std::vector<long> records;
    } cases[] = {
        {"dbsort sta", {0, 2, 1, 3}},
        {"dbsort -r sta", {3, 1, 2, 0}},
        {"dbsort -u sta", {0, 1, 3}},
        {"dbsort -r -u sta", {3, 1, 2}},
        {"dbsort -ru sta", {3, 1, 2}},
        {"dbsort -ur sta", {3, 1, 2}},
        {"dbsort -rru  -u sta", {3, 1, 2}},
        {"dbsort -r -u sta time", {3, 1, 2, 0}},
    };
    for (const Case &c : cases) {
        // The sort is the first line here because the script starts at the table; the history
        // still begins with the table's own dbopen line.
        const Dbptr view = run_from(arrival, {c.line});
        ASSERT_GE(view.table, 0) << c.line << take_messages();
        std::vector<long> got;
        for (auto &row : rows_of(view)) got.push_back(row[0]);
        EXPECT_EQ(got, c.records) << c.line;
        EXPECT_EQ(history_of(view), std::string("dbopen arrival\n") + c.line);
    }
}

// In key order the records are a 1, a 2, a 2, b 1, thus 2, 1, 3, 0, with the equal pair in record
// order. -r turns the whole walk round, the pair included (0, 3, 1, 2), and -u keeps record 1 of
// the pair.
TEST_F(ProcessTest, SortWithoutKeysUsesThePrimaryKeyAndKeepsDuplicates) {
    Dbptr left = table(db, "left");
    // Primary key (k n); records 1 and 3 share their key.
    const struct {
        const char *k;
        long n;
    } records[] = {{"b", 1}, {"a", 2}, {"a", 1}, {"a", 2}};
    for (auto &r : records) ASSERT_GE(lgtest::add_unchecked(left, nullptr, "k", r.k, "n", r.n), 0) << take_messages();
    const Rows by_key{{2}, {1}, {3}, {0}};
    for (const char *line : {"dbsort", "dbsort  "}) {
        const Dbptr view = run_from(left, {line});
        ASSERT_GE(view.table, 0) << line << take_messages();
        EXPECT_EQ(rows_of(view), by_key) << line;
    }
    // Options without keys apply to the primary key.
    struct Case {
        // A lone dash is an option word without letters: it is accepted and changes nothing.
        const char *line;
        Rows rows;
    } cases[] = {{"dbsort -", by_key}, {"dbsort -r", {{0}, {3}, {1}, {2}}}, {"dbsort -u", {{2}, {1}, {0}}}};
    for (const Case &c : cases) {
        const Dbptr view = run_from(left, {c.line});
        ASSERT_GE(view.table, 0) << c.line << take_messages();
        EXPECT_EQ(rows_of(view), c.rows) << c.line;
        EXPECT_EQ(take_messages(), "") << c.line;
    }
}

TEST_F(ProcessTest, ABadSortOptionEndsTheScript) {
    struct Case {
        const char *line, *option;
    } cases[] = {{"dbsort -x sta", "-x"}, {"dbsort -rx sta", "-rx"}, {"dbsort -r -uq sta", "-uq"}};
    for (const Case &c : cases) {
        // The second line is valid by itself, so an invalid result shows that the script did not
        // go on from the starting table. The message quotes the whole option word, its good
        // letters included.
        const Dbptr result = run_from(arrival, {c.line, "dbsort sta"});
        EXPECT_EQ(result.table, dbINVALID) << c.line;
        EXPECT_EQ(take_messages(), std::string("Unrecognized sort flags ") + c.option + "\n") << c.line;
    }
}

TEST_F(ProcessTest, TheHistoryEndsWithTheScriptLinesAsWritten) {
    // The doubled blanks tell a line copied as written from one rebuilt out of its parsed words.
    const char *lines[] = {"dbopen arrival", "dbsubset  arid >= 11", "dbsort -r  sta", "dbjoin assoc"};
    const Dbptr view = run({lines[0], lines[1], lines[2], lines[3]});
    ASSERT_GE(view.table, 0) << take_messages();
    EXPECT_EQ(history_of(view), "dbopen arrival\ndbsubset  arid >= 11\ndbsort -r  sta\ndbjoin assoc");
    EXPECT_EQ(history_of(arrival), "dbopen arrival") << "opening from the database leaves the table's history";
    // A script may start from a view; its history goes on from there.
    const Dbptr next = run_from(view, {"dbsubset orid > 1"});
    ASSERT_GE(next.table, 0) << take_messages();
    EXPECT_EQ(history_of(next), history_of(view) + "\ndbsubset orid > 1");
}

TEST_F(ProcessTest, AnEmptyResultEndsTheScriptWithoutFailure) {
    // The line after the empty subset would fail if it ran.
    const Dbptr view = run({"dbopen arrival", "dbsubset sta == \"ZZZ\"", "nosuchcommand", "dbsubset"});
    // The result is a real view of no rows, so a caller has to ask for the count to tell this
    // ending from a full run.
    ASSERT_GE(view.table, 0);
    EXPECT_EQ(count_of(view), 0);
    EXPECT_EQ(take_messages(), "");
}

TEST_F(ProcessTest, AFailedOperatorEndsTheScriptWithAnInvalidPointer) {
    // The closing dbsort could run on arrival, so the invalid pointer shows that the script
    // neither went on nor handed back the last good view.
    const Dbptr result = run({"dbopen arrival", "dbsubset nosuch > 1", "dbsort sta"});
    EXPECT_EQ(result.database, dbINVALID);
    EXPECT_EQ(result.table, dbINVALID);
    const std::string messages = take_messages();
    EXPECT_NE(messages, "");
    // The line-number notice goes with a missing argument; the failure of an operator does not add
    // it.
    EXPECT_EQ(messages.find("Failed at line"), std::string::npos) << messages;
}

// The switch takes effect with the next line and gives no notice of itself. A notice pads the line
// to 40 characters and the count to 3: the subset has 34 characters, so six blanks are added, and
// its two records print as "  2".
TEST_F(ProcessTest, VerboseGivesOneNoticePerLineAfterIt) {
    std::string expected = program_invocation_short_name;
    char line[200];
    std::snprintf(line, sizeof line, ": ## %-40s => %3ld records\n", "dbsubset sta == \"AAK\" && arid < 99", 2L);
    expected += line;
    Dbptr view{};
    const std::string notices =
        lgtest::stderr_of([&] { view = run_from(arrival, {"verbose", "dbsubset sta == \"AAK\" && arid < 99"}); });
    EXPECT_EQ(notices, expected);
    EXPECT_EQ(count_of(view), 2);

    // dbsort arid runs before verbose and gives no notice. The failing subset gives one with a
    // failure mark in place of the count, and dbsort sta gives none because it is not run.
    const std::string failed = lgtest::stderr_of(
        [&] { view = run_from(arrival, {"dbsort arid", "verbose", "dbsubset nosuch == 7", "dbsort sta"}); });
    std::snprintf(line, sizeof line, ": ## %-40s => *** failed ***\n", "dbsubset nosuch == 7");
    EXPECT_EQ(failed, program_invocation_short_name + std::string(line));
    EXPECT_EQ(view.table, dbINVALID);
}

TEST_F(ProcessTest, ADbselectLineListsToStandardErrorAndKeepsTheView) {
    Dbptr view{};
    const std::string listed =
        lgtest::stderr_of([&] { view = run({"dbopen arrival", "dbsubset arid == 11 || arid == 13", "dbselect sta arid"}); });
    EXPECT_EQ(listed, "BBK          11\nCCK          13\n");
    ASSERT_GE(view.table, 0) << take_messages();
    EXPECT_EQ(rows_of(view), (Rows{{1}, {3}}));
    // The line goes after the view's own history.
    EXPECT_EQ(history_of(view), "dbopen arrival\ndbsubset arid == 11 || arid == 13\ndbselect sta arid");
    // Without words, every field of the table.
    const std::string all = lgtest::stderr_of([&] { run({"dbopen assoc", "dbsubset orid == 2", "dbselect"}); });
    EXPECT_EQ(all, "      11        2\n");
    EXPECT_EQ(take_messages(), "");
}

// The output name is a prefix: dbunjoin writes out.arrival and out.assoc. Three calls follow: into
// fresh files, into files that hold records, which is refused, and again with overwrite. The
// second depends on the output of the first.
TEST_F(ProcessTest, DbunjoinWritesTheRecordsAndTheScriptGoesOn) {
    const std::string out = dir.file("out");
    const std::string line = "dbunjoin " + out, again = line + " overwrite";
    std::string complaints;
    Dbptr view{};
    complaints = lgtest::stderr_of([&] { view = run({"dbopen arrival", "dbjoin assoc", line.c_str()}); });
    ASSERT_GE(view.table, 0) << take_messages();
    EXPECT_EQ(complaints, "");
    EXPECT_EQ(rows_of(view), (Rows{{1, 1}, {3, 0}, {3, 2}})) << "the joined view stays current";
    EXPECT_EQ(history_of(view), "dbopen arrival\ndbjoin assoc\n" + line);
    const std::string records = lgtest::read_file(table_file("arrival"));
    // The four arrival records have one length, so a quarter of the file is one record.
    const size_t size = records.size() / 4;
    // Arrival 3 stands in two rows but is written once. The view meets the assoc records as 1, 0,
    // 2, yet they come out in record order, so that file equals its source byte for byte.
    EXPECT_EQ(lgtest::read_file(dir.file("out.arrival")), records.substr(size, size) + records.substr(3 * size, size));
    EXPECT_EQ(lgtest::read_file(dir.file("out.assoc")), lgtest::read_file(table_file("assoc")));

    // The tables now hold records: without overwriting, the call fails,
    // is reported, and the next line still runs.
    complaints = lgtest::stderr_of([&] { view = run({"dbopen arrival", "dbjoin assoc", line.c_str(), "dbsubset orid > 1"}); });
    EXPECT_NE(complaints.find("dbunjoin " + out + " failed"), std::string::npos) << complaints;
    // The refused call leaves the joined view current; orid > 1 then drops the row with assoc 0
    // (orid 1).
    EXPECT_EQ(rows_of(view), (Rows{{1, 1}, {3, 2}}));
    take_messages();
    complaints = lgtest::stderr_of([&] { view = run({"dbopen arrival", "dbsubset arid == 13", "dbjoin assoc", again.c_str()}); });
    EXPECT_EQ(complaints, "");
    // One record is left, so overwriting replaces the earlier contents instead of adding to them.
    EXPECT_EQ(lgtest::read_file(dir.file("out.arrival")), records.substr(3 * size, size));
    EXPECT_EQ(take_messages(), "");
    Dbptr target{};
    ASSERT_EQ(dbopen(const_cast<char *>(out.c_str()), const_cast<char *>("r"), &target), 0);
    dbclose(target);
}

struct Handled {
    std::vector<std::string> lines;
    std::vector<long> tables;
};
// The handler is a plain function, so the record of its calls lives outside the test and has to be
// cleared before use.
Handled handled;

// The returned pointer becomes the current view for the next line. The fixed subset keeps arrivals
// 2 and 3 (arid 12 and 13) whatever the line says, so a call also shows in the row count.
Dbptr handler(Dbptr db, char *line) {
    handled.lines.push_back(line);
    handled.tables.push_back(static_cast<long>(db.table));
    return dbsubset(db, const_cast<char *>("arid > 11"), nullptr);
}

TEST_F(ProcessTest, UnknownCommandsGoToTheHandlerOrEndTheScript) {
    handled = {};
    const Dbptr view = run({"dbopen arrival", "keep  the late ones", "dbsort -r arid"}, handler);
    ASSERT_GE(view.table, 0) << take_messages();
    EXPECT_EQ(handled.lines, (std::vector<std::string>{"keep  the late ones"}));
    EXPECT_EQ(handled.tables, (std::vector<long>{arrival.table}));
    EXPECT_EQ(rows_of(view), (Rows{{3}, {2}}));
    // The history carries the line as given, not the dbsubset that the handler ran.
    EXPECT_EQ(history_of(view), "dbopen arrival\nkeep  the late ones\ndbsort -r arid");

    const Dbptr refused = run({"dbopen arrival", "keep  the late ones", "dbsort sta"});
    EXPECT_EQ(refused.table, dbINVALID);
    EXPECT_EQ(refused.database, dbINVALID);
    EXPECT_EQ(take_messages(), "Unrecognized command in dbprocess 'keep  the late ones'\n");
}

// Unlike a failed operator, a missing argument stops the script but returns the last good view,
// here the four sorted arrivals, and reports the line, counted from 1. Blanks do not count as an
// argument, nor does -o for dbjoin. The first message names the bare command, the second quotes
// the line with its blanks. With the handler passed in, an empty line sent to it would show as two
// rows instead of four.
TEST_F(ProcessTest, AMissingArgumentEndsTheScriptAfterItsLine) {
    struct Case {
        const char *line;
        const char *message;
    } cases[] = {
        {"dbsubset", "Missing argument for dbsubset in dbprocess\n"},
        {"dbsubset  \t ", "Missing argument for dbsubset in dbprocess\n"},
        {"dbjoin", "Missing argument for dbjoin in dbprocess\n"},
        {"dbjoin -o", "Missing argument for dbjoin in dbprocess\n"},
        {"dbleftjoin  ", "Missing argument for dbleftjoin in dbprocess\n"},
        {"dbgroup", "Missing argument for dbgroup in dbprocess\n"},
        {"dbopen", "Missing argument for dbopen in dbprocess\n"},
        {"dbopen ", "Missing argument for dbopen in dbprocess\n"},
        {"dbnojoin", "Missing argument for dbnojoin in dbprocess\n"},
        {"dbtheta", "Missing argument for dbtheta in dbprocess\n"},
        {"dbsever ", "Missing argument for dbsever in dbprocess\n"},
        {"dbseparate", "Missing argument for dbseparate in dbprocess\n"},
        {"dbunjoin", "Missing argument for dbunjoin in dbprocess\n"},
        {"", "Empty command line in dbprocess\n"},
        {" \t ", "Empty command line in dbprocess\n"},
    };
    for (const Case &c : cases) {
        // The line after the failing one would change the pointer if it ran.
        const Dbptr result = run({"dbopen arrival", "dbsort arid", c.line, "dbsubset arid > 11"}, handler);
        ASSERT_GE(result.table, 0) << '\'' << c.line << '\'';
        EXPECT_EQ(count_of(result), 4) << '\'' << c.line << '\'';
        // Like any line that keeps the current view, it is written after
        // the view's history.
        EXPECT_EQ(history_of(result), std::string("dbopen arrival\ndbsort arid\n") + c.line) << '\'' << c.line << '\'';
        EXPECT_EQ(take_messages(), std::string(c.message) + "Failed at line #3 : '" + c.line + "'\n")
            << '\'' << c.line << '\'';
    }
}

// The second line would succeed from the database, so an invalid result shows that the script
// stopped at the first.
TEST_F(ProcessTest, ATableThatCannotBeOpenedEndsTheScript) {
    const Dbptr result = run({"dbopen nosuch", "dbopen arrival"});
    EXPECT_EQ(result.table, dbINVALID);
    const std::string messages = take_messages();
    EXPECT_NE(messages.find("Couldn't open table nosuch\n"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("Failed at line"), std::string::npos) << messages;
}

// With no lines nothing is opened or computed: the four parts of the pointer come back unchanged
// and the history gains no line.
TEST_F(ProcessTest, AnEmptyScriptReturnsTheStartingPointer) {
    const Dbptr result = run_from(arrival, {});
    EXPECT_EQ(std::make_tuple(result.database, result.table, result.field, result.record),
              std::make_tuple(arrival.database, arrival.table, arrival.field, arrival.record));
    EXPECT_EQ(history_of(arrival), "dbopen arrival");
}

}  // namespace
}  // namespace viewstest
