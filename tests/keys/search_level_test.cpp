// The upper level of an index's search: a search through a level of any
// depth answers what the host's bisection of the entries answers (found,
// first and last position), for integers, reals, texts, two fields and
// ranges, duplicates across the level's steps and indexes of every small
// size; a level is never used once the entries changed (appends, updates,
// deletions, marks, entries changed by hand); and threads that search a
// fresh index at once make one level between them.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

#include "keys/search_level.h"
#include "keys_fixture.h"

namespace keystest {
namespace {

using lg_keys::SearchLevel;

struct Answer {
    long found, ns, ne;
    bool operator==(const Answer &o) const { return found == o.found && ns == o.ns && ne == o.ne; }
};

std::ostream &operator<<(std::ostream &out, const Answer &a) {
    return out << "{found " << a.found << ", " << a.ns << ".." << a.ne << "}";
}

int search_compare(const void *key, const void *entry, void *view) {
    return dbcmp_search(static_cast<char *>(const_cast<void *>(key)), static_cast<char *>(const_cast<void *>(entry)),
                        view);
}

// The host's bisection by dbcmp_search: what every search must answer.
Answer reference(const Dbindex *index, Dbjig *jig, const char *key, int unique) {
    Dbindex view = *index;
    view.search_jig = jig;
    view.search_level = nullptr;
    Answer a{};
    a.found = ssearch(key, index->index->size, index->index->data, index->index->count, unique, search_compare, &view,
                      &a.ns, &a.ne);
    return a;
}

Answer with_level(const Dbindex *index, const SearchLevel *level, Dbjig *jig, const char *key, int unique) {
    Answer a{};
    a.found = lg_keys::search_with_level(index, level, jig, key, unique, &a.ns, &a.ne);
    return a;
}

std::string station(long v) {
    char s[24];
    std::snprintf(s, sizeof s, "S%04ld", v);
    return s;
}

class SearchLevelTest : public KeysTest {
  public:
    using KeysTest::add_arrival;
    using KeysTest::add_wfdisc;
    Dbptr db{}, probes{};

