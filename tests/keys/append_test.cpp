// Indexes kept current as their table grows: appends of this process,
// of another process in between, the null record, and the envelopes and
// uniqueness of the entries an append moves.
#include <unistd.h>

#include "keys_fixture.h"

namespace keystest {
namespace {

// Index positions whose entries hold each record exactly once, sorted.
void expect_whole(Dbindex *index, long records) {
    std::vector<long> seen = index_records(index);
    std::sort(seen.begin(), seen.end());
    std::vector<long> all(static_cast<size_t>(records));
    for (long i = 0; i < records; i++) all[static_cast<size_t>(i)] = i;
    EXPECT_EQ(seen, all);
    EXPECT_EQ(index->nold, records);
    for (long i = 1; i < maxtbl(index->index); i++)
        EXPECT_LE(dbcmp_sort(dbkey(index, i - 1) - 8, dbkey(index, i) - 8, index), 0) << i;
}

TEST_F(KeysTest, AppendsAreOfferedToTheTablesIndexesAndUpdatesAddTheRest) {
    Dbptr db = open();
    Dbptr arrival = table(db, "arrival");
    for (long i = 0; i < 10; i++) add_arrival(db, i % 2 ? "AA" : "BB", static_cast<double>(i), i);
    Tbl *p = pattern({"sta", "time"});
    Dbindex *index = nullptr;
    ASSERT_EQ(dbget_index(arrival, p, &index), 0);
    // Three appended behind dbadd's back (another process, say).
    for (long i = 10; i < 13; i++) {
        const long r = in_child([&] { return add_arrival(db, "AA", static_cast<double>(-i), i) == i ? 0 : 1; });
        ASSERT_EQ(r, 0);
    }
    EXPECT_EQ(maxtbl(index->index), 10);
    ASSERT_EQ(dbupdate_index(index), 0);
    EXPECT_EQ(maxtbl(index->index), 13);
    expect_whole(index, 13);
    EXPECT_EQ(index_records(index), (std::vector<long>{12, 11, 10, 1, 3, 5, 7, 9, 0, 2, 4, 6, 8}));
    // Another update finds nothing new.
    ASSERT_EQ(dbupdate_index(index), 0);
    expect_whole(index, 13);
    freetbl(p, nullptr);
}

TEST_F(KeysTest, AnAppendOffersFirstWhatAnotherProcessAppendedMeanwhile) {
    Dbptr db = open();
    Dbptr arrival = table(db, "arrival");
    for (long i = 0; i < 4; i++) add_arrival(db, "AA", static_cast<double>(i), i);
    Tbl *p = pattern({"sta", "time"});
    Dbindex *index = nullptr;
    ASSERT_EQ(dbget_index(arrival, p, &index), 0);
    ASSERT_EQ(add_arrival(db, "AA", 10.0, 4), 4);
    ASSERT_EQ(in_child([&] { return add_arrival(db, "AA", 11.0, 5) == 5 ? 0 : 1; }), 0);
    ASSERT_EQ(add_arrival(db, "AA", 12.0, 6), 6);
    expect_whole(index, 7);
    // A later update offers nothing twice.
    ASSERT_EQ(dbupdate_index(index), 0);
    expect_whole(index, 7);
    // Nor does offering a record the index holds.
    ASSERT_EQ(dbadd2index(at(arrival, 2), index), 0);
    expect_whole(index, 7);
    freetbl(p, nullptr);
}

TEST_F(KeysTest, TheNullRecordIsNotOfferedToIndexes) {
    Dbptr db = open();
    Dbptr arrival = table(db, "arrival");
    add_arrival(db, "AA", 1.0, 1);
    Tbl *p = pattern({"sta", "time"});
    Dbindex *index = nullptr;
    ASSERT_EQ(dbget_index(arrival, p, &index), 0);
    ASSERT_EQ(dbaddnull(arrival), 1);
    EXPECT_EQ(maxtbl(index->index), 1);
    // It is offered with the next record that is not.
    ASSERT_EQ(add_arrival(db, "BB", 2.0, 2), 2);
    expect_whole(index, 3);
    freetbl(p, nullptr);
}

TEST_F(KeysTest, AnAppendKeepsTheEnvelopesOfTheEntriesAfterIt) {
    Dbptr db = open();
    Dbptr wfdisc = table(db, "wfdisc");
    add_wfdisc(db, "AAK", "BHZ", 5, 6);
    add_wfdisc(db, "AAK", "BHZ", 20, 30);
    add_wfdisc(db, "AAK", "BHZ", 40, 50);
    Tbl *p = pattern({"sta", "chan", "time::endtime"});
    Dbindex *index = nullptr;
    ASSERT_EQ(dbget_index(wfdisc, p, &index), 0);
    auto envelopes = [&] {
        std::vector<double> out;
        for (long i = 0; i < maxtbl(index->index); i++) out.push_back(lg_keys::key_double(dbkey(index, i) - 8, 40));
        return out;
    };
    EXPECT_EQ(envelopes(), (std::vector<double>{6, 30, 50}));
    add_wfdisc(db, "AAK", "BHZ", 0, 100);
    EXPECT_EQ(index_records(index), (std::vector<long>{3, 0, 1, 2}));
    EXPECT_EQ(envelopes(), (std::vector<double>{100, 100, 100, 100}));
    // A new run (another channel) has envelopes of its own.
    add_wfdisc(db, "AAK", "BHZZ", 1, 2);
    EXPECT_EQ(envelopes(), (std::vector<double>{100, 100, 100, 100, 2}));
    freetbl(p, nullptr);
}

TEST_F(KeysTest, AnEqualKeyMakesAUniqueIndexNotUnique) {
    Dbptr db = open();
    Dbptr arrival = table(db, "arrival");
    add_arrival(db, "AA", 1.0, 1);
    add_arrival(db, "BB", 1.0, 2);
    Tbl *p = pattern({"sta", "time"});
    Dbindex *index = nullptr;
    ASSERT_EQ(dbget_index(arrival, p, &index), 0);
    index->unique = 1;
    add_arrival(db, "CC", 1.0, 3);
    EXPECT_EQ(index->unique, 1);
    add_arrival(db, "BB", 1.0, 4);
    EXPECT_EQ(index->unique, 0);
    // Equal keys keep the order they came in.
    EXPECT_EQ(index_records(index), (std::vector<long>{0, 1, 3, 2}));
    freetbl(p, nullptr);
}

}  // namespace
}  // namespace keystest
