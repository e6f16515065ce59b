// lgdb find and lgdb index on a copy of the demo database: the record a
// text finds and its number, the index of a pattern and its saved file.
#include <gtest/gtest.h>

#include "demo_copy.h"
#include "lg/db.h"
#include "messages.h"

namespace lgtest {
namespace {

TEST(LgdbFind, PrintsTheNumberAndTextOfTheRecordFound) {
    struct Case {
        std::vector<std::string> args;
        std::string first_words;  // record number and station
    };
    // --from includes the record it names: starting at 5 the first S is record 9, and starting at
    // 9 it is 9 again. Backward without --from begins at the last record, 119 of the 120; from 118
    // that one is out of reach and 111 is found.
    const Case cases[] = {
        {{"/^ST17"}, "0 ST17"},
        {{"iphase == 'S'", "--from", "5"}, "9 ST04"},
        {{"iphase == 'S'", "--from", "9"}, "9 ST04"},
        {{"iphase == 'S'", "--backward"}, "119 ST09"},
        {{"iphase == 'S'", "--backward", "--from", "118"}, "111 ST06"},
    };
    DemoCopy demo;
    for (const Case &c : cases) {
        std::vector<std::string> args = {"find", demo.db() + ".arrival"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = lgdb(args);
        SCOPED_TRACE(c.args[0]);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), 1u);
        const auto words = words_of(lines[0]);
        ASSERT_GE(words.size(), 2u);
        // Just the number and the station are compared, so the other fields of the record can be
        // printed differently without failing this test.
        EXPECT_EQ(words[0] + " " + words[1], c.first_words);
    }
}

TEST(LgdbFind, SaysWhyNothingWasFound) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Status 1 covers a search without a match and a pattern that does not compile; status 2 is
    // for a bad command line, here a --from that is not a number. The leading '/' marks a pattern
    // and is not part of it, which is why the message quotes '(' alone.
    const Case cases[] = {
        {{"ZZZZ"}, 1, "no record forward finds ZZZZ"},
        {{"ZZZZ", "--backward"}, 1, "no record backward finds ZZZZ"},
        {{"/("}, 1, "'(' failed to compile: "},
        {{"--from", "x", "ST17"}, 2, "usage: lgdb find"},
    };
    DemoCopy demo;
    for (const Case &c : cases) {
        std::vector<std::string> args = {"find", demo.db() + ".arrival"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = lgdb(args);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

TEST(LgdbIndex, BuildsSavesAndReadsBackAnIndex) {
    DemoCopy demo;
    const std::string table = demo.db() + ".arrival";
    const Outcome built = lgdb({"index", table, "sta", "time", "--save"});
    ASSERT_EQ(built.status, 0) << built.err;
    // The index is named by field numbers, sta being #0 and time #1, and the saved file is the
    // table's path with that name appended.
    EXPECT_EQ(built.out, "index #0#1 of arrival: 120 entries, unique 0, keys all distinct\nsaved to " + table +
                             "#0#1\n");
    EXPECT_TRUE(is_file((table + "#0#1").c_str()));
    // A shorter pattern is served by the saved file.
    const Outcome read = lgdb({"index", table, "sta"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "index #0#1 of arrival: 120 entries, unique 0, keys all distinct\nread from " + table +
                            "#0#1\n");
    // Nothing was saved for wfdisc and --save is not given, so the output has neither a "saved to"
    // nor a "read from" line. Repeated keys are reported and are no error.
    const Outcome stations = lgdb({"index", demo.db() + ".wfdisc", "sta"});
    ASSERT_EQ(stations.status, 0) << stations.err;
    EXPECT_EQ(stations.out, "index #0 of wfdisc: 60 entries, unique 0, keys repeated\n");
}

TEST(LgdbIndex, RefusesAPatternThatCannotBeKeyed) {
    DemoCopy demo;
    // The '::' makes a range of two fields, which this command cannot evaluate as a key: a failure
    // with status 1, while leaving the pattern out altogether is a usage error with status 2.
    const Outcome run = lgdb({"index", demo.db() + ".arrival", "sta::time"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Can't evaluate range expression: 'sta' :: 'time'"), std::string::npos) << run.err;
    EXPECT_EQ(lgdb({"index", demo.db() + ".arrival"}).status, 2);
}

}  // namespace
}  // namespace lgtest