  protected:
    void SetUp() override {
        KeysTest::SetUp();
        db = open("db");
        probes = open("probes");
    }
};

// One kind of index: the table and pattern indexed, how a record of value v
// is added to it, and the table and pattern of the keys searched for, whose
// record of value v is added by probe (v odd falls between the entries'
// values, which are even).
struct Kind {
    const char *name;
    const char *table;
    std::vector<const char *> tpattern;
    const char *probe_table;
    std::vector<const char *> kpattern;
    std::function<void(SearchLevelTest &, Dbptr, long)> add, probe;
};

const std::vector<Kind> &kinds() {
    static const std::vector<Kind> all = {
        {"integer", "arrival", {"n"}, "arrival", {"n"},
         [](SearchLevelTest &t, Dbptr d, long v) { t.add_arrival(d, "AA", 0, v); },
         [](SearchLevelTest &t, Dbptr d, long v) { t.add_arrival(d, "AA", 0, v); }},
        {"real", "arrival", {"time"}, "arrival", {"time"},
         [](SearchLevelTest &t, Dbptr d, long v) { t.add_arrival(d, "AA", 1e9 + 0.25 * static_cast<double>(v), 1); },
         [](SearchLevelTest &t, Dbptr d, long v) { t.add_arrival(d, "AA", 1e9 + 0.25 * static_cast<double>(v), 1); }},
        {"text", "arrival", {"sta"}, "arrival", {"sta"},
         [](SearchLevelTest &t, Dbptr d, long v) { t.add_arrival(d, station(v + 100).c_str(), 0, 1); },
         [](SearchLevelTest &t, Dbptr d, long v) { t.add_arrival(d, station(v + 100).c_str(), 0, 1); }},
        {"text and real", "arrival", {"sta", "time"}, "arrival", {"sta", "time"},
         [](SearchLevelTest &t, Dbptr d, long v) {
             t.add_arrival(d, station(v / 8 + 100).c_str(), static_cast<double>(v % 8), 1);
         },
         [](SearchLevelTest &t, Dbptr d, long v) {
             t.add_arrival(d, station(v / 8 + 100).c_str(), static_cast<double>(v % 8), 1);
         }},
        // Intervals [10v, 10v + 15 (v mod 3)] against points 10v.
        {"point in ranges", "wfdisc", {"time::endtime"}, "arrival", {"time"},
         [](SearchLevelTest &t, Dbptr d, long v) {
             t.add_wfdisc(d, "AA", "BHZ", static_cast<double>(10 * v), static_cast<double>(10 * v + 15 * (v % 3)));
         },
         [](SearchLevelTest &t, Dbptr d, long v) { t.add_arrival(d, "AA", static_cast<double>(10 * v), 1); }},
    };
    return all;
}

// The even values of an index of n entries: a long run of one value that
// crosses many of the level's steps, pairs, and the first and last values
// repeated.
std::vector<long> values_of(long n) {
    std::vector<long> v;
    for (long i = 0; i < n; i++) {
        long x = 2 * ((i * 37) % (n / 2 + 1));
        if (i % 5 == 0) x = 2 * (n / 6);
        v.push_back(x);
    }
    return v;
}

TEST_F(SearchLevelTest, EveryDepthAnswersAsTheBisectionForEveryKindAndSize) {
    const long sizes[] = {0, 1, 2, 15, 16, 17, 31, 33, 100, 257};
    for (const Kind &kind : kinds()) {
        for (long n : sizes) {
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(n) + " entries");
            dbtruncate(table(db, kind.table), 0);
            dbtruncate(table(probes, kind.probe_table), 0);
            dbflush_indexes(table(db, kind.table));
            const std::vector<long> values = values_of(n);
            for (long v : values) kind.add(*this, db, v);
            // Every value, those between them, and below and above them all.
            const long top = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
            for (long v = -3; v <= top + 3; v++) kind.probe(*this, probes, v);

            Tbl *tp = newtbl(0);
            for (const char *t : kind.tpattern) pushtbl(tp, const_cast<char *>(t));
            Tbl *kp = newtbl(0);
            for (const char *t : kind.kpattern) pushtbl(kp, const_cast<char *>(t));
            Dbindex *index = nullptr;
            ASSERT_GE(dbget_index(table(db, kind.table), tp, &index), 0) << take_messages();
            ASSERT_EQ(maxtbl(index->index), n);
            Dbjig *jig = nullptr;
            Dbptr keys = table(probes, kind.probe_table);
            ASSERT_EQ(dbmake_jig(keys, kp, &jig), 0) << take_messages();
            std::vector<char> key(static_cast<size_t>(jig->size));
            const long nprobes = dbquery(keys, dbRECORD_COUNT, nullptr);
            int deepest = 1;
            while ((1L << deepest) <= n) deepest++;
            for (int depth = 0; depth <= deepest + 1; depth++) {
                SearchLevel *level = lg_keys::make_search_level(index, depth);
                for (long r = 0; r < nprobes; r++) {
                    dbmake_key(at(keys, r), jig, key.data());
                    for (int unique = 0; unique <= 1; unique++)
                        ASSERT_EQ(with_level(index, level, jig, key.data(), unique),
                                  reference(index, jig, key.data(), unique))
                            << "depth " << depth << ", probe " << r << ", unique " << unique;
                }
                lg_keys::free_search_level(level);
            }
            dbfree_jig(jig);
            freetbl(kp, nullptr);
            freetbl(tp, nullptr);
        }
    }
}

// A large index searched the library's way (the level made on the first
// search) with random keys, against the bisection.
TEST_F(SearchLevelTest, RandomKeysOfALargeIndexAnswerAsTheBisection) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<long> value(0, 3000);
    Dbptr arrival = table(db, "arrival");
    for (long i = 0; i < 5000; i++) add_arrival(db, "AA", 0, value(random));
    for (long i = 0; i < 2000; i++) add_arrival(probes, "AA", 0, value(random) - 10);
    Tbl *p = pattern({"n"});
    Dbindex *index = nullptr;
    ASSERT_GE(dbget_index(arrival, p, &index), 0);
    Dbjig *jig = nullptr;
    Dbptr keys = table(probes, "arrival");
    ASSERT_EQ(dbmake_jig(keys, p, &jig), 0);
    EXPECT_EQ(index->search_level, nullptr);
    std::vector<char> key(static_cast<size_t>(jig->size));
    for (long r = 0; r < 2000; r++) {
        dbmake_key(at(keys, r), jig, key.data());
        for (int unique = 0; unique <= 1; unique++) {
            Answer a{};
            a.found = dbsearch(at(keys, r), jig, index, unique, &a.ns, &a.ne);
            ASSERT_EQ(a, reference(index, jig, key.data(), unique)) << "probe " << r << ", unique " << unique;
        }
    }
    ASSERT_NE(index->search_level, nullptr);
    EXPECT_GT(static_cast<SearchLevel *>(index->search_level)->depth, 0);
    dbfree_jig(jig);
    freetbl(p, nullptr);
}

