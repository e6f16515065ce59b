// Taking views apart: the record sets a view, table or grouped table
// uses, the separated and severed views with their histories, and the
// copies dbunjoin writes into another database, whole or not at all, also
// when the writer is killed at any step.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

#include "storage/table_set_change.h"
#include "views_fixture.h"

namespace viewstest {
namespace {

// Runs dbuntangle, dbseparate, dbsever and dbunjoin over small views built by hand and compares
// the results with record numbers worked out from the rows. UntangleTest fills arrival and assoc
// with six known records, view() builds rows of pointers to them, and sets_of() turns a gathered
// map into a comparable value. UnjoinTest adds a target database named out in the test's
// directory, whose table files are compared byte for byte with the source records. The tests that
// limit file size or kill the writer run it in child processes, so the test process keeps its own
// limits and hook state.
bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

using Sets = std::map<std::string, std::vector<long>>;

// Flattens the map into standard containers so that one EXPECT_EQ checks table names and members
// together. The vectors keep the order in which tblstbl lists a set, so expected members are
// written in ascending order. The map stays the caller's, to be freed with dbfree_untangle.
Sets sets_of(Arr *map) {
    Sets out;
    Tbl *keys = keysarr(map);
    for (long i = 0; i < maxtbl(keys); i++) {
        auto *name = static_cast<const char *>(gettbl(keys, i));
        Tbl *members = tblstbl(static_cast<Stbl *>(getarr(map, name)));
        out[name] = numbers(members);
        // The null second argument frees the list without freeing its elements; the caller goes on
        // using the map they came from.
        freetbl(members, nullptr);
    }
    freetbl(keys, nullptr);
    return out;
}

class UntangleTest : public ViewsTest {
  protected:
    void SetUp() override {
        ViewsTest::SetUp();
        db = open();
        arrival = table(db, "arrival");
        assoc = table(db, "assoc");
        // Record i gets arid i + 1 in both tables and orid 10 + i in assoc, so a field value tells
        // which record it came from: orid 13 is assoc record 3. Records 0 to 2 have sta AAA and 3
        // to 5 have BBB, which gives the grouping tests two groups.
        for (long i = 0; i < 6; i++) {
            const char *sta = i < 3 ? "AAA" : "BBB";
            // These values go through a variadic call, which does not convert them to the field's
            // type, so time is computed as a double and the list ends with a null pointer.
            ASSERT_GE(dbaddv(arrival, nullptr, "sta", sta, "time", 100.0 + static_cast<double>(i), "arid", i + 1,
                             nullptr),
                      0)
                << take_messages();
            ASSERT_GE(dbaddv(assoc, nullptr, "arid", i + 1, "orid", 10 + i, nullptr), 0) << take_messages();
        }
    }
    // A view over arrival and assoc holding the given rows of record
    // numbers (dbNULL for a null record).
    Dbptr view(const std::vector<std::pair<long, long>> &rows) {
        ListOwner over{names({"arrival", "assoc"})};
        Dbptr v = dbtbl2view(db, nullptr, over.t);
        EXPECT_GE(v.table, 0) << take_messages();
        // Rows are added in the order given, repeats included. The tests rely on that to tell
        // first-seen order from record order.
        for (auto [a, b] : rows) add_row(v, Dbptr{db.database, arrival.table, dbALL, a},
                                         Dbptr{db.database, assoc.table, dbALL, b});
        return v;
    }
    static void add_row(Dbptr v, Dbptr first, Dbptr second) {
        // A view row is passed as a raw array with one pointer per table, in the order the view
        // names them. Two entries fit just the two-table views made by view(); the three-table
        // test builds its own array.
        Dbptr row[2] = {first, second};
        EXPECT_GE(dbadd(v, reinterpret_cast<char *>(row)), 0) << take_messages();
    }
    std::string record_bytes(Dbptr t, long r) {
        // The buffer starts as an empty string, so a failed dbget reports a failure and still
        // returns a terminated string. A record with its terminator must fit in 256 bytes.
        char buf[256] = "";
        EXPECT_EQ(dbget(at(t, r), buf), 0);
        return buf;
    }
    Dbptr db{}, arrival{}, assoc{};
};

TEST_F(UntangleTest, GathersEachTablesRecordsOnceInOrder) {
    Dbptr v = view({{4, 0}, {2, 1}, {4, 2}, {1, dbNULL}});
    // A pointer into another database is not this database's record.
    add_row(v, Dbptr{db.database + 1, arrival.table, dbALL, 3}, Dbptr{db.database, assoc.table, dbALL, 5});
    // The map starts null and dbuntangle creates it; passing the same variable again adds to what
    // is there.
    Arr *map = nullptr;
    ASSERT_EQ(dbuntangle(v, &map), 0) << take_messages();
    // Arrival 4 occurs twice but is listed once, and the null assoc record adds nothing. In the
    // row with the foreign pointer, arrival 3 is left out while assoc 5 still counts, so pointers
    // are judged one by one, not by row.
    EXPECT_EQ(sets_of(map), (Sets{{"arrival", {1, 2, 4}}, {"assoc", {0, 1, 2, 5}}}));
    // A second call adds to the same map.
    Dbptr more = view({{5, 3}});
    ASSERT_EQ(dbuntangle(more, &map), 0) << take_messages();
    EXPECT_EQ(sets_of(map), (Sets{{"arrival", {1, 2, 4, 5}}, {"assoc", {0, 1, 2, 3, 5}}}));
    dbfree_untangle(map);
}

TEST_F(UntangleTest, ABaseTableStandsForItsRecordsOrItsRange) {
    Arr *map = nullptr;
    ASSERT_EQ(dbuntangle(arrival, &map), 0) << take_messages();
    EXPECT_EQ(sets_of(map), (Sets{{"arrival", {0, 1, 2, 3, 4, 5}}}));
    dbfree_untangle(map);
    // The freed map must be forgotten here, since dbuntangle would otherwise take the old pointer
    // as a map to add to.
    map = nullptr;
    Dbptr range = arrival;
    // With record and field both set, the pointer means the records from record up to but not
    // including field: 2 and 4 give 2 and 3.
    range.record = 2;
    range.field = 4;
    ASSERT_EQ(dbuntangle(range, &map), 0) << take_messages();
    EXPECT_EQ(sets_of(map), (Sets{{"arrival", {2, 3}}}));
    dbfree_untangle(map);
}

TEST_F(UntangleTest, AGroupedTableIsGatheredThroughItsBundles) {
    // Sorted by sta, the rows pointing to arrival 0 (AAA) come before those pointing to 5 and 3
    // (BBB), so grouping makes two bundles. The sets must hold the records behind the bundles, not
    // the two group rows.
    Dbptr v = view({{5, 5}, {0, 0}, {3, 3}, {0, 1}});
    ListOwner keys{names({"sta"})};
    Dbptr sorted = dbsort(v, keys.t, 0, nullptr);
    ASSERT_GE(sorted.table, 0) << take_messages();
    Dbptr grouped = dbgroup(sorted, keys.t, nullptr, 1);
    ASSERT_EQ(count_of(grouped), 2) << take_messages();
    Arr *map = nullptr;
    ASSERT_EQ(dbuntangle(grouped, &map), 0) << take_messages();
    EXPECT_EQ(sets_of(map), (Sets{{"arrival", {0, 3, 5}}, {"assoc", {0, 1, 3, 5}}}));
    dbfree_untangle(map);

    Dbptr separated = dbseparate(grouped, const_cast<char *>("assoc"));
    ASSERT_GE(separated.table, 0) << take_messages();
    // The distinct assoc records are 0, 1, 3 and 5, and orid is 10 plus the record number.
    EXPECT_EQ(texts_of(separated, "orid"), (std::vector<std::string>{"10", "11", "13", "15"}));
}

TEST_F(UntangleTest, WhatCannotBeCountedFails) {
    Arr *map = nullptr;
    EXPECT_EQ(dbuntangle(Dbptr{db.database, 999, dbALL, dbALL}, &map), dbINVALID);
    take_messages();
    dbfree_untangle(map);
}

TEST_F(UntangleTest, SeparatingGivesTheDistinctRecordsInRecordOrder) {
    Dbptr v = view({{4, 0}, {2, 1}, {4, 2}, {1, dbNULL}});
    Dbptr a = dbseparate(v, const_cast<char *>("arrival"));
    ASSERT_GE(a.table, 0) << take_messages();
    // The view meets arrival as 4, 2, 4, 1. The result is ordered by record number, unlike
    // dbsever, which keeps the order of the rows.
    EXPECT_EQ(rows_of(a), (std::vector<std::vector<long>>{{1}, {2}, {4}}));
    EXPECT_EQ(history_of(a), "dbopen arrival\ndbseparate arrival");
    // The null record of the outer row adds nothing.
    Dbptr b = dbseparate(v, const_cast<char *>("assoc"));
    EXPECT_EQ(rows_of(b), (std::vector<std::vector<long>>{{0}, {1}, {2}}));
    EXPECT_EQ(dbseparate(v, const_cast<char *>("origin")).table, dbINVALID);
}

TEST_F(UntangleTest, SeveringKeepsTheFirstOfEachRemainingRow) {
    Dbptr v = view({{4, 0}, {2, 1}, {4, 2}, {2, 3}});
    // Without assoc the rows read 4, 2, 4, 2; the later repeats drop out and 4 stays ahead of 2.
    // The last argument names the new view, so it can then be looked up as kept.
    Dbptr s = dbsever(v, const_cast<char *>("assoc"), const_cast<char *>("kept"));
    ASSERT_GE(s.table, 0) << take_messages();
    EXPECT_EQ(rows_of(s), (std::vector<std::vector<long>>{{4}, {2}}));
    EXPECT_EQ(table(db, "kept").table, s.table);
    EXPECT_EQ(history_of(s), history_of(v) + "\ndbsever assoc");

    Dbptr t = dbsever(v, const_cast<char *>("arrival"), nullptr);
    // The same rows without arrival point to assoc 0, 1, 2 and 3, which are all different, so no
    // row is lost.
    EXPECT_EQ(rows_of(t), (std::vector<std::vector<long>>{{0}, {1}, {2}, {3}}));
}

TEST_F(UntangleTest, ATableTwiceInAViewCountsInBothPlaces) {
    ListOwner over{names({"arrival", "assoc", "arrival"})};
    Dbptr v = dbtbl2view(db, nullptr, over.t);
    ASSERT_GE(v.table, 0) << take_messages();
    // Arrival is taken from the first and third columns, {0, 2} and {3, 5}, and merged into one
    // set. Assoc 1 occurs in two rows and is counted once.
    const long rows[][3] = {{0, 1, 3}, {2, 1, 3}, {2, 4, 5}};
    for (const auto &r : rows) {
        Dbptr row[3] = {{db.database, arrival.table, dbALL, r[0]},
                        {db.database, assoc.table, dbALL, r[1]},
                        {db.database, arrival.table, dbALL, r[2]}};
        ASSERT_GE(dbadd(v, reinterpret_cast<char *>(row)), 0) << take_messages();
    }
    Arr *map = nullptr;
    ASSERT_EQ(dbuntangle(v, &map), 0) << take_messages();
    EXPECT_EQ(sets_of(map), (Sets{{"arrival", {0, 2, 3, 5}}, {"assoc", {1, 4}}}));
    dbfree_untangle(map);
    // Severed, both places go, and what is left is the other table's.
    Dbptr s = dbsever(v, const_cast<char *>("arrival"), nullptr);
    ASSERT_GE(s.table, 0) << take_messages();
    EXPECT_EQ(rows_of(s), (std::vector<std::vector<long>>{{1}, {4}}));
    EXPECT_EQ(texts_of(s, "orid"), (std::vector<std::string>{"11", "14"}));
}

TEST_F(UntangleTest, SeveringRefusesWhatItCannotDo) {
    Dbptr v = view({{0, 0}});
    // This view has just arrival left, so severing arrival from it in the first case would leave a
    // view of no tables.
    Dbptr one = dbsever(v, const_cast<char *>("assoc"), nullptr);
    ASSERT_GE(one.table, 0) << take_messages();
    struct Case {
        Dbptr from;
        const char *table;
        std::string message;
    } cases[] = {
        {one, "arrival", "No tables left after dbsever\n"},
        {v, "origin", "Table origin not found in view\n"},
        {arrival, "arrival", "Table arrival not found in view\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dbsever(c.from, const_cast<char *>(c.table), nullptr).table, dbINVALID);
        // The whole log is compared, so each refusal must give exactly one message. take_messages
        // also empties the log for the next case.
        EXPECT_EQ(take_messages(), c.message);
    }
    EXPECT_EQ(dbsever(Dbptr{db.database, 999, dbALL, dbALL}, const_cast<char *>("assoc"), nullptr).table, dbINVALID);
    EXPECT_NE(take_messages().find("can't find tables which make up view"), std::string::npos);
}

class UnjoinTest : public UntangleTest {
  protected:
    // Joins the records' bytes in the order listed. Table files are written in record order, so
    // callers list the numbers ascending whatever the order of the view's rows.
    std::string expected(Dbptr t, std::initializer_list<long> records) {
        std::string out;
        for (long r : records) out += record_bytes(t, r);
        return out;
    }
    std::string out_file(const char *table) { return lgtest::read_file(table_file(table, "out")); }
    int unjoin(Dbptr from, int overwrite) {
        // dbunjoin takes a non-const name, so it gets a local copy. Overwrite 0 refuses to replace
        // table files that hold records, and 1 replaces them.
        std::string target = dir.file("out");
        return dbunjoin(from, target.data(), overwrite);
    }
};

TEST_F(UnjoinTest, WritesEachConstituentsRecordsIntoANewDatabase) {
    Dbptr v = view({{4, 0}, {2, 1}, {4, 2}, {1, dbNULL}});
    ASSERT_EQ(unjoin(v, 0), 0) << take_messages();
    EXPECT_EQ(lgtest::read_file(dir.file("out")), "# Ledgerine Database Descriptor file\nschema views\n");
    EXPECT_EQ(out_file("arrival"), expected(arrival, {1, 2, 4}));
    EXPECT_EQ(out_file("assoc"), expected(assoc, {0, 1, 2}));
    const std::vector<std::string> files = lgtest::dir_entries(dir.path());
    // The three are the descriptor and one file for each of the two tables.
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string &f) { return f.rfind("out", 0) == 0; }),
              3);
    // No file whose name starts with a dot may stay behind once the change is complete.
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string &f) { return f[0] == '.'; }), 0);
}

