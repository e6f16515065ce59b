// Field text to and from binary values for every type: formats and their
// defaults, the overflow rule, the lenient reading of times, refused types
// and formats, and independence from the program's locale.
#include <locale.h>
#include <sys/mman.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "storage_fixture.h"

namespace {

using lgtest::take_messages;

// Clears the error register on both sides of each test, so what take_messages returns was
// registered by that test and nothing is left for the next.
class ValueConversion : public ::testing::Test {
  protected:
    void SetUp() override { elog_clear_register(0); }
    void TearDown() override { elog_clear_register(0); }
};

// Holds what dbc2d returned (0, 1 when something that counts was cut, or dbINVALID) beside the
// bytes it left in the field.
struct Written {
    int result;
    std::string field;
};

// The field is exactly width characters, filled with '#' so that a position dbc2d fails to blank
// shows up in the comparison.
Written write_long(long v, int width, const char *fmt, int type = dbINTEGER) {
    Dbvalue value;
    value.i = v;
    std::string field(static_cast<size_t>(width), '#');
    // Braced initializers run from left to right, so dbc2d has filled field before it is copied
    // into the result. The order of the members of Written matters for this.
    return {dbc2d(&value, field.data(), width, const_cast<char *>(fmt), type), field};
}

Written write_double(double v, int width, const char *fmt, int type = dbREAL) {
    Dbvalue value;
    value.d = v;
    std::string field(static_cast<size_t>(width), '#');
    return {dbc2d(&value, field.data(), width, const_cast<char *>(fmt), type), field};
}

// The text goes in through the pointer value.t. The fixed "%-20s" pads it with blanks to 20
// characters, more than the widths used here, so the cut is exercised even for short texts.
Written write_text(const char *s, int width) {
    Dbvalue value;
    value.t = const_cast<char *>(s);
    std::string field(static_cast<size_t>(width), '#');
    return {dbc2d(&value, field.data(), width, const_cast<char *>("%-20s"), dbSTRING), field};
}

// A lost digit counts as overflow: 123456789 in 8 columns leaves "12345678" and returns 1. An
// empty or null format falls back to a left-justified default.
TEST_F(ValueConversion, IntegersAndYeardaysToText) {
    struct Case {
        long value;
        int width;
        const char *fmt;
        int type;
        const char *field;
        int result;
    } cases[] = {
        {42, 8, "%8ld", dbINTEGER, "      42", 0},
        {42, 8, "%-8ld", dbINTEGER, "42      ", 0},
        {-1, 8, "", dbINTEGER, "-1      ", 0},
        {42, 8, nullptr, dbINTEGER, "42      ", 0},
        {123456789, 8, "%8ld", dbINTEGER, "12345678", 1},
        {2006347, 8, "%8ld", dbYEARDAY, " 2006347", 0},
        {2006347, 8, "%8d", dbYEARDAY, " 2006347", 0},     // plain int conversion formats a long
        {5000000000L, 10, "%10d", dbINTEGER, "5000000000", 0},
        {7, 4, "%04lld", dbINTEGER, "0007", 0},
        {255, 6, "x=%lx", dbINTEGER, "x=ff  ", 0},
        {5, 5, "%%%ld", dbINTEGER, "%5   ", 0},
    };
    for (const Case &c : cases) {
        // A std::string can't be built from a null pointer, so the null format gets a name of its
        // own in the trace.
        SCOPED_TRACE(std::string(c.fmt ? c.fmt : "(null)") + " " + std::to_string(c.value));
        Written w = write_long(c.value, c.width, c.fmt, c.type);
        EXPECT_EQ(w.field, c.field);
        EXPECT_EQ(w.result, c.result);
    }
    // A cut is told by the result 1 alone; it registers no message.
    EXPECT_EQ(take_messages(), "");
}

// What is cut decides the result. 2.5 under "%.6f" makes "2.500000", and losing "0000" from a
// 4-column field gives 0; 2.5001 makes "2.500100", and losing "0100" gives 1. Losing the decimal
// point or part of an exponent gives 1 too.
TEST_F(ValueConversion, RealsAndTimesToTextWithTheOverflowRule) {
    struct Case {
        double value;
        int width;
        const char *fmt;
        const char *field;
        int result;
    } cases[] = {
        {3.14159, 8, "%8.3f", "   3.142", 0},
        {12345678.5, 8, "%10.2f", "12345678", 1},  // integer digits kept, fraction lost
        {2.5, 4, "%.6f", "2.50", 0},               // only zeros cut
        {2.5001, 4, "%.6f", "2.50", 1},            // a non-zero digit cut
        {0.5, 3, "%f", "0.5", 0},
        {100000.0, 6, "%.1f", "100000", 1},        // the cut takes the point away
        {1.5, 12, "", "1.500000e+00", 0},          // default format
        {1.5, 8, nullptr, "1.500000", 1},          // the exponent is cut
        {1e20, 8, "%8.2e", "1.00e+20", 0},
        {1e20, 6, "%8.2e", "1.00e+", 1},           // an exponent letter before the cut
        {100.0, 10, "%-10.3f", "100.000   ", 0},
        {3.14159, 11, "%8.3f km", "   3.142 km", 0},
        {-0.25, 5, "%Lf", "-0.25", 0},              // long double modifier dropped; only zeros cut
        {1.0 / 0.0, 8, "%8.2f", "     inf", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fmt ? c.fmt : "(null)") + " " + std::to_string(c.value));
        Written w = write_double(c.value, c.width, c.fmt);
        EXPECT_EQ(w.field, c.field);
        EXPECT_EQ(w.result, c.result);
        // Times follow the same rule and share the default format, so each case runs again as
        // dbTIME and must give the same field and result.
        Written t = write_double(c.value, c.width, c.fmt, dbTIME);
        EXPECT_EQ(t.field, c.field);
        EXPECT_EQ(t.result, c.result);
    }
    EXPECT_EQ(take_messages(), "");
}

