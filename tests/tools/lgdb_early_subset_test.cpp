// lgdb show and lgdb process over joins give the same rows, in the same
// order, with the same messages, whether the conditions that read one
// table alone subset it before the join or all of them are applied after
// it (LGDB_NO_EARLY_SUBSET): random conjunctions of comparisons over the
// fields of origin, assoc and arrival, with || and parentheses mixed in,
// on the demo database, a generated one and one whose records are shuffled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "demo_copy.h"
#include "early_subset.h"
#include "messages.h"

namespace lgtest {
namespace {

// The messages of a run, sorted: the workers of a subset that fails each
// register where they failed, in the order they come to it.
std::vector<std::string> messages(const Outcome &run) {
    std::vector<std::string> lines = lines_of(run.err);
    std::sort(lines.begin(), lines.end());
    return lines;
}

Outcome plain_way(std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "LGDB_NO_EARLY_SUBSET=1", LG_TEST_LGDB});
    return run_program("/usr/bin/env", args);
}

// Conditions as a person writes them over the join of origin, assoc and
// arrival: each comparison names fields of one table, of two, or a name
// two tables hold; some call functions, aggregates or record(); a few
// fail to evaluate (a text compared with a number, a division by zero).
class Conditions {
  public:
    explicit Conditions(unsigned seed) : random_(seed) {}

    std::string next() {
        std::string out;
        const int n = pick(1, 4);
        for (int i = 0; i < n; i++) out += (i ? " && " : "") + item();
        if (pick(0, 9) == 0) out = item() + " || " + out;
        return out;
    }

  private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    double between(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random_); }
    template <typename T> const T &one_of(const std::vector<T> &list) {
        return list[static_cast<size_t>(pick(0, static_cast<int>(list.size()) - 1))];
    }
    std::string number(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.4g", v);
        return buf;
    }
    std::string compare() { return one_of<std::string>({"<", "<=", ">", ">=", "==", "!="}); }

    std::string atom() {
        struct Range {
            const char *name;
            double lo, hi;
        };
        static const std::vector<Range> numbers = {
            {"lat", -30, 50},          {"lon", -120, 150},     {"depth", 0, 250},       {"mb", 3.6, 5.5},
            {"nass", 8, 12},           {"origin.orid", 1, 40}, {"delta", 0, 120},       {"seaz", 0, 360},
            {"timeres", -2, 2},        {"assoc.orid", 1, 40},  {"assoc.arid", 1, 400},  {"deltim", 0.1, 0.5},
            {"azimuth", 0, 360},       {"slow", 3, 25},        {"amp", 1, 800},         {"snr", 1, 320},
            {"arrival.arid", 1, 400},  {"orid", 1, 40},        {"arid", 1, 400},        {"jdate", 2024001, 2024002},
        };
        static const std::vector<std::string> others = {
            "arrival.sta == 'ST17'", "sta =~ /ST0.*/", "iphase == 'P'", "assoc.phase == 'S'", "chan == 'BHZ'",
            "auth == 'lggen'", "arrival.sta != 'ST04'", "ml == NULL", "mb != NULL", "strlen(chan) == 3",
            "origin.time < arrival.time", "delta > slow", "count() > 100", "iphase =~ /P|S/",
        };
        switch (pick(0, 19)) {
        case 0:
        case 1:
            return one_of(others);
        case 2: {
            const std::string time = one_of<std::string>({"origin.time", "arrival.time", "time"});
            char when[48];
            std::snprintf(when, sizeof when, "_2024-01-0%d %02d:%02d_", pick(1, 2), pick(0, 23), pick(0, 59));
            return time + " " + compare() + " " + when;
        }
        case 3:
            return one_of<std::string>({"abs(timeres)", "distance(lat, lon, 0, 0)", "deg2km(delta) / 100",
                                        "max(mb, 4)", "arrival.time - origin.time", "mb - min(mb)"}) +
                   " " + compare() + " " + number(between(0, 60));
        case 4:
            if (pick(0, 3) == 0) return one_of<std::string>({"auth > 3", "1 / (nass - nass) > 0"});
            return "record() < " + std::to_string(pick(0, 300));
        default: {
            const Range &r = one_of(numbers);
            return std::string(r.name) + " " + compare() + " " + number(between(r.lo, r.hi));
        }
        }
    }

    std::string item() {
        const int k = pick(0, 9);
        if (k < 2) return "(" + atom() + " || " + atom() + ")";
        if (k < 3) return "(" + atom() + " && " + atom() + ")";
        return atom();
    }

    std::mt19937 random_;
};

struct Database {
    std::string path;
    unsigned seed;
};

// How many of the conditions the plan moves, of those it gives rows for.
struct Tally {
    int moved = 0, moved_with_rows = 0, kept = 0;
};

