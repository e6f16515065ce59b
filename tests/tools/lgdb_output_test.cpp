// lgdb show's output: the four formats with their quoting, null values in
// each format's own form, as asked or as stored, readable and raw times,
// expression columns, the header switched off, --limit; and lgdb count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "demo_copy.h"
#include "lg/db.h"
#include "messages.h"

namespace lgtest {
namespace {

// A database of notes whose texts hold what breaks naive output: blanks,
// commas, quotes, a non-ASCII letter; the second note has null values.
class Notes {
  public:
    // Builds the database from scratch, so the outputs expected below can be worked out from these
    // three records alone. The schema and the descriptor that names it must be on disk before
    // dbopen reads them. Failures go through EXPECT because gtest's ASSERT macros can't be used in
    // a constructor.
    Notes() {
        // The formats and null texts fix what the tests expect: %10.3f turns an amp of 1.5 into
        // 1.500, %17.5f turns a t of 0.5 into 0.50000 under --epoch, and a null amp is stored as
        // -1.000, which could pass for a real value.
        write_file(dir_.file("notes"),
                   "Schema notes ;\n"
                   "Attribute id Integer (6) Format (\"%6ld\") Null (\"-1\") ;\n"
                   "Attribute who String (24) Format (\"%-24s\") Null (\"-\") ;\n"
                   "Attribute t Time (17) Format (\"%17.5f\") Null (\"-9999999999.99900\") ;\n"
                   "Attribute amp Real (10) Format (\"%10.3f\") Null (\"-1.000\") ;\n"
                   "Relation note Fields ( id who t amp ) ;\n");
        write_file(dir_.file("db"), "notes\n");
        Dbptr db;
        EXPECT_EQ(dbopen(const_cast<char *>(db_.c_str()), const_cast<char *>("r+"), &db), 0) << take_messages();
        db = dblookup(db, nullptr, const_cast<char *>("note"), nullptr, nullptr);
        // The values go through a variable argument list, where nothing converts them to the
        // field's type: id must be a long (1L), t and amp doubles, and nullptr ends the list.
        EXPECT_GE(dbaddv(db, nullptr, "id", 1L, "who", "Smith, J.", "t", 0.5, "amp", 1.5, nullptr), 0);
        // t and amp are left out and so stay null; the tests on nulls rest on this record.
        EXPECT_GE(dbaddv(db, nullptr, "id", 2L, "who", "say \"hi\"", nullptr), 0);
        // The bytes c3 ab are one letter in UTF-8, so this name is three characters in four bytes.
        // The time is 50 minutes and 9.62 seconds after 1704067200, the start of 2024.
        EXPECT_GE(dbaddv(db, nullptr, "id", 3L, "who", "Zo\xc3\xab", "t", 1704070209.62, "amp", 2.25, nullptr), 0);
        dbclose(db);
    }
    std::string table() const { return db_ + ".note"; }
    const TempDir &dir() const { return dir_; }

  private:
    // Members are built in the order declared: db_ takes its path from dir_ and must stay below
    // it, and SCHEMA_DIR is dealt with before the constructor's body opens the database.
    ScopedEnv schema_dir_{"SCHEMA_DIR", std::nullopt};
    TempDir dir_;
    std::string db_ = dir_.file("db");
};

// Puts a case's field names and options after the table's name, in the order given; with no fields
// named, show prints the table's four.
Outcome show(const Notes &notes, std::vector<std::string> more) {
    std::vector<std::string> args{"show", notes.table()};
    args.insert(args.end(), more.begin(), more.end());
    return lgdb(args);
}

TEST(LgdbOutput, FormatsQuoteWhatTheyMust) {
    Notes notes;
    // csv quotes a text that holds a comma or a quote and doubles the quote, while tsv leaves both
    // as they are. A column is as wide as its longest printed text, the header's included: in the
    // last case --where drops Smith, J. and there is no header, so who is 8 wide instead of 9 and
    // id 1 instead of 2.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--format", "csv"},
         "id,who,t,amp\n"
         "1,\"Smith, J.\",1970-01-01 00:00:00.500,1.500\n"
         "2,\"say \"\"hi\"\"\",,\n"
         "3,Zo\xc3\xab,2024-01-01 00:50:09.620,2.250\n"},
        {{"--format", "csv", "--no-header", "--null", "", "--epoch"},
         "1,\"Smith, J.\",0.50000,1.500\n"
         "2,\"say \"\"hi\"\"\",,\n"
         "3,Zo\xc3\xab,1704070209.62000,2.250\n"},
        {{"--format", "tsv", "who", "amp", "--null", "NA"},
         "who\tamp\nSmith, J.\t1.500\nsay \"hi\"\tNA\nZo\xc3\xab\t2.250\n"},
        {{"who", "amp", "id"},
         // Widths count characters, not bytes.
         "who          amp  id\n"
         "Smith, J.  1.500   1\n"
         "say \"hi\"       -   2\n"
         "Zo\xc3\xab        2.250   3\n"},
        {{"who", "id", "--no-header", "--null", "?", "--where", "id > 1"}, "say \"hi\"  2\nZo\xc3\xab       3\n"},
    };
    for (const auto &c : cases) {
        const Outcome run = show(notes, c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        // Nulls and unusual texts are no cause for a warning, so standard error has to stay empty.
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.out);
    }
}

