// The scan program on the rows of views: subsets of joined views (two- and
// three-way joins, outer joins with null rows, subsets and sorts of them)
// decided in place through the rows' pointers must keep exactly the rows
// the evaluator keeps row by row, for a table of expressions of every
// kind, on the demo database and a generated one; a damaged base record
// fails both ways alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "demo_database.h"
#include "messages.h"
#include "p_host.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "views/scan_loop.h"

namespace {

struct Expr {
    const char *text;
    bool decided;       // the program is expected to know it on every view that has its fields
    const char *needs;  // the tables whose fields it reads, blank-separated
};

// Constants near the demo's and the generator's values, so that both
// answers occur.
const Expr kExpressions[] = {
    {"delta < 30", true, "assoc"},
    {"delta >= 30 && delta < 60", true, "assoc"},
    {"timeres > 0.2 || timeres < -0.2", true, "assoc"},
    {"mb > 4.0", true, "origin"},
    {"origin.orid == 3", true, "origin"},
    {"orid > 5", true, ""},  // origin's and assoc's
    {"arid <= 40", true, ""},  // assoc's and arrival's
    {"assoc.arid != arrival.arid", true, "assoc arrival"},
    {"ndef > 8 && nass >= 10", true, "origin"},
    {"sta == \"ST06\"", true, ""},
    {"arrival.sta != \"ST17\"", true, "arrival"},
    {"sta < \"ST10\"", true, ""},
    {"phase == \"P\"", true, "assoc"},
    {"iphase == \"S\" && phase == \"S\"", true, "arrival assoc"},
    {"etype == \"eq\"", true, "origin"},
    {"chan == \"BHZ\" && delta < 50", true, "arrival assoc"},
    {"sta == \"\"", true, ""},
    {"time > 1704080000", true, ""},  // the first table's time
    {"arrival.time > 1704100000", true, "arrival"},
    {"origin.time < 1704080000.5", true, "origin"},
    {"time > \"2024001 01:00\"", true, ""},
    {"jdate == 2024001", true, ""},
    {"orid == -1", true, ""},  // the null row's
    {"delta == -1 || arrival.arid == -1", true, "assoc arrival"},
    {"delta", true, "assoc"},
    {"sta", true, ""},
    {"42", true, ""},
    {"\"text\"", true, ""},
    {"arrival.time - origin.time < 500", false, "arrival origin"},
    {"abs(delta) < 10", false, "assoc"},
    {"strlen(sta) == 4", false, ""},
    {"sta =~ /ST0.*/", false, ""},
    {"delta == NULL", false, "assoc"},
};

Dbptr table(Dbptr db, const char *name) { return dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr); }

Dbptr join(Dbptr a, Dbptr b, bool outer = false) { return dbjoin(a, b, nullptr, nullptr, outer, nullptr, nullptr); }

Dbptr subset(Dbptr db, const char *text) { return dbsubset(db, const_cast<char *>(text), nullptr); }

Dbptr sorted(Dbptr db, const char *key) {
    Tbl *keys = strtbl(const_cast<char *>(key), nullptr);
    Dbptr view = dbsort(db, keys, 0, nullptr);
    freetbl(keys, nullptr);
    return view;
}

struct ViewCase {
    const char *name;
    const char *tables;  // those it joins, blank-separated
    std::function<Dbptr(Dbptr)> make;
};

// Whether every table of needs is among tables.
bool has_all(const std::string &tables, const std::string &needs) {
    const std::string padded = " " + tables + " ";
    size_t at = 0;
    while (at < needs.size()) {
        size_t end = needs.find(' ', at);
        if (end == std::string::npos) end = needs.size();
        if (end > at && padded.find(" " + needs.substr(at, end - at) + " ") == std::string::npos) return false;
        at = end + 1;
    }
    return true;
}

// The views compared: every kind of row a view's scan meets.
const std::vector<ViewCase> &view_cases() {
    static const std::vector<ViewCase> cases = {
        {"origin with assoc", "origin assoc", [](Dbptr db) { return join(table(db, "origin"), table(db, "assoc")); }},
        {"origin with assoc with arrival", "origin assoc arrival",
         [](Dbptr db) { return join(join(table(db, "origin"), table(db, "assoc")), table(db, "arrival")); }},
        {"arrival outer with part of assoc", "arrival assoc",
         [](Dbptr db) { return join(table(db, "arrival"), subset(table(db, "assoc"), "arid % 3 != 0"), true); }},
        {"origin outer with part of assoc, outer with arrival", "origin assoc arrival",
         [](Dbptr db) {
             return join(join(table(db, "origin"), subset(table(db, "assoc"), "arid % 4 != 1"), true),
                         table(db, "arrival"), true);
         }},
        {"part of the three-way join", "origin assoc arrival",
         [](Dbptr db) {
             return subset(join(join(table(db, "origin"), table(db, "assoc")), table(db, "arrival")),
                           "phase == \"P\" || delta > 20");
         }},
        {"three-way join sorted by arrival time", "origin assoc arrival",
         [](Dbptr db) {
             return sorted(join(join(table(db, "origin"), table(db, "assoc")), table(db, "arrival")), "arrival.time");
         }},
    };
    return cases;
}

