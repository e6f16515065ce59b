// Binary keys of records: the record number, numbers in place, texts
// terminated and padded, year-days and offdates as times, and the
// envelope slot of a range.
#include <cmath>
#include <cstring>

#include "keys_fixture.h"

namespace keystest {
namespace {

using lg_keys::key_double;
using lg_keys::key_long;

// A jig on table `name` of db and the key of one record made with it.
struct Key {
    Dbjig *jig = nullptr;
    std::vector<char> bytes;
    Key(Dbptr record, std::initializer_list<const char *> texts) {
        Tbl *p = pattern(texts);
        EXPECT_EQ(dbmake_jig(record, p, &jig), 0) << take_messages();
        freetbl(p, nullptr);
        bytes.assign(static_cast<size_t>(jig->size), '\x55');
        dbmake_key(record, jig, bytes.data());
    }
    ~Key() { dbfree_jig(jig); }
    const char *data() const { return bytes.data(); }
};

TEST_F(KeysTest, KeysHoldTheRecordNumberAndTheValuesInPlace) {
    Dbptr db = open();
    Dbptr arrival = table(db, "arrival");
    add_arrival(db, "AAK", 100.5, 1);
    ASSERT_EQ(add_arrival(db, "BRVK", 1704070326.86861, 4294967297L), 1);
    Key key(at(arrival, 1), {"sta", "time", "n"});
    EXPECT_EQ(key_long(key.data(), 0), 1);
    // The text, terminated and zero-padded to its slot.
    EXPECT_EQ(std::memcmp(key.data() + 8, "BRVK\0\0\0\0", 8), 0);
    EXPECT_DOUBLE_EQ(key_double(key.data(), 16), 1704070326.86861);
    EXPECT_EQ(key_long(key.data(), 24), 4294967297L);
}

TEST_F(KeysTest, YeardaysAndOffdatesBecomeTheStartAndTheLastSecondOfTheirDay) {
    struct Case {
        long ondate, offdate;
        double start, end;
    };
    const double day = 86400.0;
    const Case cases[] = {
        {2024001, 2024002, 1704067200.0, 1704067200.0 + 2 * day - 1},
        // An open end.
        {2024001, -1, 1704067200.0, HUGE_VAL},
        // The last day of a year ends on the next year's first day.
        {2023001, 2023365, 1672531200.0, 1704067200.0 - 1},
        // And so does the last day of a leap year.
        {2024366, 2024366, 1735603200.0, 1735689600.0 - 1},
    };
    Dbptr db = open();
    for (const Case &c : cases) {
        const long r = add_site(db, "AAK", c.ondate, c.offdate);
        ASSERT_GE(r, 0) << take_messages();
        Key key(at(table(db, "site"), r), {"ondate::offdate"});
        SCOPED_TRACE(c.offdate);
        EXPECT_EQ(key_double(key.data(), 8), c.start);
        EXPECT_EQ(key_double(key.data(), 16), c.end);
        // The envelope slot starts as the range's own end.
        EXPECT_EQ(key_double(key.data(), 24), c.end);
    }
    // A null year-day names no day, and saying so is no failure.
    EXPECT_EQ(take_messages(), "");
}

TEST_F(KeysTest, IntegerRangesAndBooleansAreKeyedAsIntegers) {
    Dbptr db = open();
    add_span(db, "AAK", 3, 9);
    Key span(at(table(db, "span"), 0), {"n::m"});
    EXPECT_EQ(key_long(span.data(), 8), 3);
    EXPECT_EQ(key_long(span.data(), 16), 9);
    EXPECT_EQ(key_long(span.data(), 24), 9);

    add_arrival(db, "AAK", 1.0);
    add_arrival(db, "BRVK", 1.0);
    Key yes(at(table(db, "arrival"), 0), {"sta == 'AAK'"});
    Key no(at(table(db, "arrival"), 1), {"sta == 'AAK'"});
    EXPECT_EQ(key_long(yes.data(), 8), 1);
    EXPECT_EQ(key_long(no.data(), 8), 0);
}

TEST_F(KeysTest, KeysOfViewRecordsReadThroughToTheBaseRecords) {
    Dbptr db = open();
    add_arrival(db, "AAK", 10.0);
    add_arrival(db, "BRVK", 20.0);
    Dbptr view = table(db, "pair");
    Dbptr row[2] = {at(table(db, "arrival"), 1), at(table(db, "site"), dbNULL)};
    ASSERT_GE(dbadd(view, reinterpret_cast<char *>(row)), 0) << take_messages();
    Key key(at(view, 0), {"arrival.sta", "arrival.time"});
    EXPECT_STREQ(key.data() + 8, "BRVK");
    EXPECT_EQ(key_double(key.data(), 16), 20.0);
}

}  // namespace
}  // namespace keystest
