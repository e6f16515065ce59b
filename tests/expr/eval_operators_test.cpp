// Evaluating operators on records: arithmetic with the rules for
// division, remainder and shifts, comparisons (NaN, text, NULL),
// short-circuit logic, matching, the conditional and concatenation.
#include <cmath>
#include <cstdlib>

#include "eval_fixture.h"

namespace {

using lgtest::Outcome;

// Evaluates operators on the fixture's records and compares type, value, result code and messages
// with tables of expected rows. Integer-like, real and text results have separate tables because
// eval puts each in a different member of Outcome. A row that succeeds must register nothing, and
// its code tells the truth of the value: 0 for zero or an empty text, otherwise 1. The last tests
// cover requested types, sides that must not run, and one tree used on two tables.
class EvalOperators : public lgtest::EvalDatabase {};

// One row for results held in a long, which covers integers, booleans and yeardays. The text is
// evaluated on the given record of the given table.
struct IntCase {
    const char *text;
    const char *table;
    long record;
    int type;
    long value;
};

TEST_F(EvalOperators, IntegerAndBooleanResults) {
    // Division truncates toward zero, so -7 / 2 is -3 and -7 % 2 is -1. Shift counts are taken
    // modulo 64: 65 shifts by 1 and gives 2, while -1 shifts by 63 and gives the top bit. An OR is
    // -1 when its left side is true and 1 when the right side decides. A pattern must match the
    // whole text, so /B/ does not match 'AB'.
    const IntCase cases[] = {
        {"nass + 1", "origin", 0, dbINTEGER, 8},
        {"nass - 7", "origin", 0, dbINTEGER, 0},
        {"nass * ndef", "origin", 0, dbINTEGER, 21},
        {"7 / 2", "origin", 0, dbINTEGER, 3},
        {"-7 / 2", "origin", 0, dbINTEGER, -3},
        {"7 % -2", "origin", 0, dbINTEGER, 1},
        {"-7 % 2", "origin", 0, dbINTEGER, -1},
        {"nass % ndef", "origin", 0, dbINTEGER, 1},
        {"1 << 65", "origin", 0, dbINTEGER, 2},
        {"1 << 1", "origin", 0, dbINTEGER, 2},
        {"1 << -1", "origin", 0, dbINTEGER, static_cast<long>(1UL << 63)},
        {"-8 >> 1", "origin", 0, dbINTEGER, -4},
        {"6 | 9", "origin", 0, dbINTEGER, 15},
        {"6 & 3", "origin", 0, dbINTEGER, 2},
        {"lat | 0", "origin", 0, dbINTEGER, 10},
        {"'12' + 1", "origin", 0, dbINTEGER, 13},
        {"auth + 1", "origin", 0, dbINTEGER, 13},
        {"jdate + 1", "origin", 0, dbYEARDAY, 2001253},
        {"nass > 5", "origin", 0, dbBOOLEAN, 1},
        {"nass > 5", "origin", 1, dbBOOLEAN, 0},
        {"lat > 10 || nass < 0", "origin", 0, dbBOOLEAN, -1},
        {"nass < 0 || lat > 10", "origin", 0, dbBOOLEAN, 1},
        {"nass < 0 && lat > 10", "origin", 0, dbBOOLEAN, 0},
        {"nass == 7 && lat > 10", "origin", 0, dbBOOLEAN, 1},
        {"'x' || 0", "origin", 0, dbBOOLEAN, -1},
        {"'' || 0", "origin", 0, dbBOOLEAN, 0},
        {"0.0/0.0 || 0", "origin", 0, dbBOOLEAN, -1},  // a NaN is true
        {"sta =~ /AB/", "arrival", 0, dbBOOLEAN, 1},
        {"sta =~ /AB/", "arrival", 1, dbBOOLEAN, 0},
        {"sta =~ /AB.*/", "arrival", 1, dbBOOLEAN, 1},
        {"sta =~ /B/", "arrival", 0, dbBOOLEAN, 0},
        {"sta !~ /AB/", "arrival", 1, dbBOOLEAN, 1},
        {"sta == 'AB'", "arrival", 0, dbBOOLEAN, 1},
        {"sta < 'ABC'", "arrival", 0, dbBOOLEAN, 1},
        {"sta >= 'ABC'", "arrival", 1, dbBOOLEAN, 1},
        {"'B' > 'AZ'", "arrival", 1, dbBOOLEAN, 1},
        {"auth == '12'", "origin", 0, dbBOOLEAN, 1},
        {"auth == 12", "origin", 0, dbBOOLEAN, 1},
        {"0.0/0.0 == 0.0/0.0", "origin", 0, dbBOOLEAN, 0},
        {"0.0/0.0 < 1", "origin", 0, dbBOOLEAN, 0},
        {"0.0/0.0 >= 1", "origin", 0, dbBOOLEAN, 0},
        {"0.0/0.0 != 1.0", "origin", 0, dbBOOLEAN, 1},
        {"time > 1e8", "origin", 0, dbBOOLEAN, 1},
        {"time > '2001-01-01'", "origin", 0, dbBOOLEAN, 1},
        {"time < '2001-01-01'", "origin", 1, dbBOOLEAN, 1},
        {"lat == NULL", "origin", 2, dbBOOLEAN, 1},
        {"lat == NULL", "origin", 0, dbBOOLEAN, 0},
        {"lat != NULL", "origin", 0, dbBOOLEAN, 1},
        {"auth == NULL", "origin", 2, dbBOOLEAN, 1},
        {"etype == ''", "origin", 1, dbBOOLEAN, 1},
        {"nass > 5 ? 1 : 2", "origin", 0, dbINTEGER, 1},
        {"nass > 5 ? 1 : 2", "origin", 1, dbINTEGER, 2},
        {"nass > 5 ? 1 : nass > -1 ? 3 : 4", "origin", 1, dbINTEGER, 3},
        {"-nass", "origin", 0, dbINTEGER, -7},
        {"- -nass", "origin", 0, dbINTEGER, 7},
        {"orid", "origin", 1, dbINTEGER, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome o = eval(c.text, c.table, c.record);
        // A wrong type ends the test here, since o.i would then say nothing about the result.
        ASSERT_EQ(o.type, c.type) << o.messages;
        EXPECT_EQ(o.i, c.value) << o.messages;
        // The code is 1 for any value but zero, so a result of -1 or -7 also gives 1 and not its
        // own value.
        EXPECT_EQ(o.code, c.value != 0 ? 1 : 0) << o.messages;
        EXPECT_EQ(o.messages, "");
    }
}

struct RealCase {
    const char *text;
    const char *table;
    long record;
    int type;
    double value;
};

TEST_F(EvalOperators, RealAndTimeResults) {
    // The real remainder takes the sign of the divisor, unlike the integer one: 7.0 % -2.0 is 7 -
    // 8 = -1, and -7.5 % 2 is -7.5 + 8 = 0.5. A time less a number stays a time, while a time less
    // a time is a real: 100.5 less the 100 seconds of 00:01:40 gives 0.5. A real divided by zero
    // is infinity and no failure.
    const RealCase cases[] = {
        {"lat * 2", "origin", 0, dbREAL, 21.0},
        {"lat + nass", "origin", 0, dbREAL, 17.5},
        {"lat - 0.5", "origin", 0, dbREAL, 10.0},
        {"lat / 2", "origin", 0, dbREAL, 5.25},
        {"7.0 % -2.0", "origin", 0, dbREAL, -1.0},
        {"-7.5 % 2", "origin", 0, dbREAL, 0.5},
        {"7.5 % 2", "origin", 0, dbREAL, 1.5},
        {"2 ^ 10", "origin", 0, dbREAL, 1024.0},
        {"2 * 3 ^ 2", "origin", 0, dbREAL, 18.0},
        {"-lat", "origin", 0, dbREAL, -10.5},
        {"'2.5' * 2", "origin", 0, dbREAL, 5.0},
        {"lat / 0", "origin", 0, dbREAL, HUGE_VAL},
        {"time + 60", "origin", 0, dbTIME, 1e9 + 60},
        {"time - 1e9", "origin", 0, dbTIME, 0.0},
        {"time - _1970-01-01 00:01:40_", "origin", 0, dbREAL, 1e9 - 100},
        {"time - _1970-01-01 00:01:40_", "arrival", 0, dbREAL, 0.5},
        {"deltim * 2 + slow", "arrival", 0, dbREAL, 4.0},
        {"deltim * 2 + slow", "arrival", 1, dbREAL, 4.0},
        {"lat > 0 ? lat : -lat", "origin", 1, dbREAL, 45.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome o = eval(c.text, c.table, c.record);
        ASSERT_EQ(o.type, c.type) << o.messages;
        EXPECT_DOUBLE_EQ(o.d, c.value) << o.messages;
        // lat / 0 gives HUGE_VAL, the same value a failed real evaluation leaves, and code 1 is
        // what tells the two apart.
        EXPECT_EQ(o.code, c.value != 0.0 ? 1 : 0);
        EXPECT_EQ(o.messages, "");
    }
}

TEST_F(EvalOperators, NanIsTrue) {
    const Outcome o = eval("0.0 / 0.0");
    ASSERT_EQ(o.type, dbREAL);
    // A NaN equals nothing, itself included, so it cannot be a row of the table above and needs
    // isnan.
    EXPECT_TRUE(std::isnan(o.d));
    EXPECT_EQ(o.code, 1);
}

TEST_F(EvalOperators, TextResults) {
    // The expected text of a time comes from strtime itself, so the row checks that joining uses
    // the same form without spelling it out. The returned text has to be freed, hence the copy
    // into a string.
    char *t = strtime(1e9);
    const std::string when = t;
    std::free(t);
    const struct {
        const char *text;
        const char *table;
        long record;
        std::string value;
    } cases[] = {
        {"sta . 'x'", "arrival", 0, "ABx"},
        {"'<' . sta . '>'", "arrival", 1, "<ABC>"},
        {"nass . ''", "origin", 0, "7"},
        {"lat . ''", "origin", 0, "10.5"},
        {"time . ''", "origin", 0, when},
        {"(nass > 1) . ''", "origin", 0, "true"},
        {"(nass > 1) . ''", "origin", 1, "false"},
        {"jdate . ''", "origin", 0, "2001252"},
        {"algorithm", "origin", 1, "ABC"},
        {"etype", "origin", 1, ""},
        {"nass > 1 ? 'many' : 'few'", "origin", 1, "few"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome o = eval(c.text, c.table, c.record);
        ASSERT_EQ(o.type, dbSTRING) << o.messages;
        // The blank etype must come back as an empty text with code 0, not as the null pointer
        // that marks a failure.
        EXPECT_FALSE(o.s_null);
        EXPECT_EQ(o.s, c.value);
        EXPECT_EQ(o.code, c.value.empty() ? 0 : 1);
        EXPECT_EQ(o.messages, "");
    }
}

TEST_F(EvalOperators, RequestedTypeConvertsTheResult) {
    Outcome o = eval("nass + 1", "origin", 0, 0, dbSTRING);
    // The compiler answers with the text's own type, dbINTEGER, while the tree carries the
    // requested dbSTRING. Reading the result by the compiler's answer would use the wrong kind of
    // variable.
    EXPECT_EQ(o.compiled, dbINTEGER);
    EXPECT_EQ(o.type, dbSTRING);
    EXPECT_EQ(o.s, "8");
    EXPECT_EQ(o.code, 1);

    o = eval("lat", "origin", 0, 0, dbINTEGER);
    EXPECT_EQ(o.type, dbINTEGER);
    EXPECT_EQ(o.i, 10);
    o = eval("lat", "origin", 1, 0, dbINTEGER);
    EXPECT_EQ(o.i, -45);
    o = eval("-0.5", "origin", 1, 0, dbINTEGER);
    EXPECT_EQ(o.i, -1);  // the floor
    o = eval("'-2.7'", "origin", 1, 0, dbINTEGER);
    EXPECT_EQ(o.i, -2);  // a text truncates toward zero
    // A yearday becomes the epoch time of that day, so 2001252 must agree with epoch().
    o = eval("jdate", "origin", 0, 0, dbTIME);
    EXPECT_DOUBLE_EQ(o.d, epoch(2001252));
    o = eval("'2001-09-09 01:46:40'", "origin", 0, 0, dbTIME);
    EXPECT_DOUBLE_EQ(o.d, 1e9);
    o = eval("nass", "origin", 0, 0, dbBOOLEAN);
    EXPECT_EQ(o.code, 1);
    // Blanks around a number in a text do not spoil its conversion.
    o = eval("'  12  '", "origin", 0, 0, dbREAL);
    EXPECT_DOUBLE_EQ(o.d, 12.0);
    EXPECT_EQ(o.code, 1);
}

TEST_F(EvalOperators, ShortCircuitSkipsTheOtherSide) {
    // The right side would fail (no command of that name); it is not run.
    Outcome o = eval("nass > 0 || ['lg-no-such-program-x2'] == ''");
    // nass is 7, so the left side settles the OR and the value is -1. The empty messages show that
    // the command was not tried.
    EXPECT_EQ(o.i, -1);
    EXPECT_EQ(o.messages, "");
    o = eval("nass < 0 && ['lg-no-such-program-x2'] == ''");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.messages, "");
    // The conditional follows the same rule: just the chosen branch runs.
    o = eval("nass > 0 ? 1 : ['lg-no-such-program-x2'] + 0");
    EXPECT_EQ(o.i, 1);
    EXPECT_EQ(o.messages, "");
}

TEST_F(EvalOperators, OneTreeOnTablesOfDifferentLayout) {
    // time sits at another place in arrival than in origin: the field is
    // found again for each table.
    Expression *tree = nullptr;
    ASSERT_EQ(dbex_compile(record("origin", 0), const_cast<char *>("time + 1"), &tree, 0), dbTIME);
    double v = 0;
    EXPECT_EQ(dbex_eval(record("origin", 0), tree, 0, &v), 1);
    EXPECT_DOUBLE_EQ(v, 1e9 + 1);
    // Arrival record 1 has time 200, so a place remembered from origin would miss the expected
    // 201.
    EXPECT_EQ(dbex_eval(record("arrival", 1), tree, 0, &v), 1);
    EXPECT_DOUBLE_EQ(v, 201.0);
    // Going back to origin matters too, as a place remembered from arrival would now be the wrong
    // one. Time is 0 on this record, which gives 1.
    EXPECT_EQ(dbex_eval(record("origin", 1), tree, 0, &v), 1);
    EXPECT_DOUBLE_EQ(v, 1.0);
    dbex_free(tree);
}

}  // namespace
