// The key join checked against a plain nested loop over generated rows
// with random keys and intervals, for inner and outer joins, and the same
// joins run by many workers at once (the ThreadSanitizer run).
#include <algorithm>
#include <random>

#include "unchecked_add.h"
#include "views_fixture.h"

namespace viewstest {
namespace {

struct LeftRow {
    std::string k;
    long n;
    long time;
};
struct RightRow {
    std::string k;
    long n;
    long time, endtime;
};

class JoinReference : public ViewsTest {
  protected:
    void fill(long nleft, long nright, unsigned seed) {
        db = open();
        left = table(db, "left");
        right = table(db, "right");
        std::mt19937 random(seed);
        const char *keys[] = {"A", "B", "C", "D"};
        auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(random); };
        for (long i = 0; i < nleft; i++) {
            LeftRow r{keys[pick(0, 3)], pick(0, 15), pick(0, 2000)};
            ASSERT_GE(lgtest::add_unchecked(left, nullptr, "k", r.k.c_str(), "n", r.n, "time", static_cast<double>(r.time), nullptr), 0);
            lefts.push_back(r);
        }
        for (long i = 0; i < nright; i++) {
            const long start = pick(0, 2000);
            RightRow r{keys[pick(0, 3)], pick(0, 15), start, start + pick(0, 120)};
            ASSERT_GE(lgtest::add_unchecked(right, nullptr, "k", r.k.c_str(), "n", r.n, "time", static_cast<double>(r.time), "endtime",
                             static_cast<double>(r.endtime), nullptr),
                      0);
            rights.push_back(r);
        }
    }

    using Pairs = std::vector<std::pair<long, long>>;

    // The rows of the nested loop: pairs in first-record order, then
    // second-record order; outer rows pair with dbNULL.
    Pairs expected(bool interval, bool outer, std::vector<long> *unmatched) const {
        Pairs out;
        for (long i = 0; i < static_cast<long>(lefts.size()); i++) {
            const LeftRow &l = lefts[static_cast<size_t>(i)];
            bool any = false;
            for (long j = 0; j < static_cast<long>(rights.size()); j++) {
                const RightRow &r = rights[static_cast<size_t>(j)];
                const bool hit = l.k == r.k && (interval ? l.time >= r.time && l.time <= r.endtime : l.n == r.n);
                if (hit) {
                    out.emplace_back(i, j);
                    any = true;
                }
            }
            if (!any) {
                if (outer) out.emplace_back(i, dbNULL);
                unmatched->push_back(i);
            }
        }
        return out;
    }

    // The view's rows; the partners of one first record come in index
    // order, which for equal keys is free, so they are compared in order
    // of record number, while the first records' order must already hold.
    static Pairs actual(Dbptr view) {
        Pairs out;
        for (const auto &row : rows_of(view)) out.emplace_back(row.at(0), row.at(1));
        EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), [](auto &a, auto &b) { return a.first < b.first; }));
        std::sort(out.begin(), out.end());
        return out;
    }

    void check(bool interval, bool outer) {
        ListOwner k1{interval ? names({"k", "time"}) : names({"k", "n"})};
        ListOwner k2{interval ? names({"k", "time::endtime"}) : names({"k", "n"})};
        Tbl *unmatched = nullptr;
        Dbptr view = dbjoin(left, right, &k1.t, &k2.t, outer, &unmatched, nullptr);
        ListOwner own{unmatched};
        ASSERT_GE(view.table, 0) << take_messages();
        std::vector<long> want_unmatched;
        Pairs want = expected(interval, outer, &want_unmatched);
        EXPECT_EQ(actual(view), want) << (interval ? "interval" : "plain") << (outer ? " outer" : " inner");
        EXPECT_EQ(numbers(unmatched), want_unmatched);
        dbfree(view);
    }

    Dbptr db{}, left{}, right{};
    std::vector<LeftRow> lefts;
    std::vector<RightRow> rights;
};

TEST_F(JoinReference, JoinsAgreeWithANestedLoop) {
    fill(400, 300, 17);
    struct Case {
        bool interval, outer;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Case &c : cases) check(c.interval, c.outer);
    // One worker at a time gives the same rows.
    lgtest::ScopedEnv single("DBNOTHREADS", std::string("1"));
    for (const Case &c : cases) check(c.interval, c.outer);
}

// Many partners for each record, so that each worker's rows, and one
// worker's all the more, fill many chunks.
TEST_F(JoinReference, JoinsOfManyRowsAWorkerAgreeWithANestedLoop) {
    fill(2000, 1500, 23);
    check(false, false);
    check(true, true);
    lgtest::ScopedEnv single("DBNOTHREADS", std::string("1"));
    check(false, true);
}

TEST_F(JoinReference, NojoinAgreesWithANestedLoop) {
    fill(300, 200, 5);
    ListOwner k1{names({"k", "time"})}, k2{names({"k", "time::endtime"})};
    Dbptr view = dbnojoin(left, right, &k1.t, &k2.t, nullptr);
    ASSERT_GE(view.table, 0) << take_messages();
    std::vector<long> want;
    expected(true, false, &want);
    std::vector<long> got;
    for (const auto &row : rows_of(view)) got.push_back(row.at(0));
    EXPECT_EQ(got, want);
    EXPECT_EQ(history_of(view), "dbopen left\ndbnojoin right  k  time#time::endtime ");
}

// Many workers search one index and build keys from one jig at once.
class JoinThreads : public JoinReference {};

TEST_F(JoinThreads, ManyWorkersSearchOneIndex) {
    fill(6000, 800, 99);
    check(false, true);
    check(true, false);
}

}  // namespace
}  // namespace viewstest
