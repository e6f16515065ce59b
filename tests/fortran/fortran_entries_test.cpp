// The Fortran entries called as a Fortran compiler calls them (every
// argument by address, hidden text lengths last): the pointer and integer
// narrowing, the optional-argument test, field lists with and without a
// table, and texts that never spill past their variables.
#include <climits>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "demo_database.h"
#include "fortran/p_fortran.h"
#include "messages.h"
#include "temp_dir.h"

namespace {

using lg_fortran::dbptr_of;
using lgtest::read_file;
using lgtest::take_messages;

// Cases that fit must leave no message and widen back to the same four members. Cases that don't
// fit must return dbINVALID and leave the range message.
TEST(FortranPointer, WidensAndNarrowsEachMember) {
    struct Case {
        Dbptr db;
        int fdb[4];
        int result;
    };
    // One more than an int can hold. The sum needs a long wider than int, since with a 32-bit long
    // it would itself overflow.
    const long big = static_cast<long>(INT_MAX) + 1;
    // The special values are expected as plain numbers, so dbALL must reach Fortran as -501 and
    // dbSCRATCH as -504. In the last two rows one member is out of range, by one above INT_MAX and
    // by one below INT_MIN: that member becomes dbINVALID and its neighbours are still converted.
    const Case cases[] = {
        {{3, dbALL, dbALL, dbALL}, {3, -501, -501, -501}, 0},
        {{0, 7, 2, dbSCRATCH}, {0, 7, 2, -504}, 0},
        {{dbINVALID, dbINVALID, dbINVALID, dbINVALID}, {-102, -102, -102, -102}, 0},
        {{1, 2, dbALL, big}, {1, 2, -501, dbINVALID}, dbINVALID},
        {{1, -big - 1, dbALL, 5}, {1, dbINVALID, -501, 5}, dbINVALID},
    };
    for (const Case &c : cases) {
        take_messages();
        // No case expects a 9, so a member that _db2fdb leaves unwritten fails the comparison.
        int fdb[4] = {9, 9, 9, 9};
        EXPECT_EQ(_db2fdb(c.db, fdb), c.result);
        EXPECT_EQ(std::memcmp(fdb, c.fdb, sizeof fdb), 0) << c.db.record;
        // The way back is tried just for pointers that fit, because a member replaced by dbINVALID
        // has lost its value.
        if (c.result == 0) {
            EXPECT_EQ(take_messages(), "");
            Dbptr back;
            _fdb2db(fdb, &back);
            EXPECT_EQ(std::memcmp(&back, &c.db, sizeof back), 0);
        } else {
            EXPECT_NE(take_messages().find("does not fit in a Fortran integer"), std::string::npos);
        }
    }
}

TEST(FortranPointer, NarrowsResultsWithoutWrapping) {
    // Both int limits must pass unchanged. The last value has 32 zero low bits, so plain
    // truncation would turn it into a believable count of 0.
    const long cases[][2] = {{0, 0},
                             {INT_MAX, INT_MAX},
                             {INT_MIN, INT_MIN},
                             {static_cast<long>(INT_MAX) + 1, dbINVALID},
                             {static_cast<long>(INT_MIN) - 1, dbINVALID},
                             {1L << 40, dbINVALID}};
    for (const auto &c : cases) {
        take_messages();
        EXPECT_EQ(lg_fortran::narrow(c[0], "record count"), c[1]) << c[0];
        // A message must appear exactly when the result is dbINVALID. This works because none of
        // the fitting values equals dbINVALID.
        EXPECT_EQ(take_messages().empty(), c[1] != dbINVALID) << c[0];
    }
}

TEST(FortranPointer, AnIntegerZeroIsAnAbsentArgument) {
    const int zero = 0, one = 1;
    const char text[] = "a";
    // The first two bytes are zero and the third is not, so a check that looked at the first byte
    // alone would mistake this text for an integer 0.
    const char starts_with_nul[] = {'\0', '\0', 'x', '\0'};
    EXPECT_TRUE(_ptr2zero(nullptr));
    EXPECT_TRUE(_ptr2zero(&zero));
    EXPECT_FALSE(_ptr2zero(&one));
    EXPECT_FALSE(_ptr2zero(text));
    EXPECT_FALSE(_ptr2zero(starts_with_nul));
}

// A demo copy open read-write, with the site table at hand as a Fortran
// pointer.
class FortranEntries : public ::testing::Test {
  protected:
    // The hidden lengths follow the visible arguments in the order of the texts, with 0 for an
    // absent one: in the lookup, 4 belongs to "site". Messages left by the setup are dropped at
    // the end, so a test reads just its own.
    void SetUp() override {
        std::string name = demo.db();
        std::string mode = "r+";
        ASSERT_EQ(dbopen_(name.data(), mode.data(), database, name.size(), mode.size()), 0);
        char table[] = "site";
        dblookup_(site, database, nullptr, table, nullptr, nullptr, 0, 4, 0, 0);
        ASSERT_GE(site[1], 0);
        take_messages();
    }
    void TearDown() override { dbclose_(database); }
    // Changes the shared site pointer and returns it, so the chosen record stays selected after
    // the call. Later uses of site in the same test depend on that. Records count from 0:
    // record(2) is ST03.
    int *record(int n) {
        site[3] = n;
        return site;
    }
    // Reads the table's file directly, so the tests compare the bytes stored there and not what
    // the library reports.
    std::string site_file() const { return read_file(demo.db() + ".site"); }

