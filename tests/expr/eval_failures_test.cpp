// Evaluations that fail: the result code, the failure value of each type
// and the registered reason, for bad conversions, undefined arithmetic,
// nodes of no type, failed field reads and the evaluation of a text.
#include <climits>
#include <cmath>
#include <cstdlib>

#include "eval_fixture.h"

namespace {

using lgtest::Outcome;

// Runs expressions that cannot give a value and checks the three things a caller sees: the result
// code, the value left in the result and the text registered. The usual path is the fixture's
// eval, which compiles, evaluates and frees in one call. Tests that need a tree on another table,
// no tree at all or the one-call text form go to dbex_eval and dbex_evalstr directly. Record 1 of
// origin, whose auth is '12x', is the usual source of a bad conversion.
class EvalFailures : public lgtest::EvalDatabase {};

// Integer, boolean and yearday results share this failure value: the lowest 32-bit integer, held
// in a long. It is an ordinary long as well, so the result code has to be checked beside it.
constexpr long kFailed = -2147483648L;

TEST_F(EvalFailures, FailureValuesAndMessages) {
    const struct {
        const char *text;
        long record;
        int type;
        const char *message;  // a part of what is registered; "" for nothing
    } cases[] = {
        {"auth + 1", 1, dbINTEGER, ""},  // '12x' is no number
        {"nass / 0", 0, dbINTEGER, "integer division by zero"},
        {"nass % (nass - 7)", 0, dbINTEGER, "integer remainder by zero"},
        {"lat + 'abc'", 0, dbREAL, ""},
        {"(time + time) > 0", 0, dbBOOLEAN, "expression has no value"},
        {"(nass > 1) * (nass > 2)", 0, dbBOOLEAN, "expression has no value"},
        {"(nass > 1) * 2.5", 0, dbREAL, "Bad conversion (compile error) from dbBOOLEAN to dbREAL\n"},
        {"1e30 | 0", 0, dbINTEGER, "expression has no value"},
        {"(0.0/0.0) | 0", 0, dbINTEGER, "expression has no value"},
        {"-auth", 0, dbSTRING, "expression has no value: unary minus"},
        {"[| 'echo' 'x' ]", 0, dbSTRING, "expression has no value"},
        {"NULL == lat", 0, dbBOOLEAN, "expression has no value"},
        {"time > 'no time at all'", 0, dbBOOLEAN, ""},
        {"'12x' . ''", 0, dbSTRING, nullptr},  // no failure: a control
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome o = eval(c.text, "origin", c.record);
        // The type must be right before the value is looked at, because eval fills just the member
        // of Outcome that belongs to the tree's type.
        ASSERT_EQ(o.type, c.type) << o.messages;
        // A null message marks the control row. '12x' joined to an empty text needs no number, so
        // it succeeds, and a text that is not empty gives code 1.
        if (!c.message) {
            EXPECT_EQ(o.code, 1);
            continue;
        }
        EXPECT_EQ(o.code, dbINVALID);
        switch (c.type) {
        case dbREAL:
        case dbTIME:
            EXPECT_EQ(o.d, HUGE_VAL);
            break;
        case dbSTRING:
            EXPECT_TRUE(o.s_null);
            break;
        default:
            EXPECT_EQ(o.i, kFailed);
            break;
        }
        EXPECT_NE(o.messages.find(c.message), std::string::npos) << o.messages;
    }
}

TEST_F(EvalFailures, IntegerOverflowWraps) {
    // One below LONG_MIN wraps round to LONG_MAX. The next quotient, 2 to the 63rd, does not fit a
    // long either and wraps back to LONG_MIN. The processor may trap on that division and on its
    // remainder, so both must be handled without a plain divide.
    Outcome o = eval("-9223372036854775807 - 2");
    EXPECT_EQ(o.i, LONG_MAX);
    o = eval("(-9223372036854775807 - 1) / -1");
    EXPECT_EQ(o.i, LONG_MIN);
    EXPECT_EQ(o.code, 1);
    o = eval("(-9223372036854775807 - 1) % -1");
    EXPECT_EQ(o.i, 0);
    EXPECT_EQ(o.code, 0);
}

TEST_F(EvalFailures, FieldOfAMissingRecord) {
    // The fixture adds origin records 0 to 2, so 99 lies past the end. The field read fails during
    // evaluation, not while compiling, and each type still leaves its own failure value.
    Outcome o = eval("lat", "origin", 99);
    EXPECT_EQ(o.code, dbINVALID);
    EXPECT_EQ(o.d, HUGE_VAL);
    o = eval("auth", "origin", 99);
    EXPECT_EQ(o.code, dbINVALID);
    EXPECT_TRUE(o.s_null);
    o = eval("nass + 1", "origin", 99);
    EXPECT_EQ(o.code, dbINVALID);
    EXPECT_EQ(o.i, kFailed);
}

TEST_F(EvalFailures, FieldNotInTheEvaluatedTable) {
    // Compiled against origin, evaluated on arrival, which has no nass.
    Expression *tree = nullptr;
    ASSERT_EQ(dbex_compile(record("origin", 0), const_cast<char *>("nass + 1"), &tree, 0), dbINTEGER);
    long v = 0;
    // Clearing here leaves just the evaluation's messages to be searched for the field name.
    elog_clear_register(0);
    EXPECT_EQ(dbex_eval(record("arrival", 0), tree, 0, &v), dbINVALID);
    EXPECT_EQ(v, kFailed);
    EXPECT_NE(lgtest::take_messages().find("nass"), std::string::npos);
    dbex_free(tree);
}

TEST_F(EvalFailures, ManyFailuresOneResult) {
    // Each failure counts; the evaluation fails once, with a failure value.
    const Outcome o = eval("(auth + 1) + (auth + 2) + nass / 0", "origin", 1);
    // On record 1 both uses of auth fail on '12x' and nass / 0 fails as well, yet the caller sees
    // a single dbINVALID.
    EXPECT_EQ(o.code, dbINVALID);
    EXPECT_EQ(o.i, kFailed);
}

TEST_F(EvalFailures, NestedCountsStayApart) {
    // A failed evaluation leaves the thread's count as it found it.
    Db_ex_err = 5;
    // The 5 stands for failures already counted by an outer evaluation. The inner one must report
    // its own failure and put the 5 back.
    const Outcome o = eval("auth + 1", "origin", 1);
    EXPECT_EQ(o.code, dbINVALID);
    EXPECT_EQ(Db_ex_err, 5);
    Db_ex_err = 0;
    const Outcome ok = eval("auth + 1", "origin", 0);
    EXPECT_EQ(ok.code, 1);
    EXPECT_EQ(Db_ex_err, 0);
}

TEST_F(EvalFailures, EvalStr) {
    long v = 0;
    char one[] = "1 + 2";
    // The answer is the type of the result, not the 1 or 0 that dbex_eval gives. A requested type
    // of 0 keeps the text's own type.
    EXPECT_EQ(dbex_evalstr(record("origin", 0), one, 0, &v), dbINTEGER);
    EXPECT_EQ(v, 3);

    char *s = nullptr;
    EXPECT_EQ(dbex_evalstr(record("origin", 0), one, dbSTRING, &s), dbSTRING);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "3");
    // A text result belongs to the caller, who frees it.
    std::free(s);

