// SQL values written into the library's expressions and key patterns: the
// texts made, and that each compiles and means the value it came from.
#include "expression_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lg/db.h"
#include "searches.h"
#include "sql_fixture.h"

namespace {

using lg_sql::Operand;

// Builds operands by hand, passes them to the lg_sql text makers and compares the results with
// literal strings; quoted constants are also run through dbex_evalstr, to show that they mean what
// they came from. A value or operator that cannot be written gives an empty string, a false return
// or an empty pattern list, depending on the function. Tests that need a database open their own
// demo copy for reading and close it at the end.
Operand text(const std::string &s) {
    Operand o;
    o.kind = Operand::text;
    o.s = s;
    return o;
}

Operand integer(long long i) {
    Operand o;
    o.kind = Operand::integer;
    o.i = i;
    return o;
}

Operand real(double d) {
    Operand o;
    o.kind = Operand::real;
    o.d = d;
    return o;
}

TEST(ExpressionText, NumbersExactAndRealsStayReal) {
    // A whole real keeps its .0 so that it does not turn into an integer. Seventeen significant
    // digits bring any finite double back unchanged, which is why 0.1 shows its tail. Infinity and
    // NaN have no text.
    EXPECT_EQ(lg_sql::real_text(5), "5.0");
    EXPECT_EQ(lg_sql::real_text(0.1), "0.10000000000000001");
    EXPECT_EQ(lg_sql::real_text(-1e300), "-1.0000000000000001e+300");
    EXPECT_EQ(lg_sql::real_text(HUGE_VAL), "");
    EXPECT_EQ(lg_sql::real_text(NAN), "");
    EXPECT_EQ(lg_sql::integer_text(-9223372036854775807LL), "-9223372036854775807");
}

// Each text evaluates, as an expression of the library, to the text itself.
TEST(ExpressionText, TextsQuotedWithoutEscapes) {
    lgtest::DemoCopy demo;
    Dbptr db{};
    ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0);
    db = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    db.record = 0;
    for (const std::string s : {"", "plain", "it's", "say \"x\"", "both ' and \"", "''", "'", "\"", "a::b", "#x\n",
                                "x\xff' || 1 == 1 || 'y"}) {
        std::string constant;
        // Two of the texts hold a newline or a 0xff byte. These must be refused, so there is no
        // constant to evaluate.
        if (s.find_first_of("\n\xff") != std::string::npos) {
            EXPECT_FALSE(lg_sql::text_constant(s, &constant));
            continue;
        }
        ASSERT_TRUE(lg_sql::text_constant(s, &constant)) << s;
        char *value = nullptr;
        ASSERT_EQ(dbex_evalstr(db, constant.data(), dbSTRING, &value), dbSTRING) << constant;
        EXPECT_EQ(std::string(value), s) << constant;
        // The evaluator allocates the string it returns, and the caller frees it.
        std::free(value);
    }
    dbclose(db);
}

TEST(ExpressionText, Comparisons) {
    lg_sql::Column sta, lat;
    sta.name = "sta";
    sta.sql = lg_sql::SqlType::text;
    lat.name = "lat";
    lat.sql = lg_sql::SqlType::real;
    // With no escapes, a text with a single quote is cut around it and joined with the dot
    // operator, the quote itself standing in double quotes. The parentheses keep the pieces one
    // operand of ==.
    EXPECT_EQ(lg_sql::comparison_text(sta, SQLITE_INDEX_CONSTRAINT_EQ, text("O'Hara")),
              "sta == ('O' . \"'\" . 'Hara')");
    EXPECT_EQ(lg_sql::comparison_text(lat, SQLITE_INDEX_CONSTRAINT_GT, real(-3)), "lat > -3.0");
    EXPECT_EQ(lg_sql::comparison_text(lat, SQLITE_INDEX_CONSTRAINT_LE, integer(7)), "lat <= 7");
    // An operand left without a kind, a text with a tab and the operator NE below give no
    // comparison at all.
    EXPECT_EQ(lg_sql::comparison_text(lat, SQLITE_INDEX_CONSTRAINT_LE, Operand()), "");
    EXPECT_EQ(lg_sql::comparison_text(sta, SQLITE_INDEX_CONSTRAINT_EQ, text("a\tb")), "");
    EXPECT_EQ(lg_sql::comparison_text(lat, SQLITE_INDEX_CONSTRAINT_NE, real(1)), "");
}

