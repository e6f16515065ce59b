// lgdb summary: groups by expressions, counts, means, deviations, extremes
// and percentiles with nulls left out, numbers rounded as the field's
// format, --precision or six significant digits say, in every format; and
// the failures of a bad expression, option or record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_copy.h"
#include "lg/db.h"
#include "messages.h"

namespace lgtest {
namespace {

// Eight readings at three stations and one of no station; mag, n and t
// are null in some.  Station A: mag 1, 2, 4 and a null; B: 4.7 and 5.1,
// whose mean in floating point is 4.8999999999999995; C: only a null.
class Readings {
  public:
    Readings() {
        write_file(dir_.file("readings"),
                   "Schema readings ;\n"
                   "Attribute id Integer (6) Format (\"%6ld\") Null (\"-1\") ;\n"
                   "Attribute sta String (6) Format (\"%-6s\") Null (\"-\") ;\n"
                   "Attribute mag Real (7) Format (\"%7.2f\") Null (\"-999.00\") ;\n"
                   "Attribute n Integer (6) Format (\"%6ld\") Null (\"-1\") ;\n"
                   "Attribute t Time (17) Format (\"%17.5f\") Null (\"-9999999999.99900\") ;\n"
                   "Relation reading Fields ( id sta mag n t ) ;\n");
        write_file(dir_.file("db"), "readings\n");
        Dbptr db;
        EXPECT_EQ(dbopen(const_cast<char *>(db_.c_str()), const_cast<char *>("r+"), &db), 0) << take_messages();
        db = dblookup(db, nullptr, const_cast<char *>("reading"), nullptr, nullptr);
        EXPECT_GE(dbaddv(db, nullptr, "id", 1L, "sta", "A", "mag", 1.0, "n", 1L, "t", 100.0, nullptr), 0);
        EXPECT_GE(dbaddv(db, nullptr, "id", 2L, "sta", "A", "mag", 2.0, "n", 2L, "t", 200.0, nullptr), 0);
        EXPECT_GE(dbaddv(db, nullptr, "id", 3L, "sta", "A", "mag", 4.0, "n", 3L, "t", 400.0, nullptr), 0);
        EXPECT_GE(dbaddv(db, nullptr, "id", 4L, "sta", "A", nullptr), 0);
        EXPECT_GE(dbaddv(db, nullptr, "id", 5L, "sta", "B", "mag", 4.7, "n", 10L, "t", 1000.5, nullptr), 0);
        EXPECT_GE(dbaddv(db, nullptr, "id", 6L, "sta", "B", "mag", 5.1, "n", 20L, "t", 1001.5, nullptr), 0);
        EXPECT_GE(dbaddv(db, nullptr, "id", 7L, "sta", "C", "n", 5L, nullptr), 0);
        EXPECT_GE(dbaddv(db, nullptr, "id", 8L, "mag", 3.0, "t", 50.0, nullptr), 0);
        dbclose(db);
    }
    std::string table() const { return db_ + ".reading"; }
    std::string db() const { return db_; }

