// lgdb eval: an expression's value on every record, in its own type, and
// the failures of a bad expression, a bad name and records that fail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "demo_copy.h"
#include "lg/db.h"
#include "messages.h"

namespace lgtest {
namespace {

TEST(LgdbEval, OneValuePerRecord) {
    DemoCopy demo;
    // Both fields enter the value with different weights, so exchanging them would show: orid 1
    // with nass 2 gives 12, the reverse 21.
    const Outcome run = lgdb({"eval", demo.db() + ".origin", "orid * 10 + nass"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = lines_of(run.out);
    // This has to be an ASSERT: the loop below indexes lines by record number up to 11, and a
    // shorter output would be read past its end.
    ASSERT_EQ(lines.size(), 12u);

    // The expected values come from the same copy through the library's own calls, so lgdb's
    // output is not compared with itself.
    Dbptr db;
    ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0) << take_messages();
    db = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    // db.record selects the row that dbgetv reads, so line n has to belong to record n; the right
    // values in another order would fail.
    for (db.record = 0; db.record < 12; db.record++) {
        long orid, nass;
        ASSERT_EQ(dbgetv(db, nullptr, "orid", &orid, "nass", &nass, nullptr), 0);
        EXPECT_EQ(lines[static_cast<size_t>(db.record)], std::to_string(orid * 10 + nass));
    }
    dbclose(db);
}

TEST(LgdbEval, ValuesInTheirOwnType) {
    DemoCopy demo;
    Outcome run = lgdb({"eval", demo.db() + ".arrival", "sta . '/' . iphase"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 120u);
    // The '.' operator joins text: station ST17 and phase P around '/' give ST17/P, with no
    // padding blanks left from the fields.
    EXPECT_EQ(lines[0], "ST17/P");

    run = lgdb({"eval", demo.db() + ".arrival", "sta == 'ST17'"});
    ASSERT_EQ(run.status, 0) << run.err;
    lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 120u);
    EXPECT_EQ(lines[0], "true");
    for (const auto &l : lines) EXPECT_TRUE(l == "true" || l == "false") << l;

    run = lgdb({"eval", demo.db() + ".arrival", "time"});
    ASSERT_EQ(run.status, 0) << run.err;
    lines = lines_of(run.out);
    // strtime supplies the expected text, so no time format is written down here. The string it
    // returns is on the heap and has to be freed; EXPECT_EQ, unlike ASSERT_EQ, goes on to the free
    // after a mismatch.
    char *t = strtime(1704070326.86861);
    EXPECT_EQ(lines[0], t);
    std::free(t);

    run = lgdb({"eval", demo.db() + ".arrival", "amp / 2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines_of(run.out)[0], "8.4");
}

// A value that reads a null prints as one, as lgdb show prints it; the
// stored values, which --where and subset test, when asked.  The demo's
// origins all have a null ml and an mb.
TEST(LgdbEval, NullsPrintAsNullsUnlessTheStoredValuesAreAsked) {
    DemoCopy demo;
    // The first element of args is the expression, and it also labels a failure. A null ml is
    // stored as -999, so "ml < 5" is null by default but true with --stored-nulls, since -999 < 5.
    // The conditional reads ml only to compare it with NULL, and so yields the 3.92 of mb.
    const struct {
        std::vector<std::string> args;
        std::string first;
    } cases[] = {
        {{"ml"}, "-"},
        {{"ml < 5"}, "-"},
        {{"ml + mb"}, "-"},
        {{"ml", "--null", "NA"}, "NA"},
        {{"ml", "--stored-nulls"}, "-999"},
        {{"ml < 5", "--stored-nulls"}, "true"},
        {{"ml == NULL"}, "true"},
        {{"ml != NULL ? ml : mb"}, "3.92"},
        {{"mb"}, "3.92"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args{"eval", demo.db() + ".origin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = lgdb(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), 12u) << c.args[0];
        EXPECT_EQ(lines[0], c.first) << c.args[0];
    }
    // The two options contradict each other, one choosing the text for a null and the other asking
    // for the stored value, so the pair is refused as a usage error before anything is printed.
    const Outcome both = lgdb({"eval", demo.db() + ".origin", "ml", "--null", "x", "--stored-nulls"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.out, "");
}

TEST(LgdbEval, Failures) {
    DemoCopy demo;
    Outcome run = lgdb({"eval", demo.db() + ".origin", "orid +"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("syntax error"), std::string::npos) << run.err;

    run = lgdb({"eval", demo.db() + ".origin", "nosuch + 1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("field 'nosuch' not found in database"), std::string::npos) << run.err;

    // The expression 1 reads no field, so only the target without a table can make this run fail.
    run = lgdb({"eval", demo.db(), "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("names no table"), std::string::npos) << run.err;

    // Records whose value fails say so; the others are printed.
    run = lgdb({"eval", demo.db() + ".origin", "orid > 1 ? orid : orid / 0"});
    EXPECT_EQ(run.status, 1);
    const auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 12u);
    // Record 0 has orid 1, so the condition is false and orid / 0 is evaluated; record 1 has orid
    // 2 and never reaches the division. The failed record keeps its line, so later lines still
    // match their record numbers.
    EXPECT_EQ(lines[0], "(failed)");
    EXPECT_EQ(lines[1], "2");
    EXPECT_NE(run.err.find("integer division by zero"), std::string::npos) << run.err;

    run = lgdb({"eval", demo.db() + ".origin"});
    EXPECT_EQ(run.status, 2);
}

}  // namespace
}  // namespace lgtest