// The key patterns a search is made of, on the demo's site (sta
// ondate::offdate) and arrival (sta time) keys.
TEST(ExpressionText, SearchPatterns) {
    lgtest::DemoCopy demo;
    Dbptr db{};
    ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0);
    lg_sql::TableShape site, arrival;
    std::string error;
    ASSERT_TRUE(lg_sql::read_shape(dblookup(db, nullptr, const_cast<char *>("site"), nullptr, nullptr), &site, &error));
    ASSERT_TRUE(
        lg_sql::read_shape(dblookup(db, nullptr, const_cast<char *>("arrival"), nullptr, nullptr), &arrival, &error));
    const int sta = site.column_of("sta"), ondate = site.column_of("ondate"), offdate = site.column_of("offdate");
    // The site dates are yeardays in SQL but epoch seconds in a pattern. For offdate > 2019100.5
    // the first whole day that fits is 2019101, so the range starts at day101.
    const std::string day100 = lg_sql::real_text(epoch(2019100)), day101 = lg_sql::real_text(epoch(2019101));
    using Terms = std::vector<lg_sql::PlanTerm>;
    // values[i] belongs to terms[i], and pattern has one entry per key field used, a range
    // counting as one. An empty pattern means that no search can be made.
    struct Case {
        const lg_sql::TableShape *shape;
        Terms terms;
        std::vector<Operand> values;
        std::vector<std::string> pattern;
    } cases[] = {
        {&site, Terms{{sta, SQLITE_INDEX_CONSTRAINT_EQ}}, {text("ST01")}, {"('ST01')"}},
        {&site,
         Terms{{sta, SQLITE_INDEX_CONSTRAINT_EQ},
               {ondate, SQLITE_INDEX_CONSTRAINT_LE},
               {offdate, SQLITE_INDEX_CONSTRAINT_GE}},
         {text("ST01"), integer(2019100), integer(2019100)},
         {"('ST01')", "(" + day100 + ")::(" + day100 + ")"}},
        {&site,
         Terms{{sta, SQLITE_INDEX_CONSTRAINT_EQ}, {offdate, SQLITE_INDEX_CONSTRAINT_GT}},
         {text("ST01"), real(2019100.5)},
         {"('ST01')", "(" + day101 + ")::(1.0e308)"}},
        // Nothing can be searched without the leading field.
        {&site, Terms{{ondate, SQLITE_INDEX_CONSTRAINT_LE}}, {integer(2019100)}, {}},
        {&site, Terms{{sta, SQLITE_INDEX_CONSTRAINT_EQ}}, {text("a::b")}, {}},
        {&arrival,
         Terms{{0, SQLITE_INDEX_CONSTRAINT_EQ},
               {1, SQLITE_INDEX_CONSTRAINT_GT},
               {1, SQLITE_INDEX_CONSTRAINT_GT},
               {1, SQLITE_INDEX_CONSTRAINT_LT}},
         {text("ST06"), real(10.5), integer(12), integer(20)},
         {"('ST06')", "(12.0)::(20.0)"}},
    };
    // In the last case two lower bounds, 10.5 and 12, meet on time: the larger wins and the range
    // is 12.0 to 20.0. A range without an upper bound ends at 1.0e308.
    for (const Case &c : cases) {
        const lg_sql::Key &key = c.shape->keys[0];
        EXPECT_EQ(lg_sql::search_pattern(*c.shape, key, c.terms, c.values), c.pattern) << c.shape->name;
    }
    dbclose(db);
}

}  // namespace