void compare_shows(const std::string &db, unsigned seed, Tally *tally) {
    Dbptr opened;
    ASSERT_EQ(dbopen(const_cast<char *>(db.c_str()), const_cast<char *>("r"), &opened), 0) << take_messages();
    auto table = [&](const char *name) { return dblookup(opened, nullptr, const_cast<char *>(name), nullptr, nullptr); };
    struct Join {
        const char *first, *second, *third;
    };
    const Join joins[] = {{"origin", "assoc", "arrival"}, {"arrival", "assoc", "origin"}, {"assoc", "arrival", "origin"}};
    Conditions conditions(seed);
    for (int i = 0; i < 60; i++) {
        const std::string where = conditions.next();
        const Join &j = joins[i % 3];
        const std::vector<std::string> args = {"show", db + "." + j.first, "orid", "arid", "arrival.sta", "delta",
                                               "mb", "snr", "--join", j.second, "--join", j.third, "--where", where};
        const Outcome early = lgdb(args), plain = plain_way(args);
        EXPECT_EQ(early.status, plain.status) << where;
        EXPECT_EQ(early.out, plain.out) << j.first << ": " << where;
        EXPECT_EQ(messages(early), messages(plain)) << where;
        const bool moves = lgdb::plan_early_subsets({table(j.first), table(j.second), table(j.third)}, where).moves_any();
        (moves ? tally->moved : tally->kept)++;
        if (moves && early.status == 0 && lines_of(early.out).size() > 1) tally->moved_with_rows++;

        if (i % 4 != 0) continue;
        // The same in a processing script: the rows of the saved view the
        // script hands on (its first line names the view, made up).
        TempDir dir;
        const std::string script = dir.file("s");
        write_file(script, std::string("dbopen ") + j.first + "\ndbjoin " + j.second + "\ndbjoin " + j.third +
                               "\ndbsubset " + where + "\ndbsort -r delta\n");
        const Outcome early_run = lgdb({"process", db, script}), plain_run = plain_way({"process", db, script});
        EXPECT_EQ(early_run.status, plain_run.status) << where;
        EXPECT_EQ(messages(early_run), messages(plain_run)) << where;
        auto rows = [](const std::string &view) { return view.substr(view.find('\n') + 1); };
        EXPECT_EQ(rows(early_run.out), rows(plain_run.out)) << "script: " << where;
    }
    dbclose(opened);
}

TEST(LgdbEarlySubset, RandomConditionsGiveTheRowsOfTheJoinThenTheSubset) {
    DemoCopy demo;
    TempDir dir;
    const std::string generated = dir.file("gen");
    const Outcome made = lggen({"--origins", "40", "--seed", "7", generated});
    ASSERT_EQ(made.status, 0) << made.err;
    // The join lists each record's partners in its index order; with the
    // records of assoc and arrival shuffled, equal keys (an origin's
    // picks) are not in any other order of theirs.
    const std::string mixed = dir.file("mixed");
    ASSERT_EQ(lggen({"--origins", "30", "--seed", "9", mixed}).status, 0);
    std::mt19937 random(3);
    for (const char *table : {".assoc", ".arrival"}) {
        std::vector<std::string> records = lines_of(read_file(mixed + table));
        std::shuffle(records.begin(), records.end(), random);
        std::string text;
        for (const std::string &r : records) text += r + "\n";
        write_file(mixed + table, text);
    }
    Tally tally;
    compare_shows(demo.db(), 1, &tally);
    compare_shows(generated, 2, &tally);
    compare_shows(mixed, 3, &tally);
    // The comparison is worth something only when the plan moved many of
    // the conditions, and those gave rows, and left others where they were.
    EXPECT_GE(tally.moved, 30);
    EXPECT_GE(tally.moved_with_rows, 10);
    EXPECT_GE(tally.kept, 10);
}

TEST(LgdbEarlySubset, WhatIsLeftAloneGivesThePlainAnswer) {
    DemoCopy demo;
    const std::string origin = demo.db() + ".origin";
    struct Case {
        const char *where;
    } cases[] = {
        {"orid == 3"},                      // a name two tables hold
        {"mb > 4 || delta < 10"},           // || over two tables at the top
        {"sta == 'ST17' && delta < 30"},    // may fail before a movable one
        {"delta < 30 && nosuch > 1"},       // no such field
        {"delta < 30 && auth > 3"},         // fails after one that moves
        {"auth > 3 && delta < 30"},         // fails before it
        {"delta < 30 && 1 / (nass - nass) > 0"},
        {"delta < 30 && record() < 5"},     // depends on the row's place
        {"delta < 30 && count() == 12"},    // counts the joined view
    };
    for (const Case &c : cases) {
        const std::vector<std::string> args = {"show", origin, "orid", "arid", "delta", "--join", "assoc",
                                               "--join", "arrival", "--where", c.where};
        const Outcome early = lgdb(args), plain = plain_way(args);
        EXPECT_EQ(early.status, plain.status) << c.where;
        EXPECT_EQ(early.out, plain.out) << c.where;
        EXPECT_EQ(messages(early), messages(plain)) << c.where;
    }
    // An outer join in a script keeps the origins without picks: its
    // subset is not moved, and the view is the one the lines make.
    TempDir dir;
    write_file(dir.file("outer"), "dbopen origin\ndbjoin -o assoc\ndbsubset delta < 30 || orid > 0\n");
    const Outcome early = lgdb({"process", demo.db(), dir.file("outer")});
    const Outcome plain = plain_way({"process", demo.db(), dir.file("outer")});
    ASSERT_EQ(early.status, 0) << early.err;
    EXPECT_EQ(early.out, plain.out);
}

}  // namespace
}  // namespace lgtest