  private:
    ScopedEnv schema_dir_{"SCHEMA_DIR", std::nullopt};
    TempDir dir_;
    std::string db_ = dir_.file("db");
};

Outcome summary(const Readings &r, std::vector<std::string> more) {
    std::vector<std::string> args{"summary", r.table()};
    args.insert(args.end(), more.begin(), more.end());
    return lgdb(args);
}

TEST(LgdbSummary, StatisticsByGroupWithNullsLeftOut) {
    Readings r;
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        // A real field: its format's two decimals; a group of no values
        // has nulls; a null key is a group, last.
        {{"mag", "--by", "sta", "--format", "csv"},
         "sta,name,count,values,mean,sd,min,max\n"
         "A,mag,4,3,2.33,1.53,1.00,4.00\n"
         "B,mag,2,2,4.90,0.28,4.70,5.10\n"
         "C,mag,1,0,,,,\n"
         ",mag,1,1,3.00,,3.00,3.00\n"},
        // An expression: six significant digits, so B's mean is 4.9; named
        // columns; percentiles between the nearest ranks.
        {{"m=mag * 1", "--by", "station=sta", "--percentiles", "50,90", "--format", "csv"},
         "station,name,count,values,mean,sd,min,max,p50,p90\n"
         "A,m,4,3,2.33333,1.52753,1,4,2,3.6\n"
         "B,m,2,2,4.9,0.282843,4.7,5.1,4.9,5.06\n"
         "C,m,1,0,,,,,,\n"
         ",m,1,1,3,,3,3,3,3\n"},
        // No --by: the whole table.  --precision rounds every statistic.
        {{"mag", "--precision", "3", "--format", "csv"},
         "name,count,values,mean,sd,min,max\nmag,8,6,3.300,1.597,1.000,5.100\n"},
        // Integers: extremes exact, the rest to six significant digits.
        {{"n", "--by", "sta", "--format", "csv"},
         "sta,name,count,values,mean,sd,min,max\n"
         "A,n,4,3,2,1,1,3\n"
         "B,n,2,2,15,7.07107,10,20\n"
         "C,n,1,1,5,,5,5\n"
         ",n,1,0,,,,\n"},
        // Times: statistics are times, to the millisecond; the deviation
        // is seconds.
        {{"t", "--epoch", "--format", "csv"}, "name,count,values,mean,sd,min,max\nt,8,6,458.667,436.864,50.000,1001.500\n"},
        {{"t", "--where", "sta == 'B'", "--format", "csv"},
         "name,count,values,mean,sd,min,max\n"
         "t,2,2,1970-01-01 00:16:41.000,0.707,1970-01-01 00:16:40.500,1970-01-01 00:16:41.500\n"},
        // A boolean counts 1 when true: its mean is the share true.  A
        // comparison with a null mag is null, not false.
        {{"big=mag > 3", "--by", "sta", "--format", "csv"},
         "sta,name,count,values,mean,sd,min,max\n"
         "A,big,4,3,0.333333,0.57735,false,true\n"
         "B,big,2,2,1,0,true,true\n"
         "C,big,1,0,,,,\n"
         ",big,1,1,0,,false,false\n"},
        // Texts: values and extremes only.
        {{"sta", "--format", "csv"}, "name,count,values,mean,sd,min,max\nsta,8,7,,,A,C\n"},
        // An expression that mentions NULL decides for itself.
        {{"v=mag != NULL ? mag : 0", "--where", "sta == 'C'", "--format", "csv"},
         "name,count,values,mean,sd,min,max\nv,1,1,0,,0,0\n"},
        // Counts only: groups of a computed bin, nulls last; two keys, the
        // first deciding first.
        {{"--by", "bin=floor(mag)", "--format", "csv"}, "bin,count\n1,1\n2,1\n3,1\n4,2\n5,1\n,2\n"},
        {{"--by", "sta", "--by", "n > 2", "--format", "csv"},
         "sta,n > 2,count\nA,false,2\nA,true,1\nA,,1\nB,true,2\nC,true,1\n,,1\n"},
        // A table of no records is one group of none; with --by, no group.
        {{"mag", "--where", "id > 100", "--format", "csv"}, "name,count,values,mean,sd,min,max\nmag,0,0,,,,\n"},
        {{"mag", "--by", "sta", "--where", "id > 100", "--format", "csv"}, "sta,name,count,values,mean,sd,min,max\n"},
        // The other formats, and --null.
        {{"mag", "--by", "sta", "--where", "sta == 'C'", "--format", "json"},
         "{\"sta\":\"C\",\"name\":\"mag\",\"count\":1,\"values\":0,\"mean\":null,\"sd\":null,\"min\":null,\"max\":null}\n"},
        {{"mag", "--by", "sta", "--where", "sta >= 'B'", "--format", "tsv", "--null", "NA", "--no-header"},
         "B\tmag\t2\t2\t4.90\t0.28\t4.70\t5.10\nC\tmag\t1\t0\tNA\tNA\tNA\tNA\n"},
        {{"mag", "n", "--by", "sta", "--where", "sta == 'A' || sta == 'B'"},
         "sta  name  count  values  mean       sd   min   max\n"
         "A    mag       4       3  2.33     1.53  1.00  4.00\n"
         "A    n         4       3     2        1     1     3\n"
         "B    mag       2       2  4.90     0.28  4.70  5.10\n"
         "B    n         2       2    15  7.07107    10    20\n"},
        // --where sees stored values: the null sta, stored as -, sorts
        // before B; the key prints as a null all the same.
        {{"--by", "sta", "--where", "sta <= 'B'"}, "sta  count\nA        4\nB        2\n-        1\n"},
    };
    for (const auto &c : cases) {
        const Outcome run = summary(r, c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.out) << c.args[0] << " " << c.args[1];
    }
}

TEST(LgdbSummary, ReadsAViewFromStandardInput) {
    Readings r;
    const Outcome run = run_program(
        "/bin/sh", {"-c", std::string(LG_TEST_LGDB) + " subset " + r.table() + " \"sta == 'A'\" | " + LG_TEST_LGDB +
                              " summary - mag --format csv --no-header"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "mag,4,3,2.33,1.53,1.00,4.00\n");
}

TEST(LgdbSummary, Failures) {
    Readings r;
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"mgn"}, 1, "lgdb: in the expression 'mgn': no field mgn in table reading; did you mean mag or n?\n"},
        {{"mag", "--by", "sta +"}, 1, "eval : "},
        {{"mag", "--where", "nosuch > 1"}, 1, "nosuch"},
        {{"mag", "--percentiles", "50,101"}, 2, "lgdb: --percentiles wants numbers from 0 to 100, such as 50,90, not '101'\n"},
        {{"mag", "--percentiles", "half"}, 2, "not 'half'"},
        {{"mag", "--precision", "x"}, 2, "lgdb: --precision wants a number of decimals from 0 to 17, not 'x'\n"},
        {{"mag", "--format", "xml"}, 2, "lgdb: no format xml: give columns, lines, csv, tsv or json\n"},
        // Integer division by zero on record 0, where n is 1.
        {{"q=n / (n - 1)"}, 1, "lgdb: q could not be evaluated on record 0\n"},
    };
    for (const auto &c : cases) {
        const Outcome run = summary(r, c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back() << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.args.back();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// NAME=EXPR names a column only when NAME is a name and the = stands
// alone: == and =~ are the expression's.
TEST(LgdbSummary, NamedOnlyByALoneEqualsSign) {
    Readings r;
    const struct {
        std::string word;
        std::string header;
    } cases[] = {
        {"size=mag", "size"},
        {"mag_2=mag * 2", "mag_2"},
        {"sta=='A'", "sta=='A'"},
        {"sta=~/A/", "sta=~/A/"},
        {"2x=mag", "2x=mag"},
    };
    for (const auto &c : cases) {
        const Outcome run = summary(r, {"--by", c.word, "--format", "tsv"});
        if (c.word == "2x=mag") {
            // Not a name: the whole text is the expression, which fails.
            EXPECT_EQ(run.status, 1) << run.err;
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(lines_of(run.out)[0], c.header + "\tcount") << c.word;
    }
}

}  // namespace
}  // namespace lgtest