// A field wider than the 1023 characters of the formatting room gets the
// whole text its format makes (a right-justified value once fell off the
// end: 1500 characters were cut to their first 1023, all blanks).
TEST_F(ValueConversion, FieldsWiderThanTheRoomGetTheWholeText) {
    // "%.1400f" makes 1402 characters ("2." and 1400 digits), which leaves 98 blanks in a field of
    // 1500. "%1040.2f" makes 1036 blanks before "2.50", so a field of 1030 gets blanks only and
    // the result is 1.
    struct Case {
        int width;
        const char *fmt;
        std::string field;
        int result;
    } cases[] = {
        {1500, "%1500.2f", std::string(1496, ' ') + "2.50", 0},
        {1500, "%-1500.2f", "2.50" + std::string(1496, ' '), 0},
        {1500, "%.1400f", "2.5" + std::string(1399, '0') + std::string(98, ' '), 0},
        {1030, "%1040.2f", std::string(1030, ' '), 1},  // wider than its field: cut, and said
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fmt);
        Written w = write_double(2.5, c.width, c.fmt);
        EXPECT_EQ(w.field, c.field);
        EXPECT_EQ(w.result, c.result);
    }
    // Integers must get past the same limit: 1198 blanks and the two digits fill the 1200 columns.
    Written i = write_long(42, 1200, "%1200ld");
    EXPECT_EQ(i.field, std::string(1198, ' ') + "42");
    EXPECT_EQ(i.result, 0);
}

// For strings, losing blanks is no overflow, but any other lost character is: "AB  D" in 3 columns
// loses " D" and returns 1. A null pointer is written like an empty text, as blanks.
TEST_F(ValueConversion, StringsToText) {
    struct Case {
        const char *value;
        int width;
        const char *field;
        int result;
    } cases[] = {
        {"AAK", 6, "AAK   ", 0},
        {"ABC   ", 3, "ABC", 0},   // only blanks cut
        {"ABCD", 3, "ABC", 1},
        {"AB  D", 3, "AB ", 1},
        {"", 3, "   ", 0},
        {nullptr, 3, "   ", 0},
        {"100%s", 6, "100%s ", 0},  // the text is placed, never used as a format
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(null)");
        Written w = write_text(c.value, c.width);
        EXPECT_EQ(w.field, c.field);
        EXPECT_EQ(w.result, c.result);
    }
}