TEST_F(UnjoinTest, RefusesTablesThatHoldRecordsUnlessTold) {
    Dbptr v = view({{4, 0}, {2, 1}});
    lgtest::write_file(dir.file("out"), "views\n");
    std::string old = record_bytes(arrival, 5);
    lgtest::write_file(table_file("arrival", "out"), old);
    EXPECT_EQ(unjoin(v, 0), dbINVALID);
    EXPECT_NE(take_messages().find("Won't write over existing table file "), std::string::npos);
    EXPECT_EQ(out_file("arrival"), old);
    // Nothing stood in the way of assoc, yet it must not be written: one refused table stops the
    // whole copy.
    EXPECT_FALSE(exists(table_file("assoc", "out")));

    // Told to, it replaces them, and the open target reads the new file.
    ASSERT_EQ(unjoin(v, 1), 0) << take_messages();
    EXPECT_EQ(out_file("arrival"), expected(arrival, {2, 4}));
    EXPECT_EQ(out_file("assoc"), expected(assoc, {0, 1}));
    std::string target = dir.file("out");
    Dbptr out{};
    ASSERT_EQ(dbopen(target.data(), const_cast<char *>("r"), &out), 0);
    EXPECT_EQ(count_of(table(out, "arrival")), 2);
    EXPECT_EQ(texts_of(table(out, "arrival"), "arid"), (std::vector<std::string>{"3", "5"}));
    dbclose(out);
}

