// dbread_columns: every type and its null, texts only the full conversion
// reads, ranges, columns refused, records that can't be read (the first
// one named, with dbgetv's words), joined views by TABLE.FIELD with the
// null rows of outer joins, views made by subset and sort, and every
// record and field of the demo compared with dbgetv.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>

#include "columns_fixture.h"
#include "demo_database.h"

namespace columnstest {
namespace {

// Builds small tables as text, reads them through dbread_columns and checks the result twice:
// against values written out by hand, and through expect_like_dbgetv against dbgetv reading the
// same records. Failures are compared the same way, the text dbgetv registers for a record being
// the text wanted from dbread_columns. The class adds nothing to its base; it names the suite and
// is the base of the joined-view fixture below.
class ReadColumns : public ColumnsTest {};

// The first take_messages drops what earlier calls registered, so the text returned comes from
// call alone and can be compared as a whole, not just searched.
std::string messages_of(const std::function<void()> &call) {
    take_messages();
    call();
    return take_messages();
}

// What dbgetv registers reading field name of record r.
std::string dbgetv_failure(Dbptr db, long r, const char *name) {
    // db is a copy, so setting its record here leaves the caller's pointer as it was.
    db.record = r;
    return messages_of([&] {
        double d = 0;
        long i = 0;
        char text[2048];
        // dbgetv writes through an untyped pointer, so the variable must have the C type of the
        // field: a double for dbREAL and dbTIME, a char array for dbSTRING, a long for the rest,
        // such as a YearDay. A wrong choice would overrun or misread the variable if the read went
        // through after all.
        const long type = dbquery(dblookup(db, nullptr, nullptr, const_cast<char *>(name), nullptr), dbFIELD_TYPE,
                                  nullptr);
        void *variable = type == dbREAL || type == dbTIME ? static_cast<void *>(&d)
                         : type == dbSTRING             ? static_cast<void *>(text)
                                                        : static_cast<void *>(&i);
        EXPECT_EQ(dbgetv(db, nullptr, const_cast<char *>(name), variable, nullptr), dbINVALID);
    });
}

// The counterpart of dbgetv_failure for a range and several columns: it checks that the call
// failed and returns its messages, which callers compare with dbgetv's. The status check prints
// those messages, so a call that fails in another way shows why.
std::string failure_of(Dbptr db, long first, long count, const std::vector<std::string> &names) {
    int status = 0;
    std::string messages = messages_of([&] { read_columns(db, first, count, names, &status); });
    EXPECT_EQ(status, dbINVALID) << messages;
    return messages;
}

TEST_F(ReadColumns, EveryTypeAndItsNull) {
    // Numbers go in as numbers or as ready text; text is used where the exact spelling matters, as
    // in the last row, whose nulls have blanks in other places than the null record's. Row 2 holds
    // values easily taken for null: an empty text, 0 and 0.0, and an amp of -1.5 beside the null
    // -1.0.
    const std::string rows = reading_row("AAK", 42, 2024001, 12.5, 3.25, 1704067200.25) +
                             reading_row("-", "-1", "-1", "-999.000", "-1.000", "-9999999999.99900") +
                             // Beside the nulls, and not null: blank, 0, a text holding the null's.
                             reading_row("", 0, 1970001, 0.0, -1.5, 0.0) + reading_row("x-y", 1, 1, -0.001, 1, 1) +
                             // Nulls written otherwise than the null record, blanks aside.
                             reading_row("  -", "-1      ", "  -1", "-999.000  ", "  -1.000", "-9999999999.99900");
    Dbptr db = open({{"reading", rows}});
    Dbptr reading = table(db, "reading");
    int status = 0;
    const auto c = read_columns(reading, 0, 5, {"sta", "n", "day", "value", "amp", "time"}, &status);
    ASSERT_EQ(status, 0) << take_messages();
    EXPECT_EQ(take_messages(), "");

    // A null field still delivers a value, the null's own: -1 for n, -999.0 for value. The text of
    // row 4 stays "  -" with its leading blanks although it counts as null, so blanks are ignored
    // for the flag but kept in the text.
    const std::vector<std::string> sta = {"AAK", "-", "", "x-y", "  -"};
    const std::vector<long> n = {42, -1, 0, 1, -1}, day = {2024001, -1, 1970001, 1, -1};
    const std::vector<double> value = {12.5, -999.0, 0.0, -0.001, -999.0}, amp = {3.25, -1.0, -1.5, 1.0, -1.0};
    const std::vector<double> time = {1704067200.25, -9999999999.999, 0.0, 1.0, -9999999999.999};
    const std::vector<std::vector<int>> nulls = {{0, 0, 0, 0, 0, 0},
                                                 {1, 1, 1, 1, 1, 1},
                                                 {0, 0, 0, 0, 0, 0},
                                                 {0, 0, 0, 0, 0, 0},
                                                 {1, 1, 1, 1, 1, 1}};
    for (long i = 0; i < 5; i++) {
        const size_t r = static_cast<size_t>(i);
        EXPECT_EQ(c[0].text(i), sta[r]) << i;
        EXPECT_EQ(c[1].ints[r], n[r]) << i;
        EXPECT_EQ(c[2].ints[r], day[r]) << i;
        EXPECT_EQ(c[3].reals[r], value[r]) << i;
        EXPECT_EQ(c[4].reals[r], amp[r]) << i;
        EXPECT_EQ(c[5].reals[r], time[r]) << i;
        for (size_t k = 0; k < c.size(); k++) EXPECT_EQ(c[k].null(i), nulls[r][k] != 0) << c[k].name << " " << i;
    }
    expect_like_dbgetv(reading, 0, 5, {"sta", "n", "day", "value", "amp", "time"}, "reading");

    // Without the flags.
    double values[5];
    // The last member is the array for null flags; with nullptr there the values must come out
    // unchanged, -999.0 in rows 1 and 4 included. A caller who leaves the flags out can tell a
    // null only by its value.
    Dbcolumn only{"value", dbREAL, 0, values, nullptr};
    ASSERT_EQ(dbread_columns(reading, 0, 5, 1, &only), 0) << take_messages();
    for (size_t r = 0; r < 5; r++) EXPECT_EQ(values[r], value[r]) << r;
}

TEST_F(ReadColumns, TextsThatOnlyTheFullConversionReads) {
    // Exponents, an integer followed by letters, a time as a date, signs
    // and blanks the plain reader leaves alone, leading blanks of a text.
    const std::string rows = reading_row("  lead", "12abc", "+2024001", "1.5e3", "-.5", "1.7e9") +
                             reading_row("a b", "  +7", "2024001x", "  2.", "1E-2", "2024001 01:00") +
                             reading_row("tail", "-0", "0000001", "-0.000", "+3.5", "-") +
                             reading_row("x", "99999999", "1", "1e308", "-1e-320", "");
    // The blank at position 7 lies inside the text and must survive, while the 50 blanks that pad
    // the 1050 characters to the field's 1100 must not: text(0) is compared with wide itself.
    std::string wide(1050, 'w');
    wide[7] = ' ';
    // s must not be longer than n: the subtraction is unsigned, so a longer text would ask for a
    // huge run of blanks and throw.
    const auto padded = [](std::string s, size_t n) { return s + std::string(n - s.size(), ' '); };
    const std::string memo = padded("AAK", 6) + " " + padded(wide, 1100) + "\n" + padded("-", 6) + " " +
                             padded("-", 1100) + "\n";
    Dbptr db = open({{"reading", rows}, {"memo", memo}});
    expect_like_dbgetv(table(db, "reading"), 0, 4, {"sta", "n", "day", "value", "amp", "time"}, "reading");
    expect_like_dbgetv(table(db, "memo"), 0, 2, {"sta", "note"}, "memo");

    int status = 0;
    const auto c = read_columns(table(db, "memo"), 0, 2, {"note"}, &status);
    ASSERT_EQ(status, 0) << take_messages();
    EXPECT_EQ(c[0].text(0), wide);
    EXPECT_FALSE(c[0].null(0));
    EXPECT_EQ(c[0].text(1), "-");
    EXPECT_TRUE(c[0].null(1));
    const auto r = read_columns(table(db, "reading"), 0, 4, {"sta", "value", "time"}, &status);
    ASSERT_EQ(status, 0) << take_messages();
    EXPECT_EQ(r[0].text(0), "  lead");
    EXPECT_EQ(r[1].reals[0], 1500.0);
    EXPECT_EQ(r[2].reals[0], 1.7e9);
}

TEST_F(ReadColumns, RecordsWithOtherSeparators) {
    // Here '|' stands between fields and ';' ends a record, so the string holds two records of 16
    // bytes: 6 for sta, 1, 8 for n, 1. There is no newline at all, so a reader that assumed blanks
    // and newlines would find both records damaged.
    Dbptr db = open({{"pipes", "AAK   |      12;-     |      -1;"}});
    expect_like_dbgetv(table(db, "pipes"), 0, 2, {"sta", "n"}, "pipes");
    int status = 0;
    const auto c = read_columns(table(db, "pipes"), 0, 2, {"sta", "n"}, &status);
    ASSERT_EQ(status, 0) << take_messages();
    EXPECT_EQ(c[0].text(0), "AAK");
    EXPECT_EQ(c[1].ints[0], 12);
    EXPECT_TRUE(c[0].null(1));
    EXPECT_TRUE(c[1].null(1));
}

TEST_F(ReadColumns, ARangeOfRecords) {
    std::string rows;
    // Each record carries its own number: record i has n equal to i and time 100 + i. A range read
    // from the wrong place therefore shows up in the values; {3, 4} must give n 3 to 6 and times
    // 103 to 106.
    for (long i = 0; i < 10; i++) rows += reading_row("S", i, 2024001 + i, 0.5 * i, 1.0, 100.0 + i);
    Dbptr reading = table(open({{"reading", rows}}), "reading");
    // An empty range may start anywhere up to the end: {10, 0} is good in a table of 10 records,
    // while {11, 0} in the list of refused ranges starts past it.
    const struct {
        long first, count;
    } good[] = {{0, 10}, {3, 4}, {9, 1}, {10, 0}, {0, 0}, {5, 5}};
    for (const auto &g : good) {
        const std::string what = "[" + std::to_string(g.first) + ", +" + std::to_string(g.count) + ")";
        int status = 0;
        const auto c = read_columns(reading, g.first, g.count, {"n", "time"}, &status);
        ASSERT_EQ(status, 0) << what << ": " << take_messages();
        for (long i = 0; i < g.count; i++) {
            EXPECT_EQ(c[0].ints[static_cast<size_t>(i)], g.first + i) << what;
            EXPECT_EQ(c[1].reals[static_cast<size_t>(i)], 100.0 + g.first + i) << what;
        }
        expect_like_dbgetv(reading, g.first, g.count, {"sta", "n", "day", "value", "amp", "time"}, what);
    }
    // The ranges go wrong at either end: a negative start or count, one record too many ({0, 11}
    // and {1, 10} both end at 11), and very large numbers. For {LONG_MAX, 1} the sum of first and
    // count does not fit a long, so a check that simply added them could not be relied on to
    // refuse it.
    const struct {
        long first, count;
    } bad[] = {{-1, 1}, {0, 11}, {11, 0}, {5, -1}, {10, 1}, {1, 10}, {0, LONG_MAX}, {LONG_MAX, 1}};
    for (const auto &b : bad) {
        long values[16];
        Dbcolumn n{"n", dbINTEGER, 0, values, nullptr};
        const std::string messages = messages_of([&] { EXPECT_EQ(dbread_columns(reading, b.first, b.count, 1, &n), dbINVALID); });
        EXPECT_NE(messages.find("records from record #" + std::to_string(b.first) +
                                " are not all in reading, which holds 10"),
                  std::string::npos)
            << messages;
    }
}

TEST_F(ReadColumns, ColumnsItDoesNotRead) {
    Dbptr db = open({{"reading", reading_row("AAK", 1, 2024001, 1.0, 1.0, 1.0)}});
    Dbptr reading = table(db, "reading");
    long ints[2];
    double reals[2];
    char texts[2][8];
    // Each message is searched for as a part of what was registered, so an entry may leave out the
    // beginning, as the one for time with type 0 does. The last entry shows the size rule for
    // texts: sta takes 6 characters and a terminating zero, so 7 bytes a value are needed and 6
    // are refused.
    const struct Case {
        const char *table;
        Dbcolumn column;
        const char *message;
    } cases[] = {
        {"reading", {"nosuch", dbINTEGER, 0, ints, nullptr}, "dbread_columns: no field nosuch in reading"},
        {"reading", {nullptr, dbINTEGER, 0, ints, nullptr}, "dbread_columns: column 0 names no field"},
        {"reading", {"", dbINTEGER, 0, ints, nullptr}, "dbread_columns: no field  in reading"},
        {"reading", {"dbALL", dbINTEGER, 0, ints, nullptr}, "dbread_columns: no field dbALL in reading"},
        {"link", {"ref", dbSTRING, 40, texts, nullptr},
         "dbread_columns: field ref of link is of type Dbptr, which has no text value to read"},
        {"binary", {"raw", dbINTEGER, 0, ints, nullptr},
         "dbread_columns: field raw of binary is of type Bint, which has no text value to read"},
        {"reading", {"value", dbINTEGER, 0, ints, nullptr},
         "dbread_columns: field value of reading is of type Real, read as dbREAL (double), not as dbINTEGER (long)"},
        {"reading", {"day", dbREAL, 0, reals, nullptr},
         "dbread_columns: field day of reading is of type YearDay, read as dbINTEGER (long), not as dbREAL"},
        {"reading", {"sta", dbINTEGER, 0, ints, nullptr},
         "dbread_columns: field sta of reading is of type String, read as dbSTRING (text), not as dbINTEGER"},
        {"reading", {"time", 0, 0, reals, nullptr}, "read as dbREAL (double), not as no C type (type 0)"},
        {"reading", {"sta", dbSTRING, 6, texts, nullptr},
         "dbread_columns: field sta of reading needs 7 bytes for each value, not 6"},
    };
    for (const Case &c : cases) {
        Dbptr t = table(db, c.table);
        const std::string messages = messages_of([&] {
            // The range is 0 records from record 0, which is valid even in a table with no rows.
            // What fails is therefore the column, and it must be refused although there is nothing
            // to read into it.
            EXPECT_EQ(dbread_columns(t, 0, 0, 1, const_cast<Dbcolumn *>(&c.column)), dbINVALID) << c.message;
        });
        EXPECT_NE(messages.find(c.message), std::string::npos) << "want \"" << c.message << "\" in\n" << messages;
        // The same column after good ones fails the whole call.
        Dbcolumn two[2] = {{"time", dbREAL, 0, reals, nullptr}, c.column};
        EXPECT_EQ(dbread_columns(t, 0, 0, 2, two), dbINVALID) << c.message;
        EXPECT_NE(take_messages(), "");
    }

    // Pointers that name no table, and no columns at all.
    Dbcolumn n{"n", dbINTEGER, 0, ints, nullptr};
    EXPECT_EQ(dbread_columns(Dbptr{db.database, dbALL, dbALL, dbALL}, 0, 1, 1, &n), dbINVALID);
    EXPECT_NE(take_messages().find("names no table or view"), std::string::npos);
    EXPECT_EQ(dbread_columns(Dbptr{db.database, 999, dbALL, dbALL}, 0, 1, 1, &n), dbINVALID);
    EXPECT_NE(take_messages().find("Bad table id 999"), std::string::npos);
    EXPECT_EQ(dbread_columns(reading, 0, 1, -1, &n), dbINVALID);
    EXPECT_NE(take_messages().find("-1 columns"), std::string::npos);
    EXPECT_EQ(dbread_columns(reading, 0, 1, 1, nullptr), dbINVALID);
    EXPECT_NE(take_messages().find("no array of them"), std::string::npos);
    // With 0 columns a null array is no error, in contrast to the call before, which announces one
    // column and passes none.
    EXPECT_EQ(dbread_columns(reading, 0, 1, 0, nullptr), 0) << take_messages();
    // Values are needed for a record or more.
    Dbcolumn none{"n", dbINTEGER, 0, nullptr, nullptr};
    EXPECT_EQ(dbread_columns(reading, 0, 1, 1, &none), dbINVALID);
    EXPECT_NE(take_messages().find("dbread_columns: field n of reading has no array for its values"), std::string::npos);
    // The same column without a value array, refused just above for one record, is accepted for
    // none, as nothing would be written to it.
    EXPECT_EQ(dbread_columns(reading, 1, 0, 1, &none), 0) << take_messages();
    // A field and record in the pointer are ignored.
    Dbptr at_field = dblookup(reading, nullptr, nullptr, const_cast<char *>("sta"), nullptr);
    at_field.record = 0;
    EXPECT_EQ(dbread_columns(at_field, 0, 1, 1, &n), 0) << take_messages();
    // No earlier call that uses ints is expected to succeed, so the 1 found here was written by
    // the call just made, from column n and not from the field sta that the pointer names.
    EXPECT_EQ(ints[0], 1);
}

TEST_F(ReadColumns, ARecordItCannotReadFailsTheCallNamedAsDbgetvNamesIt) {
    // value is no number at record 5, amp at 3 and 6 (and value too at 6).
    std::string rows;
    // The faults are placed so that the first bad record depends on the columns and the range
    // asked for: value fails at records 5 and 6, amp at 3 and 6, and the other records are good in
    // both.
    for (long i = 0; i < 8; i++) {
        const std::string value = i == 5 || i == 6 ? "abc" : "1.0";
        const std::string amp = i == 3 || i == 6 ? "1.0.0" : "2.0";
        rows += reading_row("S", std::to_string(i), "1", value, amp, "1.0");
    }
    Dbptr reading = table(open({{"reading", rows}}), "reading");
    const struct Case {
        std::vector<std::string> columns;
        long first, count, record;
        const char *field;
    } cases[] = {
        {{"value"}, 0, 8, 5, "value"},        {{"amp"}, 0, 8, 3, "amp"},       {{"value", "amp"}, 0, 8, 3, "amp"},
        {{"amp", "value"}, 0, 8, 3, "amp"},   {{"value", "amp"}, 4, 4, 5, "value"},
        {{"value", "amp"}, 6, 2, 6, "value"}, {{"amp", "value"}, 6, 2, 6, "amp"},
    };
    // Records decide before columns: for value and amp over all 8 records the failure is amp at
    // record 3, though value is listed first and fails at 5. From record 4 on it is value at 5.
    // Where both fail in one record, 6, the column listed first is named, hence the last two cases
    // with the order swapped.
    for (const Case &c : cases) {
        const std::string want = dbgetv_failure(reading, c.record, c.field);
        // Without this check two empty texts would compare equal, and the test would pass with no
        // message registered by either call.
        ASSERT_NE(want, "");
        EXPECT_EQ(failure_of(reading, c.first, c.count, c.columns), want)
            << c.columns[0] << " from " << c.first;
    }
    // The records before and after are read.
    expect_like_dbgetv(reading, 0, 3, {"value", "amp"}, "before");
    expect_like_dbgetv(reading, 7, 1, {"value", "amp"}, "after");
}

TEST_F(ReadColumns, ADamagedRecordFailsTheCall) {
    std::string rows;
    for (long i = 0; i < 6; i++) rows += reading_row("S", i, 1, 1.0, 1.0, 1.0);
    rows[4 * kReadingSize - 1] = 'x';  // record 3 runs into record 4
    Dbptr reading = table(open({{"reading", rows}}), "reading");
    // The text is taken from reading n, yet the calls below must give the same one when asked for
    // sta first or for time alone: a damaged record is reported by its number, whatever field was
    // wanted.
    const std::string want = dbgetv_failure(reading, 3, "n");
    ASSERT_NE(want.find("record #3 of table reading"), std::string::npos) << want;
    EXPECT_EQ(failure_of(reading, 0, 6, {"sta", "n"}), want);
    EXPECT_EQ(failure_of(reading, 3, 1, {"time"}), want);
    expect_like_dbgetv(reading, 0, 3, {"sta", "n"}, "before");
    // Only the last byte of record 3 was changed, so record 4 still starts where it should and the
    // records after the damage stay readable.
    expect_like_dbgetv(reading, 4, 2, {"sta", "n"}, "after");
}

TEST_F(ReadColumns, ARecordThatHasLeftTheFileFailsTheCall) {
    // The cut falls on a page boundary because the rest of a mapped file's last page reads as
    // zeros; only pages wholly past the end raise a bus error. kRecords has to be large enough for
    // the table to reach well past kPage, or nothing would be cut off.
    constexpr long kRecords = 400, kPage = 4096;
    std::string rows;
    for (long i = 0; i < kRecords; i++) rows += reading_row("S", i, 1, 1.0, 1.0, 1.0);
    Dbptr reading = table(open({{"reading", rows}}), "reading");
    // Reading everything first shows that all 400 records were there, and takes the table through
    // one full read before its file is shortened.
    expect_like_dbgetv(reading, 0, kRecords, {"n"}, "whole");
    // Cut under the mapping, as another process may: touching the pages
    // past the end is a bus error.
    ASSERT_EQ(truncate(table_file("reading").c_str(), kPage), 0);
    const long gone = kPage / kReadingSize;  // the first record not wholly in the page left
    const std::string want = dbgetv_failure(reading, gone, "n");
    ASSERT_NE(want.find("has shrunk unexpectedly: failed to read record #" + std::to_string(gone)),
              std::string::npos)
        << want;
    // The range starts with records that are still there, and the call must fail nevertheless,
    // naming the first one gone. The next check starts 5 records further on, so there the record
    // named is the range's own first and not the first one lost.
    EXPECT_EQ(failure_of(reading, 0, kRecords, {"time", "n"}), want);
    EXPECT_EQ(failure_of(reading, gone + 5, 3, {"sta"}), dbgetv_failure(reading, gone + 5, "sta"));
    expect_like_dbgetv(reading, 0, gone, {"sta", "n", "time"}, "what is left");
}

// arrival: AAK (arid 1), BBB (arid 2), CCC (arid 3, amp null); assoc
// pairs arids 1 and 3 with origins 10 and 11, naming stations of its own.
class ReadJoinedColumns : public ReadColumns {
  protected:
    void SetUp() override {
        ReadColumns::SetUp();
        char arrival[512], assoc[256], origin[256];
        // An arrival record is 6 + 1 + 17 + 1 + 8 + 1 + 10 + 1 = 45 bytes, the size the damage
        // test below counts with. A change of this format has to change kArrivalSize too.
        std::snprintf(arrival, sizeof arrival, "%-6s %17.5f %8ld %10.3f\n%-6s %17.5f %8ld %10.3f\n%-6s %17.5f %8ld %10.3f\n",
                      "AAK", 100.0, 1L, 1.5, "BBB", 101.0, 2L, 2.5, "CCC", 102.0, 3L, -1.0);
        std::snprintf(assoc, sizeof assoc, "%8ld %8ld %-6s\n%8ld %8ld %-6s\n", 1L, 10L, "AAK", 3L, 11L, "CCX");
        std::snprintf(origin, sizeof origin, "%8ld %17.5f %8ld\n%8ld %17.5f %8ld\n", 10L, 50.0, 7L, 11L, 60.0, 8L);
        db = open({{"arrival", arrival}, {"assoc", assoc}, {"origin", origin}});
        arrival_t = table(db, "arrival");
        assoc_t = table(db, "assoc");
        origin_t = table(db, "origin");
    }
    // The join of a and b on key (a field of both).
    Dbptr join(Dbptr a, Dbptr b, const char *key, bool outer) {
        // Both sides get the same key name, each in a list of its own. The lists are freed as soon
        // as the view is made; no function for the entries is passed, since key belongs to the
        // caller.
        Tbl *k1 = newtbl(1), *k2 = newtbl(1);
        pushtbl(k1, const_cast<char *>(key));
        pushtbl(k2, const_cast<char *>(key));
        Dbptr v = dbjoin(a, b, &k1, &k2, outer, nullptr, nullptr);
        freetbl(k1, nullptr);
        freetbl(k2, nullptr);
        // ASSERT_GE cannot be used in a function that returns a value, so a failed join is
        // reported here and the bad pointer still goes back to the test.
        EXPECT_GE(v.table, 0) << take_messages();
        return v;
    }
    Dbptr db{}, arrival_t{}, assoc_t{}, origin_t{};
};

TEST_F(ReadJoinedColumns, FieldsByTableAndFieldThroughTheRowsPointers) {
    // The inner join drops BBB, which has no assoc record, and leaves two rows: AAK with origin 10
    // and CCC with origin 11. The station CCX in the second assoc record differs from the
    // arrival's CCC so that a read from the wrong table is noticed.
    Dbptr view = join(join(arrival_t, assoc_t, "arid", false), origin_t, "orid", false);
    ASSERT_EQ(count_of(view), 2);
    int status = 0;
    const auto c = read_columns(view, 0, 2, {"arrival.sta", "assoc.sta", "arrival.time", "origin.time", "orid", "amp",
                                             "n", "sta", "time", "arid"},
                                &status);
    ASSERT_EQ(status, 0) << take_messages();
    EXPECT_EQ(c[0].text(0), "AAK");
    EXPECT_EQ(c[0].text(1), "CCC");
    EXPECT_EQ(c[1].text(0), "AAK");
    EXPECT_EQ(c[1].text(1), "CCX");
    EXPECT_EQ(c[2].reals[0], 100.0);
    EXPECT_EQ(c[3].reals[0], 50.0);
    EXPECT_EQ(c[3].reals[1], 60.0);
    EXPECT_EQ(c[4].ints[1], 11);
    EXPECT_EQ(c[5].reals[1], -1.0);
    EXPECT_TRUE(c[5].null(1));
    EXPECT_FALSE(c[5].null(0));
    EXPECT_EQ(c[6].ints[0], 7);
    // A plain name is the first constituent's.
    EXPECT_EQ(c[7].text(1), "CCC");
    EXPECT_EQ(c[8].reals[1], 102.0);
    EXPECT_EQ(c[9].ints[1], 3);
    expect_like_dbgetv(view, 0, 2, view_field_names(view), "join");
    expect_like_dbgetv(view, 1, 1, view_field_names(view), "join, second row");

    // The reference to a constituent is no value.
    long ints[2];
    Dbcolumn ref{"assoc", dbINTEGER, 0, ints, nullptr};
    EXPECT_EQ(dbread_columns(view, 0, 2, 1, &ref), dbINVALID);
    EXPECT_NE(take_messages().find("field assoc of "), std::string::npos);
}

TEST_F(ReadJoinedColumns, ADamagedBaseRecordBehindAViewRowFailsTheCall) {
    Dbptr view = join(join(arrival_t, assoc_t, "arid", false), origin_t, "orid", false);
    ASSERT_EQ(count_of(view), 2);
    // Arrival record 2 (CCC, behind the view's second row) runs into the
    // next byte: its separator overwritten in the mapped file.
    constexpr long kArrivalSize = 45;
    const int fd = ::open(table_file("arrival").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Record 2 ends at byte 3 * 45 = 135, so offset 134 is its newline. The write goes through a
    // descriptor of its own while the database stays open.
    ASSERT_EQ(pwrite(fd, "x", 1, 3 * kArrivalSize - 1), 1);
    close(fd);
    // The messages must give both numbers, as they differ: the damaged record is #2 of arrival,
    // but the view row it was reached through is #1, because arrival #1 (BBB) is not in the join.
    const std::string messages = failure_of(view, 0, 2, {"orid", "arrival.sta"});
    EXPECT_NE(messages.find("record #2 of table arrival in database"), std::string::npos) << messages;
    EXPECT_NE(messages.find("dbread_columns: reading field arrival.sta of record #1 of "), std::string::npos)
        << messages;
    // The other tables' fields, and the first row, read as before.
    expect_like_dbgetv(view, 0, 2, {"orid", "assoc.sta", "origin.time"}, "other tables");
    expect_like_dbgetv(view, 0, 1, {"arrival.sta", "amp"}, "the first row");
}

TEST_F(ReadJoinedColumns, TheNullRowsOfOuterJoins) {
    // Both joins are outer: the first keeps BBB with a null assoc, and the second must keep that
    // row again although its orid is null and finds no origin.
    Dbptr view = join(join(arrival_t, assoc_t, "arid", true), origin_t, "orid", true);
    ASSERT_EQ(count_of(view), 3);
    int status = 0;
    const auto c = read_columns(view, 0, 3, {"arrival.sta", "assoc.sta", "orid", "origin.time", "n"}, &status);
    ASSERT_EQ(status, 0) << take_messages();
    long partnerless = -1;
    for (long i = 0; i < 3; i++)
        if (c[0].text(i) == "BBB") partnerless = i;
    // The row of BBB is looked up by its station, not assumed to be the second. If it were not
    // found, -1 would turn into a huge index in the cast below, so the test stops here.
    ASSERT_GE(partnerless, 0);
    for (long i = 0; i < 3; i++) {
        const bool alone = i == partnerless;
        EXPECT_FALSE(c[0].null(i)) << i;
        for (size_t k = 1; k < c.size(); k++) EXPECT_EQ(c[k].null(i), alone) << c[k].name << " " << i;
    }
    const size_t r = static_cast<size_t>(partnerless);
    EXPECT_EQ(c[1].text(partnerless), "-");
    EXPECT_EQ(c[2].ints[r], -1);
    EXPECT_EQ(c[3].reals[r], -9999999999.999);
    EXPECT_EQ(c[4].ints[r], -1);
    expect_like_dbgetv(view, 0, 3, view_field_names(view), "outer join");
}

TEST_F(ReadJoinedColumns, ViewsMadeBySubsetAndSort) {
    Dbptr joined = join(join(arrival_t, assoc_t, "arid", true), origin_t, "orid", true);
    // The times are 100, 101 and 102, so BBB and CCC are kept, and the reversed sort puts CCC
    // (102) before BBB (101). Rows now stand in the opposite order to the arrival records, and the
    // row of BBB still has no assoc record behind it.
    Dbptr kept = dbsubset(joined, const_cast<char *>("arrival.time > 100.5"), nullptr);
    ASSERT_GE(kept.table, 0) << take_messages();
    Tbl *keys = newtbl(1);
    pushtbl(keys, const_cast<char *>("arrival.time"));
    Dbptr sorted = dbsort(kept, keys, dbSORT_REVERSE, nullptr);
    freetbl(keys, nullptr);
    ASSERT_GE(sorted.table, 0) << take_messages();
    ASSERT_EQ(count_of(sorted), 2);
    int status = 0;
    const auto c = read_columns(sorted, 0, 2, {"arrival.sta", "assoc.sta", "origin.time"}, &status);
    ASSERT_EQ(status, 0) << take_messages();
    EXPECT_EQ(c[0].text(0), "CCC");
    EXPECT_EQ(c[0].text(1), "BBB");
    EXPECT_EQ(c[1].text(0), "CCX");
    EXPECT_TRUE(c[1].null(1));
    EXPECT_EQ(c[2].reals[0], 60.0);
    for (Dbptr v : {kept, sorted}) expect_like_dbgetv(v, 0, 2, view_field_names(v), "subset and sort");
    // A subset of a table alone is a view too.
    Dbptr some = dbsubset(arrival_t, const_cast<char *>("arid != 2"), nullptr);
    ASSERT_GE(some.table, 0) << take_messages();
    // Arids 1 and 3 are left, two rows. The station is asked for both as sta and as arrival.sta,
    // as a view of a single table takes either form.
    expect_like_dbgetv(some, 0, 2, {"sta", "time", "arid", "amp", "arrival.sta"}, "subset of a table");
}

class ReadDemoColumns : public ::testing::Test {
  protected:
    void SetUp() override {
        elog_clear_register(0);
        std::string path = demo.db();
        ASSERT_EQ(dbopen(path.data(), const_cast<char *>("r"), &db), 0) << take_messages();
    }
    // Runs before the fixture's members are destroyed, so the database is closed while demo still
    // exists.
    void TearDown() override { dbclose(db); }
    Dbptr table(const char *name) { return dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr); }
    lgtest::DemoCopy demo;
    Dbptr db{};
};

TEST_F(ReadDemoColumns, EveryArrivalAsDbgetvReadsIt) {
    Dbptr arrival = table("arrival");
    const long n = count_of(arrival);
    // Guards against a comparison that passes because there is little to compare; it also keeps
    // the range of 50 records from #17 used below inside the table.
    ASSERT_GT(n, 100);
    const std::vector<std::string> fields = table_field_names(arrival);
    ASSERT_GT(fields.size(), 20u);
    expect_like_dbgetv(arrival, 0, n, fields, "arrival");
    expect_like_dbgetv(arrival, 17, 50, fields, "arrival from #17");
    for (const char *name : {"origin", "assoc", "site", "wfdisc", "event", "sitechan"}) {
        Dbptr t = table(name);
        expect_like_dbgetv(t, 0, count_of(t), table_field_names(t), name);
    }
}

TEST_F(ReadDemoColumns, TheThreeWayJoinAsDbgetvReadsIt) {
    // assoc has to come in the middle, as it holds both the orid shared with origin and the arid
    // shared with arrival. No key lists are passed, so dbjoin works out the keys itself.
    Dbptr oa = dbjoin(table("origin"), table("assoc"), nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_GE(oa.table, 0) << take_messages();
    Dbptr view = dbjoin(oa, table("arrival"), nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_GE(view.table, 0) << take_messages();
    ASSERT_GT(count_of(view), 50);
    expect_like_dbgetv(view, 0, count_of(view), view_field_names(view), "origin, assoc, arrival");
    // An arrival without an association stays in this view with null assoc fields, so such rows of
    // the demo are compared with dbgetv too.
    Dbptr outer = dbjoin(table("arrival"), table("assoc"), nullptr, nullptr, 1, nullptr, nullptr);
    ASSERT_GE(outer.table, 0) << take_messages();
    expect_like_dbgetv(outer, 0, count_of(outer), view_field_names(outer), "arrival, outer assoc");
}

}  // namespace
}  // namespace columnstest