class ViewScanTest : public ::testing::Test {
  protected:
    void SetUp() override { lgtest::take_messages(); }

    static Dbptr open(const std::string &path) {
        Dbptr db;
        EXPECT_EQ(dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r"), &db), 0) << lgtest::take_messages();
        return db;
    }

    static long count_of(Dbptr db) {
        long n = 0;
        dbquery(db, dbRECORD_COUNT, &n);
        return n;
    }

    // The rows the evaluator keeps, one dbex_eval a row.
    static std::vector<long> evaluated(Dbptr view, Expression *tree) {
        std::vector<long> kept;
        const long n = count_of(view);
        for (long r = 0; r < n; r++) {
            Dbptr at = view;
            at.record = r;
            long truth = 0;
            const int status = dbex_eval(at, tree, 0, &truth);
            EXPECT_NE(status, dbINVALID) << r << lgtest::take_messages();
            if (status > 0) kept.push_back(r);
        }
        return kept;
    }

    // A subset's rows as the base records they point to.
    static std::vector<std::vector<long>> pointed(Dbptr view) {
        std::vector<std::vector<long>> rows;
        const long n = count_of(view), size = dbsize(view);
        for (view.record = 0; view.record < n; view.record++) {
            const Dbptr *p = dbref(&view);
            std::vector<long> row;
            for (long i = 0; i < size; i++) row.push_back(p[i].record);
            rows.push_back(row);
        }
        return rows;
    }

    // Every expression on every view of db: the scan with the program
    // against the scan without it and against the row-by-row evaluation,
    // and dbsubset's rows against the rows evaluated.
    static void compare(Dbptr db, const std::string &what) {
        std::vector<bool> compiled(std::size(kExpressions), false);
        bool null_rows = false;
        for (const ViewCase &v : view_cases()) {
            Dbptr view = v.make(db);
            ASSERT_GE(view.table, 0) << what << ": " << v.name << lgtest::take_messages();
            const long n = count_of(view);
            ASSERT_GT(n, 0) << what << ": " << v.name;
            for (const auto &row : pointed(view))
                for (long r : row) null_rows = null_rows || r == dbNULL;
            long some_kept = 0, some_left = 0;
            for (size_t i = 0; i < std::size(kExpressions); i++) {
                const Expr &e = kExpressions[i];
                if (!has_all(v.tables, e.needs)) continue;
                Expression *tree = nullptr;
                ASSERT_GE(dbex_compile(view, const_cast<char *>(e.text), &tree, dbBOOLEAN), 0)
                    << v.name << ": " << e.text << lgtest::take_messages();
                compiled[i] = true;
                const std::string where = what + ": " + v.name + ": " + e.text;
                lg_views::ScanPlan plan = lg_views::plan_scan(view, tree);
                EXPECT_EQ(plan.program != nullptr, e.decided) << where;
                EXPECT_EQ(plan.rows, plan.program != nullptr) << where;
                std::vector<long> fast;
                long failed = -1;
                ASSERT_EQ(lg_views::scan_records(plan, 0, n, &fast, &failed), 0) << where << lgtest::take_messages();
                const std::vector<long> plain = evaluated(view, tree);
                EXPECT_EQ(fast, plain) << where;
                // The same loop without the program.
                plan.program.reset();
                plan.rows = false;
                std::vector<long> slow;
                ASSERT_EQ(lg_views::scan_records(plan, 0, n, &slow, &failed), 0) << where;
                EXPECT_EQ(slow, plain) << where;
                dbex_free(tree);

                Dbptr part = subset(view, e.text);
                ASSERT_GE(part.table, 0) << where << lgtest::take_messages();
                std::vector<std::vector<long>> want;
                const std::vector<std::vector<long>> rows = pointed(view);
                for (long r : plain) want.push_back(rows[static_cast<size_t>(r)]);
                EXPECT_EQ(pointed(part), want) << where;
                dbfree(part);
                if (!plain.empty()) some_kept++;
                if (static_cast<long>(plain.size()) < n) some_left++;
            }
            // The table's constants make both answers on every view.
            EXPECT_GT(some_kept, 3) << what << ": " << v.name;
            EXPECT_GT(some_left, 3) << what << ": " << v.name;
            dbfree(view);
        }
        for (size_t i = 0; i < std::size(kExpressions); i++)
            EXPECT_TRUE(compiled[i]) << what << ": " << kExpressions[i].text << " on no view";
        EXPECT_TRUE(null_rows) << what << ": no view holds a null row";
    }
};

TEST_F(ViewScanTest, DemoJoinsKeepTheEvaluatorsRows) {
    lgtest::DemoCopy demo;
    Dbptr db = open(demo.db());
    compare(db, "demo");
    dbclose(db);
}

TEST_F(ViewScanTest, GeneratedJoinsKeepTheEvaluatorsRows) {
    lgtest::TempDir dir;
    const std::string path = dir.file("gen");
    const std::string command = std::string(LG_TEST_LGGEN) + " --origins 300 --seed 11 " + path + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Dbptr db = open(path);
    compare(db, "generated");
    lgtest::ScopedEnv one("DBNOTHREADS", "1");
    compare(db, "generated, one worker");
    dbclose(db);
}

// A base record that lost its separator, reached through a join's rows:
// the program leaves the row to the evaluator, which fails the scan at the
// same row with the same message as the scan without the program.
TEST_F(ViewScanTest, DamagedBaseRecordFailsAsTheEvaluatorFails) {
    lgtest::DemoCopy demo;
    const std::string file = demo.dir().file("demo.arrival");
    std::string text = lgtest::read_file(file);
    const size_t record = text.find('\n') + 1;  // records are of one length
    const size_t broken = 7 * record - 1;       // the separator of record 6
    ASSERT_EQ(text[broken], '\n');
    text[broken] = 'x';
    lgtest::write_file(file, text);
    Dbptr db = open(demo.db());
    Dbptr view = join(join(table(db, "origin"), table(db, "assoc")), table(db, "arrival"));
    ASSERT_GE(view.table, 0) << lgtest::take_messages();
    const long n = count_of(view);
    for (const char *e : {"arrival.time > 0", "arrival.sta == \"ST17\" && delta < 50"}) {
        Expression *tree = nullptr;
        ASSERT_GE(dbex_compile(view, const_cast<char *>(e), &tree, dbBOOLEAN), 0) << lgtest::take_messages();
        lg_views::ScanPlan plan = lg_views::plan_scan(view, tree);
        ASSERT_TRUE(plan.program) << e;
        std::vector<long> fast, slow;
        long fast_at = -1, slow_at = -1;
        EXPECT_EQ(lg_views::scan_records(plan, 0, n, &fast, &fast_at), dbINVALID) << e;
        const std::string fast_messages = lgtest::take_messages();
        plan.program.reset();
        plan.rows = false;
        EXPECT_EQ(lg_views::scan_records(plan, 0, n, &slow, &slow_at), dbINVALID) << e;
        EXPECT_EQ(fast_at, slow_at) << e;
        EXPECT_EQ(fast, slow) << e;
        EXPECT_EQ(fast_messages, lgtest::take_messages()) << e;
        EXPECT_NE(fast_messages.find("record #6"), std::string::npos) << fast_messages;
        dbex_free(tree);
    }
    dbfree(view);
    dbclose(db);
}

// Workers deciding a view's rows in place, many at once (the
// ThreadSanitizer run), keep what one worker keeps.
class ViewScanThreads : public ViewScanTest {};

TEST_F(ViewScanThreads, ManyWorkersKeepWhatOneKeeps) {
    lgtest::TempDir dir;
    const std::string path = dir.file("gen");
    ASSERT_EQ(std::system((std::string(LG_TEST_LGGEN) + " --origins 400 " + path + " > /dev/null").c_str()), 0);
    Dbptr db = open(path);
    Dbptr view = join(join(table(db, "origin"), table(db, "assoc")), table(db, "arrival"));
    ASSERT_GE(view.table, 0) << lgtest::take_messages();
    long total = 0;
    for (const char *text : {"delta < 30", "sta == \"ST06\" || arrival.time > 1704100000", "mb > 4 && phase == \"P\""}) {
        Dbptr many = subset(view, text);
        ASSERT_GE(many.table, 0) << text << lgtest::take_messages();
        lgtest::ScopedEnv one("DBNOTHREADS", "1");
        Dbptr single = subset(view, text);
        ASSERT_GE(single.table, 0) << text << lgtest::take_messages();
        EXPECT_EQ(pointed(many), pointed(single)) << text;
        total += count_of(many);
        dbfree(many);
        dbfree(single);
    }
    EXPECT_GT(total, 0);
    dbfree(view);
    dbclose(db);
}

}  // namespace
