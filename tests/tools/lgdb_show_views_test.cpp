// lgdb show over views: --where through the subset operator, --join on
// inferred keys, --sort with -r and -u and on expressions, --group with a count per group,
// and the failures of bad names and expressions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "demo_copy.h"

namespace lgtest {
namespace {

// Turns a listing into rows of words, the header as row 0 and records from row 1. Cells are found
// by position, so a value with a blank inside would shift those after it; the listings that read a
// time ask for --epoch, which prints it as one number.
std::vector<std::vector<std::string>> rows(const Outcome &run) {
    std::vector<std::vector<std::string>> out;
    for (const std::string &line : lines_of(run.out)) out.push_back(words_of(line));
    return out;
}

TEST(LgdbShowViews, SortGroupAndJoinGiveTheirRows) {
    DemoCopy demo;
    const std::string arrival = demo.db() + ".arrival";

    const auto all = rows(lgdb({"show", arrival, "sta", "time", "--epoch"}));
    // The header and 120 arrivals. The check stops the test here if the count is off, before rows
    // are indexed.
    ASSERT_EQ(all.size(), 121u);
    std::map<std::string, long> per_station;
    // Counted from the plain listing, these totals are what the -u and --group listings are held
    // to further down.
    for (size_t i = 1; i < all.size(); i++) per_station[all[i][0]]++;

    const Outcome sorted = lgdb({"show", arrival, "sta", "time", "--epoch", "--sort", "sta time", "-r"});
    ASSERT_EQ(sorted.status, 0) << sorted.err;
    const auto s = rows(sorted);
    ASSERT_EQ(s.size(), 121u);
    // Starts at 2 because row 0 is the header and row 1 has no record before it to compare with.
    for (size_t i = 2; i < s.size(); i++) {
        // With -r both keys run downwards: stations from last to first, and times from latest to
        // earliest within a station, equal times allowed. Times are compared as numbers, since as
        // text 9.5 would come after 10.5.
        const bool ordered = s[i - 1][0] > s[i][0] ||
                             (s[i - 1][0] == s[i][0] && std::strtod(s[i - 1][1].c_str(), nullptr) >= std::strtod(s[i][1].c_str(), nullptr));
        EXPECT_TRUE(ordered) << "line " << i;
    }
    // An expression is one key, blanks and commas and all: the arrivals
    // latest first, by an expression that no list of names could give.
    for (const char *key : {"time * -1", "distance(0, 0, 0, 0) - time"}) {
        // There is no -r here: the keys themselves fall as time rises. Times 10 and 20 give keys
        // -10 and -20, so the ascending sort puts 20 first.
        const Outcome by_expression = lgdb({"show", arrival, "sta", "time", "--epoch", "--sort", key});
        ASSERT_EQ(by_expression.status, 0) << key << ": " << by_expression.err;
        const auto e = rows(by_expression);
        ASSERT_EQ(e.size(), 121u) << key;
        for (size_t i = 2; i < e.size(); i++)
            EXPECT_GE(std::strtod(e[i - 1][1].c_str(), nullptr), std::strtod(e[i][1].c_str(), nullptr))
                << key << ", line " << i;
    }
    // Names alone, with a comma, are still a list of keys.
    EXPECT_EQ(lgdb({"show", arrival, "sta", "time", "--epoch", "--sort", "sta,time", "-r"}).out, sorted.out);

    const auto unique = rows(lgdb({"show", arrival, "sta", "--sort", "sta", "-u"}));
    // One row for each distinct station, plus the header.
    EXPECT_EQ(unique.size(), per_station.size() + 1);

    const Outcome grouped = lgdb({"show", arrival, "--group", "sta"});
    ASSERT_EQ(grouped.status, 0) << grouped.err;
    const auto g = rows(grouped);
    ASSERT_EQ(g.size(), per_station.size() + 1);
    EXPECT_EQ(g[0], (std::vector<std::string>{"sta", "count"}));
    // A station the plain listing didn't have is looked up as 0, so its count fails the
    // comparison.
    for (size_t i = 1; i < g.size(); i++) EXPECT_EQ(std::stol(g[i][1]), per_station[g[i][0]]) << g[i][0];

    const Outcome joined = lgdb({"show", demo.db() + ".origin", "orid", "arrival.sta", "--join", "assoc", "--join",
                                 "arrival", "--where", "orid == 1"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    const Outcome assoc = lgdb({"show", demo.db() + ".assoc", "orid", "--where", "orid == 1"});
    // Joining arrival must neither drop nor multiply the assoc rows of origin 1. Both sizes
    // include a header, so the next check makes sure that two empty listings don't pass as equal.
    EXPECT_EQ(lines_of(joined.out).size(), lines_of(assoc.out).size());
    EXPECT_GT(lines_of(joined.out).size(), 1u);
}

TEST(LgdbShowViews, BadNamesAndExpressionsFailWithTheLibrarysReason) {
    DemoCopy demo;
    const std::string arrival = demo.db() + ".arrival";
    struct Case {
        std::vector<std::string> args;
        int status;
        // A part of the error text, not the whole of it.
        const char *message;
    } cases[] = {
        {{"show", arrival, "--where", "1 / (arid - arid) > 0"}, 1, "failed evaluating"},
        {{"show", arrival, "--sort", "nosuch"}, 1, "nosuch"},
        {{"show", arrival, "--group", "nosuch"}, 1, "nosuch"},
        {{"show", arrival, "--join", "nosuch"}, 1, "no table nosuch"},
        {{"show", demo.db() + ".lastid", "--join", "site"}, 1, "No keys join tables"},
        {{"show", arrival, "--sort"}, 2, "usage: lgdb show"},
        {{"show", arrival, "--join"}, 2, "usage: lgdb show"},
        {{"show", arrival, "--sort", "sta", "--sort", "nosuch"}, 1, "nosuch"},
        {{"show", arrival, "--sort", "time *"}, 1, "Can't compile key field expression 'time *'"},
    };
    for (const Case &c : cases) {
        const Outcome run = lgdb(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args.back() << ": " << run.err;
        // A failure with status 1 must leave standard output empty, without even a header. Usage
        // errors, status 2, are checked only for their status and message.
        if (c.status == 1) {
            EXPECT_EQ(run.out, "") << c.args.back();
        }
    }
}

}  // namespace
}  // namespace lgtest
