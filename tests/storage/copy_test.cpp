// Copying records between tables: same-named fields as text, fields the
// input lacks left null, expressions and conversions computed per record,
// the ranges an input pointer names, the scratch record as target (and left
// as it was by appending copies), and the copies that do not start.
#include <cstring>
#include <string>

#include "storage_fixture.h"

namespace storagetest {
namespace {

using lgtest::take_messages;

// Checks dbcopy by its return value, the record counts and the exact text of the records it
// leaves. Each test starts with five known site records in one database and copies them, or a part
// of them, into a second database, mostly one of the same schema. The helpers read records and
// fields back as padded text, so a wrong column or a lost blank shows as a difference. Messages
// are drained with take_messages, either to explain a failure or to be compared themselves.
class CopyTest : public StorageTest {
  protected:
    // The base SetUp comes first because the directory and the open helper belong to it. The
    // records get sta S0 to S4 and time 1000.5 to 1004.5, and dbaddv must answer 0 to 4, so later
    // tests can work out expected values from the record number alone.
    void SetUp() override {
        StorageTest::SetUp();
        db = open("r+");
        out = open("r+", "store\n", "out");
        site = ptr(db, "site");
        for (long i = 0; i < 5; i++) {
            std::string sta = "S" + std::to_string(i);
            ASSERT_EQ(dbaddv(site, nullptr, "sta", sta.c_str(), "time", 1000.5 + static_cast<double>(i), nullptr), i)
                << take_messages();
        }
    }
    // Starts from -1 so that a query that sets nothing can't pass for an empty table.
    static long count(Dbptr t) {
        long n = -1;
        dbquery(t, dbRECORD_COUNT, &n);
        return n;
    }
    // The pointer is taken by value, so setting its record leaves the caller's pointer alone. A
    // get that writes nothing gives an empty string.
    static std::string record(Dbptr t, long r) {
        t.record = r;
        char buf[256] = "";
        dbget(t, buf);
        return buf;
    }
    // The lookup narrows the pointer to one field and the record is set afterwards. Padding is
    // kept: the sta of record 3 reads "S3    ", six characters.
    static std::string field(Dbptr t, long r, const char *name) {
        Dbptr f = dblookup(t, nullptr, nullptr, const_cast<char *>(name), nullptr);
        f.record = r;
        char buf[256] = "";
        dbget(f, buf);
        return buf;
    }
    // The array holds the given pointers themselves, which here are string literals. That is why
    // callers release it with freearr(a, nullptr), which frees the array but not the values.
    static Arr *expressions(std::initializer_list<std::pair<const char *, const char *>> pairs) {
        Arr *a = newarr(nullptr);
        for (auto [k, v] : pairs) setarr(a, k, const_cast<char *>(v));
        return a;
    }
    Dbptr db{}, out{}, site{};
};

// dbcopy answers the number of the first record it appended: 0 into the empty table, then 5 for
// the second run.
TEST_F(CopyTest, ATableCopiesIntoAnEmptyOneRecordForRecord) {
    Dbptr to = ptr(out, "site");
    EXPECT_EQ(dbcopy(site, to, nullptr), 0) << take_messages();
    ASSERT_EQ(count(to), 5);
    for (long r = 0; r < 5; r++) EXPECT_EQ(record(to, r), record(site, r));
    // A second copy appends after them.
    EXPECT_EQ(dbcopy(site, to, nullptr), 5) << take_messages();
    EXPECT_EQ(count(to), 10);
}

TEST_F(CopyTest, FieldsTheInputLacksStayNull) {
    Dbptr chan = ptr(out, "chan");
    ASSERT_EQ(dbcopy(site, chan, nullptr), 0) << take_messages();
    ASSERT_EQ(count(chan), 5);
    const std::string null = record(chan, dbNULL);
    for (long r = 0; r < 5; r++) {
        std::string want = null;
        // The expected record is the table's own null record with its first six characters
        // replaced by sta, so every other column must be null.
        want.replace(0, 6, field(site, r, "sta"));
        EXPECT_EQ(record(chan, r), want);
    }
}

TEST_F(CopyTest, ExpressionsComputeTheirFields) {
    Dbptr chan = ptr(out, "chan");
    // Record 3 has time 1003.5: int(time) * 2 is 1003 * 2 = 2006, and time / 4 is 250.875. No
    // expression names sta, so it is still copied by name, while jdate, which site lacks, stays
    // null.
    Arr *a = expressions({{"nsamp", "int(time) * 2"}, {"label", "sta . \"-x\""}, {"calib", "time / 4"}});
    ASSERT_EQ(dbcopy(site, chan, a), 0) << take_messages();
    freearr(a, nullptr);
    ASSERT_EQ(count(chan), 5);
    EXPECT_EQ(field(chan, 3, "sta"), "S3    ");
    EXPECT_EQ(field(chan, 3, "nsamp"), "    2006");
    EXPECT_EQ(field(chan, 3, "label"), "S3-x      ");
    EXPECT_EQ(field(chan, 3, "calib"), "      250.875000");
    EXPECT_EQ(field(chan, 3, "jdate"), field(chan, dbNULL, "jdate"));
}

TEST_F(CopyTest, AFieldOfAnotherTypeIsConverted) {
    // A second schema where time is a whole number.
    std::string other = kSchema;
    other.replace(other.find("Schema store"), 12, "Schema other");
    // The count 46 is the length of the text searched for, and both must change together. If the
    // schema text no longer holds it, find gives npos and replace throws. The new field is also 17
    // wide.
    other.replace(other.find("Attribute time Time ( 17 ) Format ( \"%17.5f\" )"), 46,
                  "Attribute time Integer ( 17 ) Format ( \"%17ld\" )");
    lgtest::write_file(dir.file("other"), other);
    lgtest::write_file(dir.file("ints"), "other\n");
    std::string path = dir.file("ints");
    Dbptr ints{};
    ASSERT_EQ(dbopen(path.data(), const_cast<char *>("r+"), &ints), 0) << take_messages();
    Dbptr to = dblookup(ints, nullptr, const_cast<char *>("site"), nullptr, nullptr);
    EXPECT_EQ(dbcopy(site, to, nullptr), 0) << take_messages();
    // The time of record 2 is 1002.5, and its fraction is dropped to fit the whole number.
    EXPECT_EQ(field(to, 2, "time"), "             1002");
    EXPECT_EQ(field(to, 2, "sta"), "S2    ");
    dbclose(ints);
}

TEST_F(CopyTest, DatabasePointersAreCopiedWhole) {
    Dbptr from = ptr(db, "ptrs"), to = ptr(out, "ptrs");
    const Dbptr ref{1, 2, dbALL, 77};
    ASSERT_EQ(dbaddv(from, nullptr, "sta", "P", "ref", ref, nullptr), 0) << take_messages();
    ASSERT_EQ(dbcopy(from, to, nullptr), 0) << take_messages();
    Dbptr got{};
    Dbptr at = to;
    at.record = 0;
    ASSERT_EQ(dbgetv(at, nullptr, "ref", &got, nullptr), 0) << take_messages();
    // Compares the whole pointer, including record 77, which need not exist anywhere for the copy
    // to carry it.
    EXPECT_EQ(std::memcmp(&got, &ref, sizeof ref), 0);
    EXPECT_EQ(record(to, 0), record(from, 0));
}

TEST_F(CopyTest, TheInputPointerNamesTheRecordsCopied) {
    Dbptr to = ptr(out, "site");
    Dbptr one = site;
    one.record = 3;
    EXPECT_EQ(dbcopy(one, to, nullptr), 0) << take_messages();
    Dbptr range = site;
    range.record = 1;
    // With a record number set, field holds the end of the range, which is not itself copied: 1
    // and 3 name records 1 and 2. The answer is 1 because the single copy before it took place 0.
    range.field = 3;
    EXPECT_EQ(dbcopy(range, to, nullptr), 1) << take_messages();
    ASSERT_EQ(count(to), 3);
    EXPECT_EQ(record(to, 0), record(site, 3));
    EXPECT_EQ(record(to, 1), record(site, 1));
    EXPECT_EQ(record(to, 2), record(site, 2));
}

TEST_F(CopyTest, OneRecordMayGoToTheScratchRecord) {
    Dbptr to = ptr(out, "site");
    to.record = dbSCRATCH;
    Dbptr one = site;
    one.record = 4;
    // The answer is dbSCRATCH rather than a record number, and the table's count stays 0.
    EXPECT_EQ(dbcopy(one, to, nullptr), dbSCRATCH) << take_messages();
    EXPECT_EQ(count(ptr(out, "site")), 0);
    EXPECT_EQ(record(to, dbSCRATCH), record(site, 4));
    // More than one record is appended even so.
    EXPECT_EQ(dbcopy(site, to, nullptr), 0) << take_messages();
    EXPECT_EQ(count(ptr(out, "site")), 5);
}

TEST_F(CopyTest, AppendingLeavesTheScratchRecordAsItWas) {
    // Each record is assembled in the scratch record before it is
    // appended; what a caller had put there is given back.
    Dbptr chan = ptr(out, "chan"), scratch = chan;
    scratch.record = dbSCRATCH;
    // Values that differ from null in several fields show a leak either way, from the scratch
    // record into the copies or from the copies into it.
    ASSERT_EQ(dbputv(scratch, nullptr, "sta", "KEEP", "nsamp", 42L, "label", "mine", nullptr), 0) << take_messages();
    const std::string before = record(chan, dbSCRATCH);
    ASSERT_EQ(dbcopy(site, chan, nullptr), 0) << take_messages();
    EXPECT_EQ(record(chan, dbSCRATCH), before);
    // The copies took nothing from it: fields the input lacks are null.
    EXPECT_EQ(field(chan, 4, "nsamp"), field(chan, dbNULL, "nsamp"));
    EXPECT_EQ(field(chan, 4, "label"), field(chan, dbNULL, "label"));
    EXPECT_EQ(field(chan, 4, "sta"), "S4    ");
}

TEST_F(CopyTest, AnEmptyRangeCopiesNothing) {
    Dbptr to = ptr(out, "site");
    Dbptr none = site;
    // An end equal to the start is an empty range, as is a table without records. Both answer -1
    // without a message, so only the messages tell this from a failed compile.
    none.record = 2;
    none.field = 2;
    EXPECT_EQ(dbcopy(none, to, nullptr), -1);
    EXPECT_EQ(dbcopy(ptr(out, "chan"), to, nullptr), -1);
    EXPECT_EQ(take_messages(), "");
    EXPECT_EQ(count(to), 0);
}

TEST_F(CopyTest, AnExpressionThatDoesNotCompileStopsTheCopy) {
    Dbptr chan = ptr(out, "chan");
    // The second expression is good, but one bad one is enough to stop the copy before any record
    // is appended.
    Arr *a = expressions({{"nsamp", "nosuch + 1"}, {"label", "sta"}});
    EXPECT_EQ(dbcopy(site, chan, a), -1);
    freearr(a, nullptr);
    const std::string messages = take_messages();
    EXPECT_NE(messages.find("Can't compile expression 'nosuch + 1'\n"), std::string::npos) << messages;
    EXPECT_EQ(count(chan), 0);

    // A database pointer has no value an expression could give.
    Arr *b = expressions({{"ref", "sta"}});
    EXPECT_EQ(dbcopy(site, ptr(out, "ptrs"), b), -1);
    freearr(b, nullptr);
    EXPECT_EQ(take_messages(), "Can't compile expression 'sta'\n");
    EXPECT_EQ(count(ptr(out, "ptrs")), 0);
}

TEST_F(CopyTest, AnOutputThatCannotBeAppendedToFails) {
    Dbptr ro = open("r", "store\n", "ro");
    // A refused output answers dbINVALID and leaves a message, unlike an empty input, which is
    // silent.
    EXPECT_EQ(dbcopy(site, ptr(ro, "site"), nullptr), dbINVALID);
    EXPECT_FALSE(take_messages().empty());
}

}  // namespace
}  // namespace storagetest