// After each change of the entries, searches by dbmatches find exactly the
// records whose key is the one searched, the level of before gone.
TEST_F(SearchLevelTest, ALevelIsNeverUsedAfterTheEntriesChange) {
    struct Change {
        const char *name;
        std::function<void(SearchLevelTest &, Dbptr arrival, Dbindex *)> apply;
    };
    const Change changes[] = {
        {"an append", [](SearchLevelTest &t, Dbptr, Dbindex *) { t.add_arrival(t.db, "AA", 0, 1001); }},
        {"appends another process made, then an update",
         [](SearchLevelTest &t, Dbptr, Dbindex *index) {
             for (long v : {1001L, 1003L, -5L})
                 ASSERT_EQ(in_child([&] { return t.add_arrival(t.db, "AA", 0, v) >= 0 ? 0 : 1; }), 0);
             ASSERT_EQ(dbupdate_index(index), 0);
         }},
        {"a deletion", [](SearchLevelTest &, Dbptr arrival, Dbindex *) { ASSERT_EQ(dbdelete(at(arrival, 700)), 0); }},
        {"a mark", [](SearchLevelTest &, Dbptr arrival, Dbindex *) { ASSERT_EQ(dbmark(at(arrival, 700)), 0); }},
        {"a mark, then an append",
         [](SearchLevelTest &t, Dbptr arrival, Dbindex *) {
             ASSERT_EQ(dbmark(at(arrival, 700)), 0);
             t.add_arrival(t.db, "AA", 0, 1001);
         }},
        // Behind the library's back: the first entry taken out (the count
        // tells), and an entry's key raised past all and moved last, then
        // the envelopes made again (the same list, block and count).
        {"an entry removed by hand",
         [](SearchLevelTest &, Dbptr, Dbindex *index) { deltbl(index->index, 0); }},
        {"an entry changed by hand and moved last, then dbfix_envelope",
         [](SearchLevelTest &, Dbptr, Dbindex *index) {
             Tbl *entries = index->index;
             std::vector<char> first(static_cast<char *>(addrtbl(entries, 0)),
                                     static_cast<char *>(addrtbl(entries, 0)) + entries->size);
             lg_keys::set_key_long(first.data(), 8, 5000);
             deltbl(entries, 0);
             pushtbl(entries, first.data());
             dbfix_envelope(index);
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        Dbptr arrival = table(db, "arrival");
        dbtruncate(arrival, 0);
        dbflush_indexes(arrival);
        dbtruncate(table(probes, "arrival"), 0);
        // Values 0, 2, ..., 2998, each once.
        for (long i = 0; i < 1500; i++) add_arrival(db, "AA", 0, (i * 7 % 1500) * 2);
        Tbl *p = pattern({"n"});
        Hook *hook = nullptr;
        Tbl *found = nullptr;
        Dbptr key = table(probes, "arrival");
        key.record = add_arrival(probes, "AA", 0, 1400);
        ASSERT_EQ(dbmatches(key, arrival, &p, &p, &hook, &found), 1);
        freetbl(found, nullptr);
        Dbindex *index = nullptr;
        ASSERT_GE(dbget_index(arrival, p, &index), 0);
        ASSERT_NE(index->search_level, nullptr);

        change.apply(*this, arrival, index);

        // Every value from below to above all, against the table itself.
        const long count = dbquery(arrival, dbRECORD_COUNT, nullptr);
        std::vector<long> n_of(static_cast<size_t>(count));
        for (long r = 0; r < count; r++) dbgetv(at(arrival, r), nullptr, "n", &n_of[static_cast<size_t>(r)], nullptr);
        for (long v = -6; v <= 3010; v++) {
            dbputv(key, nullptr, "n", v, nullptr);
            std::vector<long> want;
            // A marked record holds the null value and has left the index.
            for (long r = 0; r < count; r++)
                if (n_of[static_cast<size_t>(r)] == v && v != -1) want.push_back(r);
            // Changed by hand, the entries no longer follow the table: they,
            // not the table, say what a search finds.
            if (std::string(change.name).find("by hand") != std::string::npos) {
                want.clear();
                for (long i = 0; i < maxtbl(index->index); i++)
                    if (lg_keys::key_long(dbkey(index, i) - 8, 8) == v) want.push_back(dbrecord(index, i));
            }
            ASSERT_GE(dbmatches(key, arrival, &p, &p, &hook, &found), 0);
            std::vector<long> got = records(found);
            freetbl(found, nullptr);
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            ASSERT_EQ(got, want) << "value " << v;
        }
        free_hook(&hook);
        freetbl(p, nullptr);
    }
}

class SearchLevelThreads : public SearchLevelTest {};

// Threads search one fresh index at once, each with its own jig: the
// answers are the bisection's, and one level is made for all of them.
TEST_F(SearchLevelThreads, ThreadsSearchingAFreshIndexMakeOneLevel) {
    Dbptr arrival = table(db, "arrival");
    for (long i = 0; i < 1500; i++) add_arrival(db, "AA", 0, (i * 13) % 1000);
    for (long i = 0; i < 200; i++) add_arrival(probes, "AA", 0, i * 5 - 7);
    Tbl *p = pattern({"n"});
    Dbindex *index = nullptr;
    ASSERT_GE(dbget_index(arrival, p, &index), 0);
    Dbptr keys = table(probes, "arrival");
    Dbjig *jig = nullptr;
    ASSERT_EQ(dbmake_jig(keys, p, &jig), 0);
    std::vector<Answer> want;
    std::vector<char> key(static_cast<size_t>(jig->size));
    for (long r = 0; r < 200; r++) {
        dbmake_key(at(keys, r), jig, key.data());
        want.push_back(reference(index, jig, key.data(), 0));
    }
    ASSERT_EQ(index->search_level, nullptr);
    constexpr int kThreads = 6;
    std::vector<int> wrong(kThreads, 0);
    std::vector<const void *> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            Dbjig *own = nullptr;
            if (dbmake_jig(keys, p, &own) != 0) {
                wrong[t] = -1;
                return;
            }
            std::vector<char> k(static_cast<size_t>(own->size));
            for (long r = 0; r < 200; r++) {
                const long at_r = (r + 57 * t) % 200;
                dbmake_key(Dbptr{keys.database, keys.table, dbALL, at_r}, own, k.data());
                Answer a{};
                a.found = lg_keys::search_index(index, own, k.data(), 0, &a.ns, &a.ne);
                if (!(a == want[static_cast<size_t>(at_r)])) wrong[t]++;
            }
            seen[t] = lg_keys::search_level_of(index);
            dbfree_jig(own);
        });
    for (std::thread &t : threads) t.join();
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
        EXPECT_EQ(seen[t], index->search_level) << "thread " << t;
    }
    EXPECT_NE(index->search_level, nullptr);
    dbfree_jig(jig);
    freetbl(p, nullptr);
}

}  // namespace
}  // namespace keystest