    double d = 0;
    char field[] = "lat * 2";
    EXPECT_EQ(dbex_evalstr(record("origin", 1), field, 0, &d), dbREAL);
    EXPECT_DOUBLE_EQ(d, -90.0);

    elog_clear_register(0);
    char bad[] = "auth + 1";
    EXPECT_EQ(dbex_evalstr(record("origin", 1), bad, 0, &v), dbINVALID);
    // v still held 3 from the first evaluation, so this shows that the failure value was really
    // written.
    EXPECT_EQ(v, kFailed);
    EXPECT_NE(lgtest::take_messages().find("Couldn't evaluate 'auth + 1'\n"), std::string::npos);

    char broken[] = "1 +";
    EXPECT_EQ(dbex_evalstr(record("origin", 1), broken, 0, &v), dbINVALID);
    EXPECT_NE(lgtest::take_messages().find("syntax error"), std::string::npos);

    // Assignments in an evaluated text write nothing.
    char assign[] = "nass := 99";
    EXPECT_EQ(dbex_evalstr(record("origin", 0), assign, 0, &v), dbINTEGER);
    EXPECT_EQ(v, 99);
    // The assignment yields 99 as its value, while the stored field, read back here, is still the
    // 7 from the fixture.
    long nass = 0;
    EXPECT_EQ(dbgetv(record("origin", 0), nullptr, const_cast<char *>("nass"), &nass, nullptr), 0);
    EXPECT_EQ(nass, 7);
}

TEST_F(EvalFailures, TreeWithoutValueType) {
    long v = 1234;
    EXPECT_EQ(dbex_eval(record("origin", 0), nullptr, 0, &v), dbINVALID);
    // Without a tree there is no type to choose a failure value by, so the caller's variable is
    // left as it was.
    EXPECT_EQ(v, 1234);
}

}  // namespace
