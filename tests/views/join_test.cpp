// The key join, dbnojoin and dbtheta: the split among workers, inferred
// and given keys, outer joins and the unmatched list, step texts, and the
// refusals of bad input.
#include "views_fixture.h"

namespace viewstest {
namespace {

// Tests the joins from the division of work up to the finished view. The first two tests need no
// database: they check how records are split into ranges and how many workers are allowed. The
// rest share linked arrival and assoc records, plus empty left and right tables, and compare a
// view's rows as record numbers, one per table, along with its history text and the list of
// records without partner.
TEST(WorkerSplit, RecordsAreDividedAsTheJoinsDivideThem) {
    struct Case {
        long n, maxthreads, perthread, nthreads;
        std::vector<std::pair<long, long>> ranges;
    } cases[] = {
        {250, 8, 100, 3, {{0, 100}, {100, 200}, {200, 250}}},
        {200, 1, 200, 2, {{0, 200}, {200, 200}}},
        {0, 8, 100, 1, {{0, 0}}},
        {1000, 8, 125, 9, {{0, 125}, {125, 250}, {250, 375}, {375, 500}, {500, 625}, {625, 750}, {750, 875}, {875, 1000}, {1000, 1000}}},
    };
    // The ranges follow from n / maxthreads records per worker, but at least 100, and n /
    // perthread + 1 workers. So 250 gives 100 each and 3 workers, while 1000 over 8 gives 125 each
    // and a ninth worker with the empty range {1000, 1000}.
    for (const Case &c : cases) {
        const lg_views::WorkerSplit s = lg_views::split_records(c.n, c.maxthreads);
        EXPECT_EQ(s.perthread, c.perthread) << c.n;
        // Must be an ASSERT: the loop below uses nthreads to index the expected ranges.
        ASSERT_EQ(s.nthreads, c.nthreads) << c.n;
        for (long i = 0; i < s.nthreads; i++)
            EXPECT_EQ(std::make_pair(s.start(i), s.end(i, c.n)), c.ranges[static_cast<size_t>(i)]) << c.n << " #" << i;
    }
}

TEST(WorkerSplit, NoThreadsMeansOneWorkerAtATime) {
    lgtest::ScopedEnv off("DBNOTHREADS", std::string("1"));
    EXPECT_EQ(lg_views::max_workers(), 1);
    // Unsets the variable for the rest of the test. The two results differ within one process, so
    // max_workers has to look at the environment on each call.
    lgtest::ScopedEnv on("DBNOTHREADS", std::nullopt);
    EXPECT_EQ(lg_views::max_workers(), 2L * sysncpu());
}

class JoinTest : public ViewsTest {
  protected:
    void SetUp() override {
        ViewsTest::SetUp();
        db = open();
        arrival = table(db, "arrival");
        assoc = table(db, "assoc");
        left = table(db, "left");
        right = table(db, "right");
        // A fatal failure inside the helper returns only from the helper; this wrapper stops SetUp
        // as well.
        ASSERT_NO_FATAL_FAILURE(add_linked_arrivals(arrival, assoc));
    }
    Dbptr db{}, arrival{}, assoc{}, left{}, right{};
};

TEST_F(JoinTest, InferredKeysPairEachRecordWithItsPartnersInRecordOrder) {
    Tbl *unmatched = nullptr;
    // Null key arguments leave the choice of keys to dbjoin. Arrival records 0 and 2 have no
    // partner, so they appear in the unmatched list and not in the view.
    Dbptr view = dbjoin(arrival, assoc, nullptr, nullptr, 0, &unmatched, nullptr);
    ASSERT_GE(view.table, 0) << take_messages();
    ListOwner own{unmatched};
    // assoc records 0 and 2 both name arid 13; they follow in index order.
    EXPECT_EQ(rows_of(view), (std::vector<std::vector<long>>{{1, 1}, {3, 0}, {3, 2}}));
    EXPECT_EQ(numbers(unmatched), (std::vector<long>{0, 2}));
    EXPECT_EQ(history_of(view), "dbopen arrival\ndbjoin assoc");
}

TEST_F(JoinTest, OuterJoinKeepsRecordsWithoutPartnerBesideTheNullRow) {
    Tbl *k1 = nullptr, *k2 = nullptr, *unmatched = nullptr;
    // The key lists start out null and are passed by address, so dbjoin hands back the keys it
    // inferred. The test then owns them, along with the unmatched list.
    Dbptr view = dbjoin(arrival, assoc, &k1, &k2, 1, &unmatched, const_cast<char *>("aa"));
    ASSERT_GE(view.table, 0) << take_messages();
    ListOwner o1{k1}, o2{k2}, o3{unmatched};
    EXPECT_EQ(lgtest::texts(k1), (std::vector<std::string>{"arid"}));
    EXPECT_EQ(lgtest::texts(k2), (std::vector<std::string>{"arid"}));
    EXPECT_EQ(rows_of(view), (std::vector<std::vector<long>>{{0, dbNULL}, {1, 1}, {2, dbNULL}, {3, 0}, {3, 2}}));
    EXPECT_EQ(numbers(unmatched), (std::vector<long>{0, 2}));
    EXPECT_EQ(history_of(view), "dbopen arrival\ndbjoin -o assoc");
    // The null row's fields read as nulls.
    Dbptr f = dblookup(view, nullptr, nullptr, const_cast<char *>("orid"), nullptr);
    // Row 0 pairs arrival 0 with the null row, as the rows above show.
    f.record = 0;
    long orid = 0;
    ASSERT_EQ(dbgetv(f, nullptr, "assoc.orid", &orid, nullptr), 0) << take_messages();
    EXPECT_EQ(orid, -1);
}

TEST_F(JoinTest, GivenKeyPairsAreWrittenWithTwoBlanksBetween) {
    // The second pair sets a time against an interval. In the step a pair with the same name on
    // both sides is written once, as k, and a differing pair is joined by #.
    ListOwner k1{names({"k", "time"})}, k2{names({"k", "time::endtime"})};
    Dbptr view = dbjoin(left, right, &k1.t, &k2.t, 0, nullptr, nullptr);
    ASSERT_GE(view.table, 0) << take_messages();
    EXPECT_EQ(history_of(view), "dbopen left\ndbjoin  k  time#time::endtime right");
    EXPECT_EQ(count_of(view), 0);
}

TEST_F(JoinTest, EmptyFirstTableGivesAnEmptyViewWithItsStep) {
    Dbptr view = dbjoin(table(db, "origin"), assoc, nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_GE(view.table, 0) << take_messages();
    EXPECT_EQ(count_of(view), 0);
    // Unlike an empty grouping, an empty join still records its step.
    EXPECT_EQ(history_of(view), "dbopen origin\ndbjoin assoc");
}

TEST_F(JoinTest, JoinOfAJoinIsAViewOverAllThree) {
    Dbptr origin = table(db, "origin");
    // Record o - 1 gets orid o, so the record numbers of origin in the joined rows show each assoc
    // record's orid.
    for (long o = 1; o <= 3; o++) ASSERT_GE(dbaddv(origin, nullptr, "orid", o, "time", 50.0 * o, nullptr), 0);
    Dbptr aa = dbjoin(arrival, assoc, nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_GE(aa.table, 0) << take_messages();
    ListOwner k{names({"orid"})};
    Dbptr all = dbjoin(aa, origin, &k.t, &k.t, 0, nullptr, nullptr);
    ASSERT_GE(all.table, 0) << take_messages();
    // The rows of the first join are kept and extended by one column: assoc records 0, 1 and 2
    // carry orid 1, 2 and 3, which are origin records 0, 1 and 2.
    EXPECT_EQ(rows_of(all), (std::vector<std::vector<long>>{{1, 1, 1}, {3, 0, 0}, {3, 2, 2}}));
    EXPECT_EQ(history_of(all), "dbopen arrival\ndbjoin assoc\ndbjoin  orid origin");
}

TEST_F(JoinTest, BadInputFailsWithItsMessageAndLeavesNoView) {
    long before = 0;
    // Slots from this number on belong to views made by the cases below.
    dbquery(db, dbTABLE_COUNT, &before);
    struct Case {
        const char *what;
        std::function<Dbptr()> call;
        std::string message;
    } cases[] = {
        {"no keys", [&] { return dbjoin(table(db, "word"), arrival, nullptr, nullptr, 0, nullptr, nullptr); },
         "No keys join tables word and arrival\n"},
        {"text against number",
         [&] {
             ListOwner k1{names({"k"})}, k2{names({"n"})};
             return dbjoin(left, right, &k1.t, &k2.t, 0, nullptr, nullptr);
         },
         "do not compare"},
        {"unknown key field",
         [&] {
             ListOwner k1{names({"nosuch"})}, k2{names({"k"})};
             return dbjoin(left, right, &k1.t, &k2.t, 0, nullptr, nullptr);
         },
         "nosuch"},
        {"unknown table", [&] { return dbjoin(arrival, Dbptr{db.database, 999, dbALL, dbALL}, nullptr, nullptr, 0, nullptr, nullptr); }, ""},
        {"theta that fails",
         [&] { return dbtheta(arrival, assoc, const_cast<char *>("arrival.arid / (assoc.arid - 11) > 0"), 0, nullptr); },
         "integer division by zero"},
        {"theta that does not compile",
         [&] { return dbtheta(arrival, assoc, const_cast<char *>("nosuch > 1"), 0, nullptr); }, "nosuch"},
    };
    // The failing theta gets through a pair first: assoc record 0 has arid 13 and divides by 2,
    // then record 1 has arid 11 and divides by zero. A view already begun must therefore be taken
    // back.
    for (Case &c : cases) {
        take_messages();
        Dbptr view = c.call();
        EXPECT_EQ(view.database, dbINVALID) << c.what;
        EXPECT_EQ(view.table, dbINVALID) << c.what;
        EXPECT_NE(take_messages().find(c.message), std::string::npos) << c.what;
        Database *database = lg_resolve::database_at(db.database);
        // Walks every slot added since the start, because a failed call may leave the table list
        // longer as long as the slot is empty.
        for (long t = before; t < maxtbl(database->schema->rels_tbl); t++)
            EXPECT_EQ(lg_resolve::relation_at(database, t), nullptr) << c.what << ": view " << t << " left behind";
    }
}

TEST_F(JoinTest, NojoinListsTheRecordsWithoutPartner) {
    Dbptr view = dbnojoin(arrival, assoc, nullptr, nullptr, nullptr);
    ASSERT_GE(view.table, 0) << take_messages();
    EXPECT_EQ(rows_of(view), (std::vector<std::vector<long>>{{0}, {2}}));
    // The inferred key is written into this step, whereas dbjoin leaves inferred keys out of its
    // own.
    EXPECT_EQ(history_of(view), "dbopen arrival\ndbnojoin assoc  arid ");

    Dbptr both = dbnojoin(assoc, arrival, nullptr, nullptr, nullptr);
    ASSERT_GE(both.table, 0) << take_messages();
    // Every assoc record has an arrival, so nothing is left over. The result is still a valid
    // view, over the first table only.
    EXPECT_EQ(count_of(both), 0);
    EXPECT_EQ(dbsize(both), 1);
}

TEST_F(JoinTest, ThetaPairsInRecordOrder) {
    // Without an expression every pair is kept: 4 arrivals by 3 assocs give 12 rows.
    Dbptr all = dbtheta(arrival, assoc, nullptr, 0, nullptr);
    ASSERT_GE(all.table, 0) << take_messages();
    std::vector<std::vector<long>> cross;
    for (long i = 0; i < 4; i++)
        for (long j = 0; j < 3; j++) cross.push_back({i, j});
    EXPECT_EQ(rows_of(all), cross);
    EXPECT_EQ(history_of(all), "dbopen arrival\ndbtheta assoc");

    Dbptr some = dbtheta(arrival, assoc, const_cast<char *>("arrival.arid < assoc.arid"), dbOUTER_JOIN, nullptr);
    ASSERT_GE(some.table, 0) << take_messages();
    // Arrival 1 has arid 11, which is below the 13 of assoc 0 and 2 but not below the 11 of assoc
    // 1. Arrival 3, with arid 13, is below none and gets the null partner.
    EXPECT_EQ(rows_of(some), (std::vector<std::vector<long>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 2}, {3, dbNULL}}));
    EXPECT_EQ(history_of(some), "dbopen arrival\ndbtheta assoc arrival.arid < assoc.arid");
}

}  // namespace
}  // namespace viewstest
