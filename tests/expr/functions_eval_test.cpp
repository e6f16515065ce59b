// The function library through compiled expressions evaluated on records:
// the worked examples, arrival times on a view of origins and sites, the
// rows that read the database (null values, record numbers, absolute
// paths, external files) and failures that fail the whole evaluation.
#include <cmath>
#include <cstdlib>
#include <string>

#include "unchecked_add.h"
#include "functions_fixture.h"

namespace {

using lgtest::take_messages;

// Degrees between two points given in degrees, by the host's geodesy.
double distance_of(double lat1, double lon1, double lat2, double lon2) {
    // Radians in one degree: dist() takes and returns radians, so arguments are multiplied by r
    // and the result divided by it.
    const double r = 3.141592653589793 / 180;
    double delta = 0, az = 0;
    dist(lat1 * r, lon1 * r, lat2 * r, lon2 * r, &delta, &az);
    return delta / r;
}

class FunctionEval : public lgtest::FunctionDatabase {};

// Origin 0 has latitude 0, time 1000 and auth A1, which the expected values rest on: time prints
// as 00:16:40, and substr(auth, 1, 1) is "1".
TEST_F(FunctionEval, WorkedExamples) {
    Dbptr at = record("origin", 0);
    struct Case {
        const char *text;
        double want;
    };
    // int() cuts towards zero, so -2.7 gives -2 and not -3. The travel times are compared with
    // direct calls of the library functions, so no table values are written down here.
    const Case reals[] = {
        {"distance(0, 0, 0, 90)", 90},
        {"azimuth(0, 0, 0, 90)", 90},
        {"atan(1, 1)", 45},
        {"int(-2.7)", -2},
        {"int(2.7)", 2},
        {"sign(0)", 0},
        {"min(3, 3)", 3},
        {"max(3, 3)", 3},
        {"max(1, 2)", 2},
        {"date2e(2000, 1, 1, 3600)", 946684800.0 + 3600},
        {"distance(lat, lon, 0, 90)", 90},
        {"ptime(30, 0)", pphasetime(30, 0)},
        {"phasetime('P', 30, 0)", phasetime("P", 30, 0)},
        {"strlen(auth)", 2},
        {"epoch(2000001)", 946684800.0},
    };
    for (const Case &c : reals) {
        SCOPED_TRACE(c.text);
        std::string why;
        // Doubles near 946684800 lie about 1.2e-7 apart, so for the epoch rows this tolerance
        // amounts to exact equality.
        EXPECT_NEAR(real(at, c.text, &why), c.want, 1e-9) << why;
    }
    struct Text {
        const char *text, *want;
    };
    // In substr a negative start counts from the end, and a length of 0 takes the rest: -2, 0
    // gives "ef". A negative length drops characters from the end: 1, -2 on abcdef leaves "bcd".
    // Dropping more than there are, as in 0, -5 on abc, gives the whole text.
    const Text texts[] = {
        {"substr('abcdef', -2, 0)", "ef"},
        {"substr('abcdef', 1, 2)", "bc"},
        {"substr('abcdef', 1, -2)", "bcd"},
        {"substr('abc', 0, -5)", "abc"},
        {"substr(auth, 1, 1)", "1"},
        {"grname(48, 12)", "GERMANY"},
        {"strdate(time)", "1970-01-01"},
        {"epoch2str(time, '%H:%M:%S')", "00:16:40"},
        {"epoch2str(time, '%H', 'UTC')", "00"},
        {"patsub(auth, 'A(.*)', 'Z\\1')", "Z1"},
        {"basename('/a/b.w')", "b.w"},
    };
    for (const Text &c : texts) {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_EQ(string(at, c.text, &why), c.want) << why;
    }
}

TEST_F(FunctionEval, FailingRowFailsTheEvaluation) {
    Dbptr at = record("origin", 0);
    std::string why;
    EXPECT_EQ(real(at, "stime(150, 0) + 1", &why), HUGE_VAL);
    // Infinity plus one is still infinity, so the value alone can't show that the failed call was
    // noticed; the message does.
    EXPECT_NE(why.find("no S arrival at 150 degrees"), std::string::npos) << why;
    EXPECT_EQ(real(at, "phasetime('Pdiff', 150, lat)", &why), HUGE_VAL);
    EXPECT_NE(why.find("no Pdiff arrival"), std::string::npos) << why;
    // A good evaluation after two failed ones: date2e gives 946684800, which is not below 0, so
    // the second branch is taken.
    EXPECT_EQ(real(at, "date2e(2000, 1, 1, 0) < 0 ? 1 : 2", &why), 2.0) << why;
}

TEST_F(FunctionEval, ArrivalsFromTheOriginToTheSite) {
    struct Case {
        long row;
        double time, delta, depth;
    };
    // Rows of os: {origin 0, AAK}, {origin 1, BBB}, {origin 2, AAK}.
    const Case cases[] = {
        {0, 1000, 90, 0},
        {1, 2000, distance_of(10, 20, 0, 0.5), 100},
        {2, 3000, distance_of(-5, 0, 0, 90), 700},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        Dbptr at = record("os", c.row);
        std::string why;
        EXPECT_NEAR(real(at, "parrival()", &why), c.time + pphasetime(c.delta, c.depth), 1e-6) << why;
        EXPECT_NEAR(real(at, "sarrival()", &why), c.time + sphasetime(c.delta, c.depth), 1e-6) << why;
        EXPECT_NEAR(real(at, "arrival('PcP')", &why), c.time + phasetime("PcP", c.delta, c.depth), 1e-6) << why;
        // The argument is a speed in degrees per second: row 0 arrives at 1000 + 90 / 0.1 = 1900.
        EXPECT_NEAR(real(at, "phase_arrival(0.1)", &why), c.time + c.delta / 0.1, 1e-6) << why;
    }
    // A record without an origin and a site to read fails, said why.
    std::string why;
    EXPECT_EQ(real(record("origin", 0), "parrival()", &why), HUGE_VAL);
    EXPECT_NE(why.find("parrival: can't read the origin and site of record #0"), std::string::npos) << why;
}

TEST_F(FunctionEval, NullValues) {
    // The null record's text, trimmed.
    auto null_text = [this](const char *table_name, const char *field) {
        // The record name dbNULL points the lookup at the table's null record, so dbget reads the
        // field's null value from there.
        Dbptr f = dblookup(table(table_name), nullptr, nullptr, const_cast<char *>(field), const_cast<char *>("dbNULL"));
        char buf[256] = "";
        EXPECT_EQ(dbget(f, buf), 0);
        return std::string(strtrim(buf));
    };
    std::string lat_null = null_text("origin", "lat");
    // Checks the helper against a known start, so that the comparison below can't pass on two
    // empty texts.
    EXPECT_EQ(lat_null.substr(0, 4), "-999");
    EXPECT_EQ(string(record("origin", 1), "null('lat')"), lat_null);
    // origin has no sta: the first table that has one gives its null.
    Tbl *with_sta = dbtables(db, const_cast<char *>("sta"));
    ASSERT_GT(maxtbl(with_sta), 0);
    std::string sta_null = null_text(static_cast<char *>(gettbl(with_sta, 0)), "sta");
    EXPECT_EQ(sta_null, "-");
    EXPECT_EQ(string(record("origin", 1), "null('sta')"), sta_null);
    EXPECT_EQ(string(record("origin", 1), "null('nosuchfield')"), "");
}

TEST_F(FunctionEval, RecordNumbersAndPaths) {
    long n = -1;
    EXPECT_EQ(eval(record("origin", 2), "record()", 0, &n), dbINTEGER);
    EXPECT_EQ(n, 2);
    // A path that is already absolute comes back as written, with its ".." kept.
    EXPECT_EQ(string(record("origin", 0), "abspath('/x/y/../z')"), "/x/y/../z");
    char *dir = nullptr;
    // This local dir is the table's directory and hides the fixture's TempDir of the same name.
    ASSERT_EQ(dbquery(record("origin", 0), dbTABLE_DIRNAME, &dir), 0);
    char *joined = concatpaths(dir, "a/../b", nullptr);
    char want[LG_PATH_MAX];
    ASSERT_NE(abspath(joined, want), nullptr);
    std::free(joined);
    // A relative path is taken from the table's directory, not from the process's working
    // directory.
    EXPECT_EQ(string(record("origin", 0), "abspath('a/../b')"), want);
    EXPECT_EQ(want[0], '/');
}

// Text results are never cut: patsub once stopped at 1023 characters, and
// dirname, basename and abspath at the 4095 of a path buffer.
TEST_F(FunctionEval, LongTextsAreNeverCut) {
    Dbptr at = record("origin", 0);
    const std::string a2000(2000, 'a');
    // 3000 times two characters make 6000, well past the 4095 of a path buffer.
    std::string deep;
    for (int i = 0; i < 3000; i++) deep += "/x";
    char *table_dir = nullptr;
    ASSERT_EQ(dbquery(at, dbTABLE_DIRNAME, &table_dir), 0);
    // Only the short table directory goes through this fixed buffer; the long expected path is
    // built by appending to it as a string.
    char absolute_dir[LG_PATH_MAX];
    ASSERT_NE(abspath(table_dir, absolute_dir), nullptr);
    const struct {
        std::string text, want;
    } cases[] = {
        {"patsub('" + a2000 + "', 'a', 'b')", std::string(2000, 'b')},
        {"patsub('" + a2000 + "', 'a', 'bc')", [] {
             std::string s;
             for (int i = 0; i < 2000; i++) s += "bc";
             return s;
         }()},
        {"patsub('" + a2000 + "x', 'x', 'y')", a2000 + "y"},
        {"dirname('" + deep + "/last')", deep},
        {"basename('/" + a2000 + a2000 + a2000 + "')", a2000 + a2000 + a2000},
        {"abspath('" + deep + "')", deep},
        {"abspath('rel" + deep + "')", std::string(absolute_dir) + "/rel" + deep},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string why;
        const std::string got = string(at, c.text.c_str(), &why);
        EXPECT_EQ(got.size(), c.want.size()) << why;
        // EXPECT_TRUE on the comparison keeps a failure from printing thousands of characters; the
        // sizes above already tell a cut from a wrong text.
        EXPECT_TRUE(got == c.want);
    }
}

TEST_F(FunctionEval, ExternalFileOfTheRecord) {
    Dbptr wf = table("wfdisc");
    // The list of names and values ends at the nullptr. The dir "-" stands for no directory and
    // comes out as "." below the table's directory.
    ASSERT_GE(lgtest::add_unchecked(wf, nullptr, "sta", "AAK", "dir", "-", "dfile", "a.w", nullptr), 0) << take_messages();
    ASSERT_GE(lgtest::add_unchecked(wf, nullptr, "sta", "BBB", "dir", "/abs/dir", "dfile", "b.w", nullptr), 0) << take_messages();
    lgtest::write_file(dir.file("a.w"), "samples");
    char *table_dir = nullptr;
    ASSERT_EQ(dbquery(wf, dbTABLE_DIRNAME, &table_dir), 0);
    std::string here = std::string(table_dir) + "/./a.w";
    EXPECT_EQ(string(record("wfdisc", 0), "extfile()"), here);
    EXPECT_EQ(string(record("wfdisc", 0), "extfile('wfdisc')"), here);
    // An absolute dir is used as it is, without the table's directory. No b.w was written, so the
    // path is given without the file being there.
    EXPECT_EQ(string(record("wfdisc", 1), "extfile()"), "/abs/dir/b.w");
}

}  // namespace
