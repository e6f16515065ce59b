// Indexes: found in memory, read from a saved file or built; files that
// are stale or bad never trusted; renumbering after a deletion; entry
// accessors.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "keys_fixture.h"

namespace keystest {
namespace {

// Sets a file's times to `seconds` from now.
void touch(const std::string &path, long seconds) {
    struct timeval tv[2];
    gettimeofday(&tv[0], nullptr);
    tv[0].tv_sec += seconds;
    // utimes takes the access time first and the modification time second; both are set alike. A
    // negative `seconds` puts them in the past.
    tv[1] = tv[0];
    ASSERT_EQ(utimes(path.c_str(), tv), 0);
}

std::string bytes_of(const std::string &path) {
    // Read as binary so that the bytes come back unaltered. A file that can't be opened gives an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class IndexTest : public KeysTest {
  protected:
    void SetUp() override {
        KeysTest::SetUp();
        db = open();
        arrival = table(db, "arrival");
        const char *stas[] = {"CC", "AA", "BB", "AA", "CC", "BB", "AA", "DD", "BB", "AA"};
        // Times fall from 100 to 91 as record numbers rise, so within a station the index order is
        // the reverse of the record order, and an index left in table order would show.
        for (long i = 0; i < 10; i++) add_arrival(db, stas[i], 100.0 - i, i);
        abc = pattern({"sta", "time", "n"});
        ab = pattern({"sta", "time"});
    }
    void TearDown() override {
        freetbl(abc, nullptr);
        freetbl(ab, nullptr);
        KeysTest::TearDown();
    }
    // The file an index of arrival named `name` is saved to.
    std::string file(const char *name) const { return table_file("arrival") + name; }
    // Closes and reopens the database, so that no index is in memory.
    void reopen() {
        // Pointers to indexes taken before this call must not be used after it. The table pointer
        // is looked up again because the old one belongs to the closed database.
        dbclose(db);
        Dbptr again{};
        std::string path = dir.file("db");
        ASSERT_EQ(dbopen(path.data(), const_cast<char *>("r+"), &again), 0);
        db = again;
        arrival = table(db, "arrival");
    }
    Dbptr db{}, arrival{};
    Tbl *abc = nullptr, *ab = nullptr;
};

// Records by station, then time: AA has 9, 6, 3, 1 (times 91, 94, 97, 99), BB has 8, 5, 2, CC has
// 4, 0 and DD has 7. No station and time occur twice, so adding n as a third key gives the same
// order.
const std::vector<long> kByStaTime = {9, 6, 3, 1, 8, 5, 2, 4, 0, 7};

TEST_F(IndexTest, AskingTwiceGivesTheSameIndexAndAShorterPatternIsServedByALonger) {
    Dbindex *first = nullptr, *again = nullptr, *prefix = nullptr;
    ASSERT_EQ(dbget_index(arrival, abc, &first), 0) << take_messages();
    EXPECT_STREQ(first->name, "#0#1#2");
    EXPECT_EQ(first->nold, 10);
    EXPECT_EQ(first->unique, 0);
    // A null path marks an index that was built rather than read from a file; later tests rely on
    // this to tell the two apart.
    EXPECT_EQ(first->path, nullptr);
    EXPECT_EQ(index_records(first), kByStaTime);
    ASSERT_EQ(dbget_index(arrival, abc, &again), 0);
    EXPECT_EQ(again, first);
    // sta and time are the leading keys of the index in memory, so its order already serves them
    // and no second index is made.
    ASSERT_EQ(dbget_index(arrival, ab, &prefix), 0);
    EXPECT_EQ(prefix, first);
}

TEST_F(IndexTest, NamesGiveFieldIdsRangesAndExpressions) {
    struct Case {
        std::vector<const char *> pattern;
        const char *table;
        const char *name;
        int expression;
    };
    // A field appears in the name by its number, a range as two numbers joined by a colon and an
    // expression as "e". The return value is 1 when the pattern holds an expression.
    const Case cases[] = {
        {{"sta", "time"}, "arrival", "#0#1", 0},
        {{"sta", "chan", "time::endtime"}, "wfdisc", "#0#1#2:3", 0},
        {{"sta", "time + 1"}, "arrival", "#0#e", 1},
    };
    for (const Case &c : cases) {
        Tbl *p = newtbl(4);
        for (const char *t : c.pattern) pushtbl(p, const_cast<char *>(t));
        char name[256];
        EXPECT_EQ(dbindex_name(table(db, c.table), p, name), c.expression);
        EXPECT_STREQ(name, c.name);
        freetbl(p, nullptr);
    }
}

TEST_F(IndexTest, PatternsServeByPrefixAndByEquivalentNames) {
    struct Case {
        std::vector<const char *> wanted, existing;
        int result;
    };
    // The result is 0 when the existing pattern can serve the wanted one. That needs the wanted
    // keys to match the leading keys of the existing pattern, so the order of the arguments
    // matters: the first two cases are the same pair swapped. time and ondate match in either
    // direction, and an empty pattern is served by any other.
    const Case cases[] = {
        {{"sta", "time"}, {"sta", "time", "n"}, 0},
        {{"sta", "time", "n"}, {"sta", "time"}, 1},
        {{"sta", "n"}, {"sta", "time"}, 1},
        {{"sta", "time"}, {"sta", "ondate"}, 0},
        {{"sta", "time::endtime"}, {"sta", "ondate::offdate"}, 0},
        {{"sta", "ondate"}, {"sta", "time"}, 0},
        {{}, {"sta"}, 0},
    };
    for (const Case &c : cases) {
        Tbl *w = newtbl(4), *e = newtbl(4);
        for (const char *t : c.wanted) pushtbl(w, const_cast<char *>(t));
        for (const char *t : c.existing) pushtbl(e, const_cast<char *>(t));
        EXPECT_EQ(cmp_patterns(w, e), c.result);
        freetbl(w, nullptr);
        freetbl(e, nullptr);
    }
}

TEST_F(IndexTest, ASavedIndexServesAShorterRequestFromItsFile) {
    Dbindex *built = nullptr;
    ASSERT_EQ(dbget_index(arrival, abc, &built), 0);
    ASSERT_EQ(dbsave_index(arrival, built), 0) << take_messages();
    // The label names the table, the index and its flags, then the pattern.
    const std::string saved = bytes_of(file("#0#1#2"));
    EXPECT_NE(saved.find("#Index arrival#0#1#2 0 0\nsta\ntime\nn\n"), std::string::npos);

    reopen();
    Dbindex *read = nullptr;
    // Status 1 says the index was read from a file; 0 says it was found in memory or built. The
    // file on disk is the one for sta, time and n, so a shorter request must find it by its
    // leading keys.
    ASSERT_EQ(dbget_index(arrival, ab, &read), 1) << take_messages();
    EXPECT_STREQ(read->name, "#0#1#2");
    EXPECT_EQ(std::string(read->path), file("#0#1#2"));
    EXPECT_EQ(index_records(read), kByStaTime);
    // It holds every record, so an update offers none of them again.
    EXPECT_EQ(read->nold, 10);
    ASSERT_EQ(dbupdate_index(read), 0);
    EXPECT_EQ(maxtbl(read->index), 10);
    // And records appended afterwards are added once each.
    add_arrival(db, "AA", 50.0, 10);
    // The append itself offered the record to the index, before any update was asked for. Its time
    // of 50 is below the other AA times, so it comes first in the order below.
    EXPECT_EQ(maxtbl(read->index), 11);
    EXPECT_EQ(read->nold, 11);
    ASSERT_EQ(dbupdate_index(read), 0);
    EXPECT_EQ(index_records(read), (std::vector<long>{10, 9, 6, 3, 1, 8, 5, 2, 4, 0, 7}));
    // Now in memory: asking again does not read the file again.
    Dbindex *again = nullptr;
    EXPECT_EQ(dbget_index(arrival, ab, &again), 0);
    EXPECT_EQ(again, read);
}

TEST_F(IndexTest, AFileOlderThanItsTableIsRemovedAndTheIndexBuilt) {
    Dbindex *built = nullptr;
    ASSERT_EQ(dbget_index(arrival, ab, &built), 0);
    ASSERT_EQ(dbsave_index(arrival, built), 0);
    ASSERT_TRUE(is_file(file("#0#1").c_str()));
    // Without this the index still in memory would answer the request and the file would not be
    // looked at.
    reopen();
    // Ten seconds ahead makes the table newer than the index file saved a moment ago, however
    // coarse the file system's clock is.
    touch(table_file("arrival"), 10);
    Dbindex *fresh = nullptr;
    EXPECT_EQ(dbget_index(arrival, ab, &fresh), 0) << take_messages();
    EXPECT_EQ(fresh->path, nullptr);
    EXPECT_EQ(index_records(fresh), kByStaTime);
    EXPECT_FALSE(is_present(file("#0#1").c_str()));
}

TEST_F(IndexTest, AStaleFileThatCannotBeRemovedIsReportedAndTheIndexBuilt) {
    // Even root can't unlink a directory.
    ASSERT_EQ(mkdir(file("#0#1").c_str(), 0755), 0);
    // The directory is not empty, so removing it as a directory would fail as well.
    ASSERT_EQ(mkdir((file("#0#1") + "/keep").c_str(), 0755), 0);
    touch(table_file("arrival"), 10);
    Dbindex *fresh = nullptr;
    int status = 0;
    // This message is expected on standard error, so it is captured there and not read from the
    // registered messages. Failing to remove the file must not fail the request: the status is
    // still 0.
    const std::string err = stderr_of([&] { status = dbget_index(arrival, ab, &fresh); });
    EXPECT_EQ(status, 0);
    EXPECT_NE(err.find("Can't remove out of date index file " + file("#0#1")), std::string::npos) << err;
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(index_records(fresh), kByStaTime);
}

// A good saved file changed by `damage`, then the message its reading
// registers.
struct BadFile {
    const char *what;
    std::function<void(const std::string &path)> damage;
    // Text looked for anywhere in the registered messages. The pointer is only borrowed, so what
    // it points to must outlive the case.
    const char *message;
};

// Reads the record list at path, lets change alter its entries, and saves
// it again under label (its own when label is 0).
void rewrite(const std::string &path, const std::function<void(Tbl *)> &change, const char *label = nullptr) {
    char *old = nullptr;
    Tbl *t = readtbl(path.c_str(), &old, 1);
    ASSERT_NE(t, nullptr);
    change(t);
    // Keeping the old label leaves the altered entries as the sole difference from a good file.
    ASSERT_EQ(savetbl(t, path.c_str(), label ? label : old), 0);
    std::free(old);
    freetbl(t, nullptr);
}

void swap_entries(Tbl *t, long i, long j) {
    // One entry is saved aside in full before it is overwritten. Both positions must be in the
    // table and must differ, since memcpy may not copy a range onto itself.
    std::vector<char> first(static_cast<char *>(addrtbl(t, i)), static_cast<char *>(addrtbl(t, i)) + t->size);
    std::memcpy(addrtbl(t, i), addrtbl(t, j), static_cast<size_t>(t->size));
    std::memcpy(addrtbl(t, j), first.data(), static_cast<size_t>(t->size));
}

TEST_F(IndexTest, ABadIndexFileIsNeverTrustedAndTheIndexIsBuiltFromTheTable) {
    // Held in a variable because its case keeps just a pointer to the characters.
    const std::string wrong_table = "index file " + file("#0#1") + " is an index of table site, not of arrival\n";
    auto same = [](Tbl *) {};
    // The damages are chosen to get past the simpler checks. Swapping entries 0 and 9 keeps every
    // record present once and breaks the order alone. Changing byte 9 of entry 0, the second
    // letter of its station, turns "AA" into "A@", which still sorts first, so that only a
    // comparison with the table's records can find it.
    const BadFile cases[] = {
        {"truncated", [](const std::string &path) { ASSERT_EQ(truncate(path.c_str(), 100), 0); }, "truncated"},
        {"entries of another size",
         [](const std::string &path) {
             // The label is a good one for sta and time, so the entry size is what gives the file
             // away: 8 bytes each for record number, station and time make 24, not 16.
             Tbl *t = inittbl(nullptr, 1, 1, nullptr, 16);
             char entry[16] = {};
             pushtbl(t, entry);
             ASSERT_EQ(savetbl(t, path.c_str(), "#Index arrival#0#1 0 0\nsta\ntime\n"), 0);
             freetbl(t, nullptr);
         },
         "holds entries of 16 bytes, but its pattern makes keys of 24\n"},
        {"a damaged label",
         [&](const std::string &path) { rewrite(path, same, "#Indx arrival#0#1 0 0\nsta\ntime\n"); },
         "has a damaged label\n"},
        {"another table's label",
         [&](const std::string &path) { rewrite(path, same, "#Index site#0#1 0 0\nsta\ntime\n"); },
         wrong_table.c_str()},
        {"a record number beyond the table",
         [](const std::string &path) {
             // The record number is the first field of an entry, at offset 0. The table has 10
             // records, and 4000000000 is also too large for a signed 32-bit number.
             rewrite(path, [](Tbl *t) { lg_keys::set_key_long(static_cast<char *>(addrtbl(t, 3)), 0, 4000000000L); });
         },
         "does not hold the records of table arrival in order\n"},
        {"keys out of order",
         [](const std::string &path) { rewrite(path, [](Tbl *t) { swap_entries(t, 0, 9); }); },
         "does not hold the records of table arrival in order\n"},
        {"keys not made from the table's records",
         [](const std::string &path) { rewrite(path, [](Tbl *t) { static_cast<char *>(addrtbl(t, 0))[9] = '@'; }); },
         "holds keys that are not those of the records of table arrival\n"},
    };
    for (const BadFile &c : cases) {
        SCOPED_TRACE(c.what);
        Dbindex *built = nullptr;
        ASSERT_EQ(dbget_index(arrival, ab, &built), 0);
        ASSERT_EQ(dbsave_index(arrival, built), 0);
        // The index just built must leave memory before the damage, or the next request would not
        // read the file.
        reopen();
        c.damage(file("#0#1"));
        // Drops messages registered earlier, so that those taken below come from reading the
        // damaged file.
        take_messages();
        Dbindex *index = nullptr;
        EXPECT_EQ(dbget_index(arrival, ab, &index), 0);
        const std::string messages = take_messages();
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->path, nullptr);
        EXPECT_EQ(index_records(index), kByStaTime);
        // Drops the index built in this round, so that the next case starts from one built and
        // saved anew.
        reopen();
    }
}

TEST_F(IndexTest, EntriesAreReadByPositionAndOnlyWithinTheIndex) {
    Dbindex *index = nullptr;
    ASSERT_EQ(dbget_index(arrival, ab, &index), 0);
    EXPECT_EQ(dbrecord(index, 0), 9);
    EXPECT_EQ(dbrecord(index, 9), 7);
    // The key starts after the record number with the station, which is ended by a null byte and
    // so can be read as a string.
    EXPECT_STREQ(dbkey(index, 9), "DD");
    EXPECT_EQ(dbrecord(index, 10), dbINVALID);
    EXPECT_EQ(dbrecord(index, -1), dbINVALID);
    EXPECT_EQ(dbkey(index, 10), nullptr);
}

TEST_F(IndexTest, DeletingARecordDropsItsEntryAndRenumbersTheRecordsAfterIt) {
    Dbindex *index = nullptr;
    ASSERT_EQ(dbget_index(arrival, ab, &index), 0);
    // The index alone is told of the deletion; the test leaves the record in the table.
    Dbptr deleted = at(arrival, 4);
    delindex(index->name, index, &deleted);
    // 9 6 3 1 8 5 2 4 0 7 without 4, the numbers above 4 one less.
    EXPECT_EQ(index_records(index), (std::vector<long>{8, 5, 3, 1, 7, 4, 2, 0, 6}));
    // The count of records the index has taken in falls with the deletion, from 10 to 9, to agree
    // with the renumbered entries.
    EXPECT_EQ(index->nold, 9);
}

TEST_F(IndexTest, FlushingFreesEveryIndexAndRemovesTheirFiles) {
    Dbindex *built = nullptr;
    ASSERT_EQ(dbget_index(arrival, ab, &built), 0);
    ASSERT_EQ(dbsave_index(arrival, built), 0);
    // Reopening makes the first index below come from its file, while the second, on n, is built
    // and has none. The flush has to deal with both kinds.
    reopen();
    Dbindex *read = nullptr, *other = nullptr;
    ASSERT_EQ(dbget_index(arrival, ab, &read), 1);
    Tbl *n = pattern({"n"});
    ASSERT_EQ(dbget_index(arrival, n, &other), 0);
    EXPECT_EQ(dbflush_indexes(arrival), 0);
    EXPECT_FALSE(is_present(file("#0#1").c_str()));
    Table *t = lg_keys::table_of(arrival);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(cntarr(t->index_arr), 0);
    // No table has the number 999, so there is nothing to flush and the call reports it.
    EXPECT_EQ(dbflush_indexes(Dbptr{db.database, 999, dbALL, dbALL}), dbINVALID);
    freetbl(n, nullptr);
}

TEST_F(IndexTest, APatternThatCannotBeKeyedGivesNoIndex) {
    Tbl *bad = pattern({"nosuch"});
    // A pointer that is not null to begin with, so that the check below proves a failed call sets
    // it to null. It must not be followed.
    Dbindex *index = reinterpret_cast<Dbindex *>(1);
    EXPECT_EQ(dbget_index(arrival, bad, &index), dbINVALID);
    EXPECT_EQ(index, nullptr);
    EXPECT_NE(take_messages().find("Can't find key field 'nosuch' in table\n"), std::string::npos);
    // This names a database but no table. dbALL is the -501 seen in the expected message.
    EXPECT_EQ(dbget_index(Dbptr{db.database, dbALL, dbALL, dbALL}, ab, &index), dbINVALID);
    EXPECT_NE(take_messages().find("Must specify database table: db=(" + std::to_string(db.database) +
                                   ",-501,-501,-501)"),
              std::string::npos);
    freetbl(bad, nullptr);
}

// An index on no keys keeps the records in order; it has no saved form,
// so files beside the table whose names begin with the table file's
// (another table's file among them) are neither read nor removed.
TEST_F(IndexTest, AnEmptyPatternLeavesTheFilesBesideTheTableAlone) {
    const std::string other = table_file("arrival") + "chan";
    std::ofstream(other) << "kept\n";
    // Older than the table, so the file would count as stale, and be removed, if it were taken for
    // an index of arrival.
    touch(other, -100);
    Tbl *none = pattern({});
    Dbindex *index = nullptr;
    EXPECT_EQ(dbget_index(arrival, none, &index), 0) << take_messages();
    ASSERT_NE(index, nullptr);
    // With no keys every entry compares equal, and equal entries stay in record order.
    EXPECT_EQ(index_records(index), (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(bytes_of(other), "kept\n");
    EXPECT_EQ(take_messages(), "");
    freetbl(none, nullptr);
}

}  // namespace
}  // namespace keystest