TEST_F(ValueConversion, PointersAreCopiedRaw) {
    Dbvalue value;
    value.db = Dbptr{1, 2, dbALL, 4};
    // The buffer is eight bytes longer than the width of 32 given to dbc2d, so a write past the
    // field would change field[32].
    char field[40];
    std::memset(field, '#', sizeof field);
    EXPECT_EQ(dbc2d(&value, field, 32, nullptr, dbDBPTR), 0);
    Dbptr back;
    // A char array need not be aligned for a Dbptr, so the bytes are copied out instead of being
    // read through a cast pointer.
    std::memcpy(&back, field, sizeof back);
    EXPECT_EQ(back.database, 1);
    EXPECT_EQ(back.field, dbALL);
    EXPECT_EQ(back.record, 4);
    EXPECT_EQ(field[32], '#');

    // Reading the same 32 bytes back must restore the pointer byte for byte.
    Dbvalue read;
    EXPECT_EQ(dbd2c(field, 32, &read, dbDBPTR), 0);
    EXPECT_EQ(std::memcmp(&read.db, &value.db, sizeof(Dbptr)), 0);
}

// A format is accepted only with one conversion that suits the type. A second conversion, a '*'
// width or precision, "%n", a stray '%' or no conversion at all is refused. The type -357 is
// refused here for writing, though IntegersFromText reads it.
TEST_F(ValueConversion, RefusedTypesAndFormatsLeaveTheFieldAlone) {
    struct Case {
        int type;
        const char *fmt;
        std::string message;
    } cases[] = {
        {dbBOOLEAN, "%ld", "bad type 1\n"},
        {dbLINK, "%ld", "bad type 8\n"},
        {dbWAVEFORM, "%ld", "bad type 136\n"},
        {dbRESPONSE, "%ld", "bad type 137\n"},
        {dbBFLOAT, "%ld", "bad type 138\n"},
        {dbBINT, "%ld", "bad type 141\n"},
        {-357, "%ld", "bad type -357\n"},
        {dbINTEGER, "%s", "format '%s' can't print a value of type 2\n"},
        {dbINTEGER, "%n", "format '%n' can't print a value of type 2\n"},
        {dbINTEGER, "%ld %ld", "format '%ld %ld' can't print a value of type 2\n"},
        {dbINTEGER, "%*ld", "format '%*ld' can't print a value of type 2\n"},
        {dbINTEGER, "%8.3f", "format '%8.3f' can't print a value of type 2\n"},
        {dbYEARDAY, "no conversion", "format 'no conversion' can't print a value of type 5\n"},
        {dbREAL, "%ld", "format '%ld' can't print a value of type 3\n"},
        {dbTIME, "%.*f", "format '%.*f' can't print a value of type 4\n"},
        {dbREAL, "%8.3f%", "format '%8.3f%' can't print a value of type 3\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Dbvalue value;
        value.i = 0;
        value.d = 0;
        // Eight characters are handed to dbc2d; the ninth is the terminator EXPECT_STREQ needs.
        char field[9] = "########";
        EXPECT_EQ(dbc2d(&value, field, 8, const_cast<char *>(c.fmt), c.type), dbINVALID);
        EXPECT_STREQ(field, "########");
        // Taking the message also clears the register, so the next case sees only its own.
        EXPECT_EQ(take_messages(), c.message);
    }
    Dbvalue value;
    // The text is a plain number, so the refusal can come only from the type. Reading words its
    // message differently from writing.
    for (int type : {dbBOOLEAN, dbLINK, dbWAVEFORM, dbRESPONSE, dbBFLOAT, dbBDOUBLE, dbBSHORT, dbBINT}) {
        EXPECT_EQ(dbd2c(const_cast<char *>("1       "), 8, &value, type), dbINVALID);
        EXPECT_EQ(take_messages(), "invalid type code " + std::to_string(type) + "\n");
    }
}

// Reading an integer is lenient: it stops at the first character that doesn't fit, so "42abc"
// gives 42, and a blank field gives 0. Both return 0.
TEST_F(ValueConversion, IntegersFromText) {
    struct Case {
        const char *field;
        int type;
        long value;
    } cases[] = {
        {"      42", dbINTEGER, 42}, {"-1      ", dbINTEGER, -1}, {"42abc   ", dbINTEGER, 42},
        {"        ", dbINTEGER, 0},  {" 2006347", dbYEARDAY, 2006347}, {" 2010100", -357, 2010100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        // A digit right after the field must not be read as part of it.
        std::string record = std::string(c.field) + "9";
        Dbvalue value;
        // A value no case expects, so the 0 of the blank field must really have been stored.
        value.i = 12345;
        EXPECT_EQ(dbd2c(record.data(), 8, &value, c.type), 0);
        EXPECT_EQ(value.i, c.value);
    }
    EXPECT_EQ(take_messages(), "");
}

// Reals are stricter than integers: a blank field or anything but blanks after the number returns
// dbINVALID. The part that could be read is stored even so, as 1.5 for "1.5x". A 'd' serves as
// exponent letter.
TEST_F(ValueConversion, RealsFromText) {
    struct Case {
        const char *field;
        int result;
        double value;
    } cases[] = {
        {"   47.7372", 0, 47.7372}, {"47.7372   ", 0, 47.7372}, {"    1.5d3 ", 0, 1500.0},
        {"   -1.0   ", 0, -1.0},    {"    1.5x  ", dbINVALID, 1.5}, {"          ", dbINVALID, 0.0},
        {"    -     ", dbINVALID, 0.0}, {"  1.0 2.0 ", dbINVALID, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        // Reading one character too many would turn 47.7372 into 47.73727.
        std::string record = std::string(c.field) + "7";
        Dbvalue value;
        EXPECT_EQ(dbd2c(record.data(), 10, &value, dbREAL), c.result);
        EXPECT_DOUBLE_EQ(value.d, c.value);
    }
}

// Builds the expected times independently of the library under test. struct tm counts years from
// 1900 and months from 0, so March 2014 is 114 and 2; timegm takes the fields as UTC, whatever the
// time zone of the machine.
double utc(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return static_cast<double>(timegm(&t));
}

// Unlike reals, times return 0 for every text here: a blank field or a lone '-' gives 0.0, and
// text that is no time gives HUGE_VAL without a message.
TEST_F(ValueConversion, TimesFromTextNeverFail) {
    struct Case {
        const char *field;
        double value;
    } cases[] = {
        {"        100.00000", 100.0},
        {"-9999999999.99900", -9999999999.999},
        {"                -", 0.0},
        {"-                ", 0.0},
        {"                 ", 0.0},
        {"2014-03-03T110706", utc(2014, 3, 3, 11, 7, 6)},
        {"2011/01/31       ", utc(2011, 1, 31, 0, 0, 0)},
        {"no time at all   ", HUGE_VAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        std::string record = std::string(c.field) + "5";
        Dbvalue value;
        EXPECT_EQ(dbd2c(record.data(), 17, &value, dbTIME), 0);
        EXPECT_DOUBLE_EQ(value.d, c.value);
    }
    EXPECT_EQ(take_messages(), "");
}

TEST_F(ValueConversion, StringsFromTextFillOnlyTheFieldAndItsEnd) {
    char record[] = "AAK            BBB";
    // The caller's buffer is the field width plus one; what follows it stays.
    char buffer[16 + 4];
    std::memset(buffer, '#', sizeof buffer);
    // For dbSTRING the characters are stored in the caller's memory itself, here a plain char
    // buffer passed as a Dbvalue. The blanks that end the 15-character field are dropped, and
    // "BBB" lies beyond it.
    EXPECT_EQ(dbd2c(record, 15, reinterpret_cast<Dbvalue *>(buffer), dbSTRING), 0);
    EXPECT_STREQ(buffer, "AAK");
    EXPECT_EQ(std::string(buffer + 16, 4), "####");

    // With no blanks to drop, the 15 characters A to O take indexes 0 to 14 and the terminator
    // takes 15, the last byte dbd2c may write.
    char full[] = "ABCDEFGHIJKLMNOPQ";
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(dbd2c(full, 15, reinterpret_cast<Dbvalue *>(buffer), dbSTRING), 0);
    EXPECT_STREQ(buffer, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(std::string(buffer + 16, 4), "####");

    Dbvalue value;
    EXPECT_EQ(dbd2c(const_cast<char *>("      "), 6, &value, dbSTRING), 0);
    EXPECT_STREQ(value.s, "");
}

// What numbers look like when written and read under a locale whose
// decimal point is a comma, made for the test.
struct UnderComma {
    // The struct lies in memory shared by two processes, so it holds plain arrays: a std::string
    // could point to heap memory only the child has. made stays 0 when no locale could be made.
    int made = 0;
    char probe[16] = {};
    char field[16] = {};
    char time[24] = {};
    // Starts as a failure, so only a dbd2c that succeeded can turn it to 0.
    int read = 1;
    double back = 0;
};

// Runs in the child. An early return leaves made at 0, which the parent turns into a skipped test.
void write_under_comma(const std::string &where, UnderComma *out) {
    std::string command = "localedef -i de_DE -f ISO-8859-1 '" + where + "/de_DE' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    // Must come before newlocale, which looks for de_DE under LOCPATH.
    setenv("LOCPATH", where.c_str(), 1);
    locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE", static_cast<locale_t>(nullptr));
    if (!comma) return;
    out->made = 1;
    uselocale(comma);
    // Formatted by the C library directly, to prove the comma is in force; without that, the later
    // checks would pass under any locale.
    std::snprintf(out->probe, sizeof out->probe, "%.1f", 2.5);
    Written w = write_double(3.5, 8, "%8.3f");
    Written t = write_double(-9999999999.999, 17, "%17.5f", dbTIME);
    std::snprintf(out->field, sizeof out->field, "%s", w.field.c_str());
    std::snprintf(out->time, sizeof out->time, "%s", t.field.c_str());
    Dbvalue back;
    // Reads back the text just written. A reader that followed the locale would stop at the point
    // and give 3 instead of 3.5.
    out->read = dbd2c(w.field.data(), 8, &back, dbREAL);
    out->back = back.d;
}

TEST_F(ValueConversion, WrittenNumbersUseAPointInAnyLocale) {
    lgtest::TempDir dir;
    // In a child: the C library keeps some of what loading a locale from
    // LOCPATH allocates, and the program's environment stays as it was.
    void *shared = mmap(nullptr, sizeof(UnderComma), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    // Constructed before the child starts, so the parent finds the defaults if the child returns
    // early.
    auto *seen = new (shared) UnderComma;
    ASSERT_EQ(storagetest::in_child([&] {
                  write_under_comma(dir.path(), seen);
                  return 0;
              }),
              0);
    // Copied out because the mapping is gone before the skip and the checks below, which may leave
    // the test early.
    UnderComma result = *seen;
    munmap(shared, sizeof(UnderComma));
    if (!result.made) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    ASSERT_STREQ(result.probe, "2,5");  // the locale does what the test needs
    EXPECT_STREQ(result.field, "   3.500");
    EXPECT_STREQ(result.time, "-9999999999.99900");
    EXPECT_EQ(result.read, 0);
    EXPECT_DOUBLE_EQ(result.back, 3.5);
}

}  // namespace