TEST(LgdbOutput, JsonReadsBackWithAJsonParser) {
    Notes notes;
    const struct {
        std::vector<std::string> args;
        std::string parsed;  // each object as Python prints it back, keys sorted
    } cases[] = {
        {{},
         "{\"amp\": 1.5, \"id\": 1, \"t\": \"1970-01-01 00:00:00.500\", \"who\": \"Smith, J.\"}\n"
         "{\"amp\": null, \"id\": 2, \"t\": null, \"who\": \"say \\\"hi\\\"\"}\n"
         "{\"amp\": 2.25, \"id\": 3, \"t\": \"2024-01-01 00:50:09.620\", \"who\": \"Zo\\u00eb\"}\n"},
        // Nulls stay null whatever --null says, a comparison with a null
        // too; raw times are numbers; expressions are keyed by their text
        // and typed by their value.
        {{"--epoch", "--null", "x", "t", "id * 2", "amp > 2", "who . '\t'"},
         "{\"amp > 2\": false, \"id * 2\": 2, \"t\": 0.5, \"who . '\\t'\": \"Smith, J.\\t\"}\n"
         "{\"amp > 2\": null, \"id * 2\": 4, \"t\": null, \"who . '\\t'\": \"say \\\"hi\\\"\\t\"}\n"
         "{\"amp > 2\": true, \"id * 2\": 6, \"t\": 1704070209.62, \"who . '\\t'\": \"Zo\\u00eb\\t\"}\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args{"--format", "json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = show(notes, args);
        ASSERT_EQ(run.status, 0) << run.err;
        write_file(notes.dir().file("out.json"), run.out);
        const Outcome parsed = run_program(
            "/usr/bin/python3",
            {"-c", "import json, sys\nfor line in open(sys.argv[1]): print(json.dumps(json.loads(line), sort_keys=True))",
             notes.dir().file("out.json")});
        // json.loads raises an exception on a line that isn't JSON, which ends Python with a
        // non-zero status; the message then shows the traceback and the raw output.
        ASSERT_EQ(parsed.status, 0) << parsed.err << run.out;
        EXPECT_EQ(parsed.out, c.parsed) << run.out;
    }
}

// A null is never printed as the number it is stored as, in any format,
// and neither is a value computed from one; --null chooses the text and
// --stored-nulls shows what the file holds.  Record 2 of the notes has
// null t and amp.
TEST(LgdbOutput, NullsNeverLookLikeNumbers) {
    Notes notes;
    // Under --stored-nulls an expression works on the number in the file: -1.000 gives -2 for amp
    // * 2 and false for amp > 2. In the last case amp * 2 gives 3 from 1.5, nothing for record 2
    // and 4.5 from 2.25.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"id", "t", "amp", "--where", "id == 2"}, "id  t  amp\n 2  -    -\n"},
        {{"id", "t", "amp", "--where", "id == 2", "--format", "csv"}, "id,t,amp\n2,,\n"},
        {{"id", "t", "amp", "--where", "id == 2", "--format", "tsv"}, "id\tt\tamp\n2\t\t\n"},
        {{"id", "t", "amp", "--where", "id == 2", "--format", "json"}, "{\"id\":2,\"t\":null,\"amp\":null}\n"},
        {{"id", "amp", "--where", "id == 2", "--format", "tsv", "--null", "NA"}, "id\tamp\n2\tNA\n"},
        {{"id", "t", "amp", "--where", "id == 2", "--stored-nulls"}, "id                  t     amp\n 2  -9999999999.99900  -1.000\n"},
        {{"id", "t", "amp", "--where", "id == 2", "--stored-nulls", "--format", "csv"},
         "id,t,amp\n2,-9999999999.99900,-1.000\n"},
        {{"id", "amp", "--where", "id == 2", "--stored-nulls", "--format", "json"}, "{\"id\":2,\"amp\":-1.000}\n"},
        // A text's null is a null like any other.
        {{"who", "--where", "id == 1", "--format", "csv"}, "who\n\"Smith, J.\"\n"},
        // Expressions that read a null are null, but not one that asks
        // about nulls itself, nor a field read inside an aggregate (which
        // over the one record kept folds the stored -1 in as a number).
        {{"amp * 2", "strtime(t)", "amp > 2", "id * 2", "--where", "id == 2", "--format", "csv"},
         "amp * 2,strtime(t),amp > 2,id * 2\n,,,4\n"},
        {{"amp != NULL ? amp : 0", "amp == NULL", "max(amp)", "--where", "id == 2", "--format", "csv"},
         "amp != NULL ? amp : 0,amp == NULL,max(amp)\n0,true,-1\n"},
        {{"amp * 2", "amp > 2", "--where", "id == 2", "--format", "csv", "--stored-nulls"},
         "amp * 2,amp > 2\n-2,false\n"},
        // Values are null by record: the other records print theirs.
        {{"id", "amp * 2", "--format", "tsv", "--no-header"}, "1\t3\n2\t\n3\t4.5\n"},
    };
    for (const auto &c : cases) {
        const Outcome run = show(notes, c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.out) << c.args[0] << " " << c.args.back();
    }
    // The two options contradict each other, so the command line is refused with status 2 and no
    // listing; an expression that can't be used gives 1, as the count test below shows.
    const Outcome both = show(notes, {"--null", "NA", "--stored-nulls"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.out, "");
    EXPECT_NE(both.err.find("lgdb: --null and --stored-nulls ask for two different things: give one\n"),
              std::string::npos)
        << both.err;
}

TEST(LgdbOutput, TimesAreReadableUnlessAskedRaw) {
    DemoCopy demo;
    // The same listing is made twice, and the raw numbers, turned into text by the library's
    // strtime, must give the readable one line by line. strtime returns allocated text, freed
    // after the comparison.
    const Outcome readable = lgdb({"show", demo.db() + ".origin", "time", "--format", "tsv", "--no-header"});
    const Outcome raw = lgdb({"show", demo.db() + ".origin", "time", "--format", "tsv", "--no-header", "--epoch"});
    ASSERT_EQ(readable.status, 0) << readable.err;
    ASSERT_EQ(raw.status, 0) << raw.err;
    const auto texts = lines_of(readable.out), numbers = lines_of(raw.out);
    ASSERT_EQ(texts.size(), 12u);
    ASSERT_EQ(numbers.size(), 12u);
    for (size_t i = 0; i < texts.size(); i++) {
        char *t = strtime(std::strtod(numbers[i].c_str(), nullptr));
        EXPECT_EQ(texts[i], t);
        std::free(t);
    }
}

TEST(LgdbOutput, ExpressionsAsColumns) {
    DemoCopy demo;
    const Outcome run = lgdb({"show", demo.db() + ".origin", "orid", "strtime(time)", "distance(lat, lon, 0, 0)",
                              "--format", "tsv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "orid\tstrtime(time)\tdistance(lat, lon, 0, 0)");
    Dbptr db;
    ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0);
    db = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    // Record n, counted from 0, is on line n + 1, after the header.
    for (db.record = 0; db.record < 12; db.record++) {
        long orid;
        double lat, lon, time;
        ASSERT_EQ(dbgetv(db, nullptr, "orid", &orid, "lat", &lat, "lon", &lon, "time", &time, nullptr), 0);
        double delta, az;
        // dist works in radians and the expression's distance in degrees: a latitude of 90 goes in
        // as 1.5708, and delta is multiplied back by 180 / pi. The two points are swapped against
        // the expression, which leaves the distance the same; az is not compared.
        dist(0, 0, lat * std::numbers::pi / 180, lon * std::numbers::pi / 180, &delta, &az);
        char *t = strtime(time);
        const std::string line = lines[static_cast<size_t>(db.record) + 1];
        // The line is cut at tabs because the time's text has a blank between date and time.
        const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        EXPECT_EQ(line.substr(0, tab1), std::to_string(orid));
        EXPECT_EQ(line.substr(tab1 + 1, tab2 - tab1 - 1), t);
        EXPECT_NEAR(std::strtod(line.c_str() + tab2 + 1, nullptr), delta * 180 / std::numbers::pi, 1e-4) << line;
        std::free(t);
    }
    dbclose(db);
}

TEST(LgdbOutput, LimitStopsAfterThatManyPrintedRecords) {
    DemoCopy demo;
    const std::string arrival = demo.db() + ".arrival";
    // The S arrivals without a limit, in record order: the limited run on the same condition must
    // print the first five of these.
    const auto all_s =
        lines_of(lgdb({"show", arrival, "arid", "--where", "iphase == 'S'", "--no-header", "--format", "tsv"}).out);
    ASSERT_EQ(all_s.size(), 24u);
    // The limit counts records printed, not records read, so with --where it is reached after five
    // matches. A limit of 0 prints nothing, and 1000, more than the table's 120 records, changes
    // nothing.
    const struct {
        std::vector<std::string> args;
        size_t lines;
    } cases[] = {
        {{"--limit", "0"}, 0},
        {{"--limit", "1"}, 1},
        {{"--limit", "5", "--where", "iphase == 'S'"}, 5},
        {{"--limit", "1000"}, 120},
        {{"--limit", "2", "--where", "time < 0"}, 0},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args{"show", arrival, "arid", "--no-header", "--format", "tsv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = lgdb(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto lines = lines_of(run.out);
        EXPECT_EQ(lines.size(), c.lines) << c.args[1];
        // The first records, in record order.
        const bool only_s = c.args.size() > 2 && c.args[3] == "iphase == 'S'";
        // Without the S filter the arids run from 1 in record order, so line i holds i + 1. The
        // time < 0 case takes that branch too, but has no line to check.
        for (size_t i = 0; i < lines.size(); i++) {
            if (only_s) {
                EXPECT_EQ(lines[i], all_s[i]);
            } else {
                EXPECT_EQ(std::stol(lines[i]), static_cast<long>(i) + 1) << lines[i];
            }
        }
    }
}

TEST(LgdbOutput, ManyRecordsStayAlignedPastTheFittedOnes) {
    // More records than columns are fitted to: the rest keep the widths.
    DemoCopy env;
    TempDir dir;
    // 150 origins give 1500 arrivals, ten to an origin, and the header makes up the 1501 lines
    // expected below.
    ASSERT_EQ(lggen({"--origins", "150", "--seed", "3", dir.file("big")}).status, 0);
    const Outcome run = lgdb({"show", dir.file("big.arrival"), "sta", "arid", "iphase"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 1501u);
    // iphase is the last column and its values are one character long, so a line that keeps the
    // widths ends one character past the column's start.
    const size_t iphase = lines[0].find("iphase");
    for (size_t i = 1; i < lines.size(); i++) {
        ASSERT_EQ(lines[i].size(), iphase + 1) << lines[i];
        const auto words = words_of(lines[i]);
        ASSERT_EQ(words.size(), 3u) << lines[i];
        // arid numbers the arrivals from 1, so a record lost or out of order shows here.
        EXPECT_EQ(std::stol(words[1]), static_cast<long>(i)) << lines[i];
    }
}

TEST(LgdbCount, CountsTheRecordsOrThoseAnExpressionHoldsTrueFor) {
    DemoCopy demo;
    // Options may stand before or after the table's name. A condition that nothing meets and an
    // empty table are ordinary answers: 0, with status 0.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{demo.db() + ".arrival"}, "120\n"},
        {{demo.db() + ".arrival", "--where", "iphase == 'S'"}, "24\n"},
        {{"--where", "sta == 'ST17' && iphase == 'S'", demo.db() + ".arrival"}, "3\n"},
        {{demo.db() + ".origin", "--where", "mb > 100"}, "0\n"},
        {{demo.db() + ".remark"}, "0\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args{"count"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = lgdb(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out) << c.args.back();
    }
    // A misspelt field fails with status 1 and prints no count, so a script can't take the mistake
    // for 0 matches.
    const Outcome bad = lgdb({"count", demo.db() + ".origin", "--where", "mbb > 4"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("lgdb: in the expression 'mbb > 4': no field mbb in table origin; did you mean mb?\n"),
              std::string::npos)
        << bad.err;
}

}  // namespace
}  // namespace lgtest