    lgtest::DemoCopy demo;
    int database[4] = {};
    int site[4] = {};
    // Its address ends the list of name and variable pairs in dbgetv_, dbputv_ and dbaddv_.
    int zero = 0;
};

TEST_F(FortranEntries, FieldListsTakeTheTableAsTextBlankOrIntegerZero) {
    char sta[6], name[] = "sta";
    const char blank_table[] = "  ";
    // A table given as '' may look like an integer 0: its zero length,
    // first in line, is passed over.
    const char empty_table[4] = {0, 0, 0, 0};
    char site_table[] = "site";
    struct Case {
        const char *table;
        bool lengthless;  // passed as an integer 0, so no hidden length
        size_t table_len;
    } cases[] = {{site_table, false, 4}, {blank_table, false, 2}, {empty_table, false, 0},
                 {reinterpret_cast<const char *>(&zero), true, 0}};
    for (const Case &c : cases) {
        std::memset(sta, '?', sizeof sta);
        // An integer argument brings no hidden length, so with the integer 0 the lengths start at
        // the 3 of "sta". Otherwise the table's length comes first, even when it is 0. The lengths
        // are written as size_t because a plain 3 in a variable argument list would be passed as
        // an int.
        const int result = c.lengthless
                               ? dbgetv_(record(2), const_cast<char *>(c.table), name, sta, &zero, size_t{3}, size_t{6})
                               : dbgetv_(record(2), const_cast<char *>(c.table), name, sta, &zero, c.table_len,
                                         size_t{3}, size_t{6});
        EXPECT_EQ(result, 0) << c.table_len << take_messages();
        // The variable is filled to its six characters with blanks and has no room for a
        // terminator, so the string is built with an explicit length.
        EXPECT_EQ(std::string(sta, 6), "ST03  ");
    }
}

TEST_F(FortranEntries, FieldListReportsUnknownFieldsAndWrongPointers) {
    char name[] = "nosuch";
    double lat = 7;
    EXPECT_EQ(dbgetv_(record(0), nullptr, name, &lat, &zero, size_t{6}), dbINVALID);
    EXPECT_EQ(lat, 7);
    EXPECT_NE(take_messages().find("no field nosuch in table site.\n"), std::string::npos);

    char lat_name[] = "lat";
    // The database pointer has no table selected and the call names none, so there is nothing to
    // look the field up in.
    EXPECT_EQ(dbputv_(database, nullptr, lat_name, &lat, &zero, size_t{3}), dbINVALID);
    EXPECT_NE(take_messages().find("bad db type in dbputv\n"), std::string::npos);
}

TEST_F(FortranEntries, DamagedRecordIsRefusedLikeDbgetvRefusesIt) {
    // Record 1 loses its separator (the file is mapped shared, so the open
    // table sees the change).
    const std::string path = demo.db() + ".site";
    const std::string text = site_file();
    // The inner search finds the end of record 0 and the outer one the end of record 1. Without
    // any newline the result is npos, which the assertion below catches.
    const size_t end_of_1 = text.find('\n', text.find('\n') + 1);
    ASSERT_NE(end_of_1, std::string::npos);
    {
        // Opening for both input and output keeps the contents. One byte is replaced and the size
        // stays the same, so record 2 still starts where it did. The stream closes with the block,
        // which writes the byte out before the table is read.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(end_of_1));
        f.put('x');
    }
    char sta[6], name[] = "sta";
    std::memset(sta, '?', sizeof sta);
    EXPECT_EQ(dbgetv_(record(1), nullptr, name, sta, &zero, size_t{3}, size_t{6}), dbINVALID);
    EXPECT_EQ(std::string(sta, 6), "??????");
    EXPECT_NE(take_messages().find("not its record separator"), std::string::npos);
    EXPECT_EQ(dbgetv_(record(2), nullptr, name, sta, &zero, size_t{3}, size_t{6}), 0) << take_messages();
    EXPECT_EQ(std::string(sta, 6), "ST03  ");
}

TEST_F(FortranEntries, PutsAndGetsNumbersAndTextsByFieldType) {
    char sta[] = "sta", lat[] = "lat", ondate[] = "ondate", value[] = "NEW1  ";
    double latitude = -12.25;
    int day = 2023100;
    // Numbers add no hidden length, so the four lengths belong to "sta", its value, "lat" and
    // "ondate".
    ASSERT_EQ(dbputv_(record(4), nullptr, sta, value, lat, &latitude, ondate, &day, &zero, size_t{3}, size_t{6},
                      size_t{3}, size_t{6}),
              0)
        << take_messages();
    char got_sta[8];
    double got_lat = 0;
    int got_day = 0;
    std::memset(got_sta, '?', sizeof got_sta);
    // The fields are read in another order than they were written, and the text goes into a
    // variable of eight characters, so it must come back with two more blanks.
    ASSERT_EQ(dbgetv_(record(4), nullptr, ondate, &got_day, sta, got_sta, lat, &got_lat, &zero, size_t{6}, size_t{3},
                      size_t{8}, size_t{3}),
              0);
    EXPECT_EQ(std::string(got_sta, 8), "NEW1    ");
    EXPECT_EQ(got_lat, -12.25);
    EXPECT_EQ(got_day, 2023100);
}

TEST_F(FortranEntries, TextsStayWithinTheirVariables) {
    // dbget_ of a record into a variable shorter than the record.
    char text[16];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(dbget_(record(0), text, 10), 0);
    EXPECT_EQ(std::string(text, 16), "ST01    20######");

    // dbquery_ of a name into a short variable: cut, not spilled.
    int code = dbTABLE_NAME;
    std::memset(text, '#', sizeof text);
    // The length of 2 cuts "site" to "si", and the bytes after it must keep their marks.
    EXPECT_EQ(dbquery_(site, &code, text, 2), 0);
    EXPECT_EQ(std::string(text, 4), "si##");

    // dbextfile_ writes the smaller of the given and the hidden length.
    char wfdisc[] = "wfdisc", path[16];
    int wf[4], table_len = 6, path_len = 3;
    dblookup_(wf, database, nullptr, wfdisc, nullptr, nullptr, 0, 6, 0, 0);
    wf[3] = 0;
    std::memset(path, '#', sizeof path);
    // The given length is 3 and the hidden one 16, so 3 applies and the other 13 bytes must keep
    // their marks. The check of path[0] makes sure that something was written at all.
    dbextfile_(wf, wfdisc, path, &table_len, &path_len, 6, sizeof path);
    EXPECT_EQ(std::string(path + 3, 13), std::string(13, '#'));
    EXPECT_NE(path[0], '#');
}

TEST_F(FortranEntries, ShortRecordTextsKeepTheRecordWhole) {
    const std::string before = site_file();
    // The length counts the separator, so record 1 starts at offset size.
    const size_t size = before.find('\n') + 1;
    // A record given less text than its length keeps the rest, separator
    // included.
    char text[] = "XXXX";
    ASSERT_EQ(dbput_(record(1), text, 4), 0) << take_messages();
    std::string after = site_file();
    EXPECT_EQ(after.substr(size, size), "XXXX" + before.substr(size + 4, size - 4));
    // A field takes the text padded to its width.
    site[2] = dblookup(lg_fortran::dbptr_of(site), nullptr, nullptr, const_cast<char *>("sta"), nullptr).field;
    char sta[] = "AB";
    ASSERT_EQ(dbput_(site, sta, 2), 0);
    // Back to the whole record, which the dbadd_ below is to add.
    site[2] = dbALL;
    after = site_file();
    // The blanks must also cover the last two of the four X written before, which shows that the
    // field is padded and not just partly overwritten.
    EXPECT_EQ(after.substr(size, 8), "AB      ");
    // A short new record is padded with blanks and ended by the separator.
    char added[] = "ZZ99    2024001";
    const int n = dbadd_(site, added, sizeof added - 1);
    // The table held records 0 to 19, so the new one is number 20 and starts at offset 20 * size.
    EXPECT_EQ(n, 20);
    after = site_file();
    ASSERT_EQ(after.size(), before.size() + size);
    EXPECT_EQ(after.substr(20 * size), std::string(added) + std::string(size - 1 - (sizeof added - 1), ' ') + "\n");
}

TEST_F(FortranEntries, QueryCodesOfNoClassLeaveTheVariableAlone) {
    int code = dbTABLE_IS_TRANSIENT;
    long variable = 0x1234;
    EXPECT_EQ(dbquery_(site, &code, &variable, 0), -1);
    EXPECT_EQ(variable, 0x1234);
    code = dbRECORD_COUNT;
    int count = -1;
    // The count comes back twice, as the result and in the variable.
    EXPECT_EQ(dbquery_(site, &code, &count, 0), 20);
    EXPECT_EQ(count, 20);
}

TEST_F(FortranEntries, AddvRefusesViews) {
    char expression[] = "lat > 0", name[] = " ", sta[] = "sta", value[] = "V1";
    int view[4];
    ASSERT_EQ(dbsubset_(view, site, expression, name, 7, 1), 0);
    EXPECT_EQ(dbaddv_(view, nullptr, sta, value, &zero, size_t{3}, size_t{2}), dbINVALID);
    EXPECT_NE(take_messages().find("dbaddv may only be used with base tables, not views.\n"), std::string::npos);
}

TEST_F(FortranEntries, TreesOfNoValueTypeFailTheEvaluation) {
    // No Fortran variable follows such a tree: refused, the variable left.
    Expression *untyped = exnew(0, exIMMEDIATE, 7);
    Expression *pattern = exnew(exREGEXP, exIMMEDIATE, 0);
    const struct {
        Expression *tree;
        int type;
    } cases[] = {{untyped, 0}, {pattern, exREGEXP}, {nullptr, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        take_messages();
        // The entry takes the address of a tree handle. A copy is passed, so the two trees can
        // still be freed through their own names at the end.
        Expression *tree = c.tree;
        int variable = 0x1234;
        EXPECT_EQ(dbex_eval_(record(0), &tree, &zero, &variable, 0), dbINVALID);
        EXPECT_EQ(variable, 0x1234);
        EXPECT_EQ(take_messages(), "Unknown data type in dbex_eval_: " + std::to_string(c.type) + "\n");
    }
    dbex_free(untyped);
    dbex_free(pattern);
}

TEST_F(FortranEntries, AFieldOfABinaryTypeFailsTheRead) {
    // Its bytes are only copied raw: no variable takes them, and the call
    // fails at that pair, the ones after it not read.
    ASSERT_EQ(dbcompile(dbptr_of(database), const_cast<char *>("Attribute raw Bint ( 4 ) ;\n"
                                                               "Relation blob Fields ( sta raw ) ;\n")),
              0)
        << take_messages();
    char table[] = "blob";
    int blob[4];
    dblookup_(blob, database, nullptr, table, nullptr, nullptr, 0, 4, 0, 0);
    ASSERT_GE(blob[1], 0);
    // The result is the number of the new record, 0 in a table that was empty.
    ASSERT_EQ(dbaddnull(dbptr_of(blob)), 0) << take_messages();
    blob[3] = 0;
    const std::string message = "unknown data type " + std::to_string(dbBINT) + " for fieldname raw\n";
    char raw[] = "raw", sta_name[] = "sta";

    int value = 0x1234;
    take_messages();
    EXPECT_EQ(dbgetv_(blob, nullptr, raw, &value, &zero, size_t{3}), dbINVALID);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(take_messages(), message);

    char sta[6];
    std::memset(sta, '?', sizeof sta);
    // The failing pair comes first, so sta must keep its marks although it could have been read,
    // and the one message must be the same as for the single pair.
    EXPECT_EQ(dbgetv_(blob, nullptr, raw, &value, sta_name, sta, &zero, size_t{3}, size_t{3}, size_t{6}), dbINVALID);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(std::string(sta, 6), "??????");
    EXPECT_EQ(take_messages(), message);
}

}  // namespace