TEST_F(UnjoinTest, AGroupedTableWritesTheTablesItsBundlesPointInto) {
    ListOwner keys{names({"sta"})};
    // The rows are given with arrival 5 first and sorting by sta turns them round, but both files
    // still come out in record order: assoc 2 before 4, although its group comes second.
    Dbptr sorted = dbsort(view({{5, 2}, {0, 4}}), keys.t, 0, nullptr);
    Dbptr grouped = dbgroup(sorted, keys.t, nullptr, 1);
    ASSERT_GE(grouped.table, 0) << take_messages();
    ASSERT_EQ(unjoin(grouped, 0), 0) << take_messages();
    EXPECT_EQ(out_file("arrival"), expected(arrival, {0, 5}));
    EXPECT_EQ(out_file("assoc"), expected(assoc, {2, 4}));
}

TEST_F(UnjoinTest, WhatCannotBeCountedIsAFailure) {
    EXPECT_EQ(unjoin(Dbptr{db.database, 999, dbALL, dbALL}, 0), dbINVALID);
    EXPECT_NE(take_messages().find("dbunjoin can't count the records of (no table)"), std::string::npos);
    // The failure must come before the target is created, so not even a descriptor is left.
    EXPECT_FALSE(exists(dir.file("out")));
}

TEST_F(UnjoinTest, AWriteThatFailsHalfWayLeavesTheOldTable) {
    Dbptr v = view({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    lgtest::write_file(dir.file("out"), "views\n");
    const std::string old = record_bytes(arrival, 5);
    lgtest::write_file(table_file("arrival", "out"), old);
    const long size = static_cast<long>(old.size());
    // The size limit holds for the rest of a process's life, so it is set in a child. The exit
    // codes tell which step went wrong: 10 setting the limit, 11 the call's result, 12 its
    // message.
    const int code = lgtest::in_child([&] {
        // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
        // the write return an error that dbunjoin has to handle.
        signal(SIGXFSZ, SIG_IGN);
        // Arrival needs four records of this size, so the limit falls three bytes into the third
        // and the write fails after part of the data is out.
        struct rlimit limit{static_cast<rlim_t>(2 * size + 3), static_cast<rlim_t>(2 * size + 3)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        // Messages logged before the fork are dropped, so the search below sees just those of this
        // call.
        elog_clear_register(0);
        if (unjoin(v, 1) != dbINVALID) return 11;
        return take_messages().find("Can't write the new file ") != std::string::npos ? 0 : 12;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out_file("arrival"), old);
    const std::vector<std::string> files = lgtest::dir_entries(dir.path());
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string &f) { return f[0] == '.'; }), 0);
}

// These are set and counted in the child, whose memory is its own. The parent's values stay 0, so
// each new child counts from the start.
int kill_at = 0, steps_seen = 0;
void kill_at_step(const char *) {
    // SIGKILL can't be caught, so no cleanup runs and the files stay as the step left them. The
    // count is raised before the comparison, so a kill_at of 0 matches no step.
    if (++steps_seen == kill_at) kill(getpid(), SIGKILL);
}

// Overwritten by another view's records and killed after any step of the
// change, the target reads as the first view's tables until the next
// writer, which leaves it wholly the one or wholly the other: never one
// table of each.
TEST_F(UnjoinTest, KilledAtAnyStepTheTargetHoldsTheTablesOfOneView) {
    Dbptr first = view({{0, 0}, {1, 1}});
    Dbptr second = view({{2, 3}, {4, 4}, {5, 5}});
    // The two views share no record, so a mixture of their tables can equal neither text.
    const std::string ones = expected(arrival, {0, 1}) + " | " + expected(assoc, {0, 1});
    const std::string others = expected(arrival, {2, 4, 5}) + " | " + expected(assoc, {3, 4, 5});
    const std::string target = dir.file("out"), seen = dir.file("seen");
    // Only children open the target, each anew, as other programs would.
    auto look = [&](const char *mode) {
        const int rc = lgtest::in_child([&] {
            Dbptr out;
            if (dbopen(const_cast<char *>(target.c_str()), const_cast<char *>(mode), &out) != 0) return 10;
            std::string text;
            for (const char *name : {"arrival", "assoc"}) {
                Dbptr t = table(out, name);
                long n = 0;
                dbquery(t, dbRECORD_COUNT, &n);
                text += std::string(text.empty() ? "" : " | ");
                for (t.record = 0; t.record < n; t.record++) {
                    char buf[256] = "";
                    if (dbget(t, buf) != 0) return 11;
                    text += buf;
                }
            }
            lgtest::write_file(seen, text);
            return 0;
        });
        return rc == 0 ? lgtest::read_file(seen) : "look failed " + std::to_string(rc);
    };
    int steps = 0;
    // Each round restores the first view's tables, then kills the writer one step later than
    // before. The loop ends when the writer outlives its steps and exits with 0, which happens in
    // round 10.
    for (int k = 1;; k++) {
        SCOPED_TRACE("killed after step " + std::to_string(k));
        ASSERT_EQ(lgtest::in_child([&] { return unjoin(first, 1); }), 0);
        ASSERT_EQ(look("r"), ones);
        const int rc = lgtest::in_child([&] {
            kill_at = k;
            lg_storage::set_change_step_hook(kill_at_step);
            return unjoin(second, 1);
        });
        if (rc == 0) break;  // past the last step
        // A child ended by a signal gives -1; another value would mean that dbunjoin returned with
        // an error.
        ASSERT_EQ(rc, -1);
        steps = k;
        // Readers see the first view's tables until the change is done.
        EXPECT_EQ(look("r"), k < 8 ? ones : others);
        // Torn until the intent is whole (after locked, planned, written
        // and kept), finished from then on.
        EXPECT_EQ(look("r+"), k <= 4 ? ones : others);
        const std::vector<std::string> files = lgtest::dir_entries(dir.path());
        EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string &f) { return f[0] == '.'; }), 0);
    }
    // locked, planned, written, kept, recorded, two renames, done,
    // finished.
    EXPECT_EQ(steps, 9);
    EXPECT_EQ(look("r"), others);
}

}  // namespace
}  // namespace viewstest
