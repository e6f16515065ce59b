// Index builds, sorts and groups whose keys are made and sorted on worker
// threads give what the one-thread build gives, entry by entry: every key
// made by dbmake_key record by record and sorted by btsort in
// dbcmp_psort's order.  Each case runs on one thread (DBNOTHREADS), with
// the threads a large table gets, and with the least shares lowered so
// that even a few records go to many workers; on hand-made tables with
// ties, nulls, texts that are no plain number, a NaN, ranges, and 0, 1 and
// a few records, and on a generated database.  Suites ...Threads: they
// run under the thread sanitizer too.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../views/failing_threads.h"
#include "generated_database.h"
#include "keys/key_workers.h"
#include "keys_fixture.h"
#include "views/deadline.h"
#include "views/p_views.h"

namespace keystest {
namespace {

// How a case runs: DBNOTHREADS set or not, and the least shares of the
// two halves of a build.
struct Mode {
    const char *name;
    bool nothreads;
    lg_keys::KeyWorkSizes sizes;
};
const lg_keys::KeyWorkSizes kDefaultSizes = lg_keys::key_work_sizes;
const Mode kModes[] = {
    {"one thread", true, kDefaultSizes},
    {"threads", false, kDefaultSizes},
    {"many workers", false, {1, 1, 1, 1}},
    {"many workers, DBNOTHREADS", true, {1, 1, 1, 1}},
};

class InMode {
  public:
    explicit InMode(const Mode &mode)
        : env_("DBNOTHREADS", mode.nothreads ? std::optional<std::string>("1") : std::nullopt),
          saved_(lg_keys::key_work_sizes) {
        lg_keys::key_work_sizes = mode.sizes;
    }
    ~InMode() { lg_keys::key_work_sizes = saved_; }

  private:
    lgtest::ScopedEnv env_;
    lg_keys::KeyWorkSizes saved_;
};

// A new list of the texts (not copied): free with freetbl(t, 0).
Tbl *list_of(const std::vector<const char *> &texts) {
    Tbl *t = newtbl(static_cast<long>(texts.size()));
    for (const char *s : texts) pushtbl(t, const_cast<char *>(s));
    return t;
}

// The entries of an index, as bytes, with the size of one.
struct Entries {
    long size = 0;
    std::string bytes;
    long count() const { return size ? static_cast<long>(bytes.size()) / size : 0; }
    long record(long i) const { return lg_keys::key_long(bytes.data() + i * size, 0); }
};

Entries entries_of(const Dbindex *index) {
    Entries e;
    e.size = index->index->size;
    e.bytes.assign(index->index->data, static_cast<size_t>(index->index->count * e.size));
    return e;
}

// The one-thread build written out: dbmake_key for every record, btsort in
// dbcmp_psort's order, then the envelopes.
Entries reference_entries(Dbptr t, Tbl *pat) {
    t.field = t.record = dbALL;
    Dbjig *jig = nullptr;
    EXPECT_EQ(dbmake_jig(t, pat, &jig), 0) << take_messages();
    long n = 0;
    dbquery(t, dbRECORD_COUNT, &n);
    Dbindex index{};
    index.index_jig = jig;
    index.index = inittbl(nullptr, n > 0 ? n : 1, 1, nullptr, jig->size);
    index.index->count = n;
    Dbptr r = t;
    for (r.record = 0; r.record < n; r.record++)
        dbmake_key(r, jig, static_cast<char *>(addrtbl(index.index, r.record)));
    btsort(index.index->data, n, jig->size, &index, [](void *ix, const void *a, const void *b) {
        return dbcmp_psort(ix, static_cast<char *>(const_cast<void *>(a)), static_cast<char *>(const_cast<void *>(b)));
    });
    if (jig->range) dbfix_envelope(&index);
    Entries e = entries_of(&index);
    freetbl(index.index, nullptr);
    dbfree_jig(jig);
    return e;
}

Entries built_entries(Dbptr t, Tbl *pat) {
    Dbindex *index = dbcreate_index(t, pat, const_cast<char *>("parallel"));
    EXPECT_NE(index, nullptr) << take_messages();
    if (!index) return {};
    Entries e = entries_of(index);
    dbfree_index(index);
    return e;
}

// The first entry where two lists differ, for the message.
std::string first_difference(const Entries &want, const Entries &got) {
    if (want.size != got.size) return "key size " + std::to_string(got.size) + ", not " + std::to_string(want.size);
    if (want.count() != got.count())
        return std::to_string(got.count()) + " entries, not " + std::to_string(want.count());
    for (long i = 0; i < want.count(); i++)
        if (std::memcmp(want.bytes.data() + i * want.size, got.bytes.data() + i * want.size,
                        static_cast<size_t>(want.size)) != 0)
            return "entry " + std::to_string(i) + ": record " + std::to_string(got.record(i)) + ", not " +
                   std::to_string(want.record(i));
    return "";
}

// The records of the one-thread dbsort with dbSORT_UNIQUE: the walk over
// the one-thread index, each entry skipped that holds the value of the
// last one kept (texts up to their end, numbers and ranges byte for byte).
std::vector<long> reference_unique(Dbptr t, Tbl *pat, bool reverse) {
    const Entries e = reference_entries(t, pat);
    Dbjig *jig = nullptr;
    EXPECT_EQ(dbmake_jig(t, pat, &jig), 0);
    std::vector<long> out;
    const char *kept = nullptr;
    for (long step = 0; step < e.count(); step++) {
        const char *entry = e.bytes.data() + (reverse ? e.count() - 1 - step : step) * e.size;
        bool same = kept != nullptr;
        for (long i = 0; same && i < maxtbl(jig->key_element); i++) {
            const Dbkey_element *el = lg_keys::element(jig, i);
            if (el->type == lg_keys::kString)
                same = lg_keys::compare_text(kept + el->disp, entry + el->disp, el->size) == 0;
            else
                same = std::memcmp(kept + el->disp, entry + el->disp, lg_keys::is_range(el->type) ? 16 : 8) == 0;
        }
        if (same) continue;
        kept = entry;
        out.push_back(lg_keys::key_long(entry, 0));
    }
    dbfree_jig(jig);
    return out;
}

// The base records a view's rows name, in row order.
std::vector<long> rows_of(Dbptr view) {
    long n = 0;
    dbquery(view, dbRECORD_COUNT, &n);
    std::vector<long> out;
    Dbptr row = view;
    for (row.record = 0; row.record < n; row.record++) out.push_back(dbref(&row)->record);
    return out;
}

// One grouped record: the rows of its bundle and the values it carries.
struct Group {
    long start, end;
    std::vector<std::string> values;
    bool operator==(const Group &o) const { return start == o.start && end == o.end && values == o.values; }
};

std::string text_of(Dbptr f, long record) {
    f.record = record;
    std::vector<char> text(4096, '\0');
    EXPECT_EQ(dbget(f, text.data()), 0) << take_messages();
    return text.data();
}

std::vector<Group> groups_of(Dbptr grouped, long nfields) {
    long n = 0;
    dbquery(grouped, dbRECORD_COUNT, &n);
    std::vector<Group> out;
    for (long r = 0; r < n; r++) {
        Dbptr g = grouped;
        g.record = r;
        Dbptr bundle{};
        EXPECT_EQ(dbgetv(g, nullptr, "bundle", &bundle, nullptr), 0) << take_messages();
        Group group{bundle.record, bundle.field, {}};
        for (long i = 0; i < nfields; i++) {
            Dbptr f = grouped;
            f.field = i;
            group.values.push_back(text_of(f, r));
        }
        out.push_back(group);
    }
    return out;
}

// The runs of equal texts of the fields, read row by row.
std::vector<Group> reference_groups(Dbptr t, Tbl *fields) {
    long n = 0;
    dbquery(t, dbRECORD_COUNT, &n);
    std::vector<Dbptr> fs;
    for (long i = 0; i < maxtbl(fields); i++)
        fs.push_back(dblookup(t, nullptr, nullptr, static_cast<char *>(gettbl(fields, i)), nullptr));
    std::vector<Group> out;
    std::vector<std::string> previous;
    for (long r = 0; r < n; r++) {
        std::vector<std::string> row;
        for (Dbptr f : fs) row.push_back(text_of(f, r));
        if (r == 0 || row != previous) {
            if (!out.empty()) out.back().end = r;
            out.push_back(Group{r, n, row});
        }
        previous = row;
    }
    return out;
}

// Cases on the keys tables.  Texts are written straight into the table
// files, so that some numbers are in no plain form (an exponent, a plus
// sign, a word) and go through the full conversion.
class ParallelIndexThreads : public KeysTest {
  protected:
    // An arrival line: sta, time, n, value as texts.
    static std::string arrival_line(const std::string &sta, const std::string &time, const std::string &n,
                                    const std::string &value) {
        char line[128];
        std::snprintf(line, sizeof line, "%-6s %17s %11s %10s\n", sta.c_str(), time.c_str(), n.c_str(),
                      value.c_str());
        return line;
    }
    // count arrivals with few distinct values in each field, so that
    // every key has ties, and nulls and texts of no plain form among them.
    static std::string arrivals(long count) {
        const char *stas[] = {"BB", "-", "AA", "CCC", "AA", "a", "BB", "DDDDDD"};
        const char *times[] = {"100.00000", "-9999999999.99900", "1.0e+02", "99.50000",
                               "100.00000", "+100.00000", "-3.25000", "  100.0 "};
        const char *ns[] = {"7", "-1", "+7", "3", "007", "-12", "seven", "3"};
        const char *values[] = {"1.500", "-999.000", "nan", "1.5e0", "0.000", "-0.000", "2.250", "1.500"};
        std::string text;
        for (long i = 0; i < count; i++)
            text += arrival_line(stas[(i * 5) % 8], times[(i * 3) % 8], ns[(i * 7 / 3) % 8], values[(i / 2) % 8]);
        return text;
    }
    static std::string wfdiscs(long count) {
        std::string text;
        char line[128];
        for (long i = 0; i < count; i++) {
            const double start = 1000.0 + static_cast<double>((i * 37) % 11) * 10.0;
            std::snprintf(line, sizeof line, "%-6s %-8s %17.5f %17.5f %11ld\n", (i % 3) ? "AA" : "BB",
                          (i % 2) ? "BHZ" : "BHN", start, start + static_cast<double>((i * 13) % 7) * 25.0, i);
            text += line;
        }
        return text;
    }
    static std::string sites(long count) {
        std::string text;
        char line[64];
        const long ondates[] = {1990001, -1, 2000366, 1995123, 1990001};
        const long offdates[] = {-1, 1999365, 2001001, -1, 2005100};
        for (long i = 0; i < count; i++) {
            std::snprintf(line, sizeof line, "%-6s %8ld %8ld\n", (i % 2) ? "AA" : "BB", ondates[i % 5],
                          offdates[(i * 3) % 5]);
            text += line;
        }
        return text;
    }
    static std::string spans(long count) {
        std::string text;
        char line[64];
        for (long i = 0; i < count; i++) {
            std::snprintf(line, sizeof line, "%-6s %11ld %11ld\n", (i % 4) ? "AA" : "-", (i * 7) % 9 - 2,
                          (i * 7) % 9 + (i % 5));
            text += line;
        }
        return text;
    }

    // A database whose tables hold count records each.
    Dbptr database_of(long count) {
        const std::string name = "db" + std::to_string(count);
        lgtest::write_file(dir.file(name + ".arrival"), arrivals(count));
        lgtest::write_file(dir.file(name + ".wfdisc"), wfdiscs(count));
        lgtest::write_file(dir.file(name + ".site"), sites(count));
        lgtest::write_file(dir.file(name + ".span"), spans(count));
        return open(name);
    }
};

struct IndexCase {
    const char *table;
    std::vector<const char *> pattern;
};
const IndexCase kIndexCases[] = {
    {"arrival", {"sta"}},
    {"arrival", {"time"}},
    {"arrival", {"n"}},
    {"arrival", {"value"}},
    {"arrival", {"sta", "time"}},
    {"arrival", {"value", "n", "sta"}},
    {"arrival", {"time + 1.0"}},
    {"arrival", {"sta", "n * 2"}},
    {"wfdisc", {"time::endtime"}},
    {"wfdisc", {"sta", "chan", "time::endtime"}},
    {"site", {"sta", "ondate::offdate"}},
    {"span", {"sta", "n::m"}},
    {"span", {"n::m"}},
};
const long kCounts[] = {0, 1, 2, 3, 13, 40, 300, 5000};

TEST_F(ParallelIndexThreads, IndexesAreTheOneThreadBuildEntryByEntry) {
    for (long count : kCounts) {
        Dbptr db = database_of(count);
        {
            long n = -1;
            dbquery(table(db, "arrival"), dbRECORD_COUNT, &n);
            ASSERT_EQ(n, count) << "the arrival lines are not records";
        }
        for (const IndexCase &c : kIndexCases) {
            Tbl *pat = list_of(c.pattern);
            ListOwner owner{pat};
            const Dbptr t = table(db, c.table);
            const Entries want = reference_entries(t, pat);
            ASSERT_EQ(want.count(), count);
            for (const Mode &mode : kModes) {
                InMode in(mode);
                const Entries got = built_entries(t, pat);
                EXPECT_EQ(first_difference(want, got), "")
                    << c.table << " on " << c.pattern[0] << "..., " << count << " records, " << mode.name;
            }
        }
    }
}

// btsort keeps equal keys in record order, and a NaN compares equal to
// every number, so that which records a NaN ends up among depends on the
// merges: the workers' tree of merges must be btsort's own.
TEST_F(ParallelIndexThreads, ANaNLandsWhereBtsortPutsIt) {
    std::string text;
    for (long i = 0; i < 2000; i++)
        text += arrival_line("AA", "1.0", std::to_string(i), i % 7 == 3 ? "nan" : std::to_string((i * 31) % 17));
    lgtest::write_file(dir.file("nan.arrival"), text);
    Dbptr db = open("nan");
    ListOwner pat{pattern({"value"})};
    const Entries want = reference_entries(table(db, "arrival"), pat.t);
    bool has_nan = false;
    for (long i = 0; i < want.count(); i++)
        has_nan = has_nan || std::isnan(lg_keys::key_double(want.bytes.data() + i * want.size, 8));
    ASSERT_TRUE(has_nan) << "no NaN was read";
    for (const Mode &mode : kModes) {
        InMode in(mode);
        EXPECT_EQ(first_difference(want, built_entries(table(db, "arrival"), pat.t)), "") << mode.name;
    }
}

// dbsort plain, reversed and unique, each in every mode, against the walk
// over the one-thread index.
TEST_F(ParallelIndexThreads, SortsGiveTheOneThreadOrder) {
    struct SortCase {
        const char *name;
        int flags;
    };
    const SortCase sorts[] = {{"plain", 0},
                              {"reverse", dbSORT_REVERSE},
                              {"unique", dbSORT_UNIQUE},
                              {"reverse unique", dbSORT_REVERSE | dbSORT_UNIQUE}};
    const std::vector<std::vector<const char *>> patterns = {{"sta"}, {"sta", "time"}, {"value", "n"}};
    for (long count : {0L, 1L, 3L, 300L, 5000L}) {
        Dbptr db = database_of(count);
        const Dbptr arrival = table(db, "arrival");
        for (const auto &p : patterns) {
            ListOwner pat{list_of(p)};
            const Entries index = reference_entries(arrival, pat.t);
            std::vector<long> order;
            for (long i = 0; i < index.count(); i++) order.push_back(index.record(i));
            for (const SortCase &s : sorts) {
                std::vector<long> want = order;
                if (s.flags & dbSORT_REVERSE) want.assign(order.rbegin(), order.rend());
                if (s.flags & dbSORT_UNIQUE) want = reference_unique(arrival, pat.t, s.flags & dbSORT_REVERSE);
                if (s.flags & dbSORT_UNIQUE && count > 3) {
                    ASSERT_LT(want.size(), order.size());
                }
                for (const Mode &mode : kModes) {
                    InMode in(mode);
                    ASSERT_EQ(dbflush_indexes(arrival), 0);
                    Dbptr view = dbsort(arrival, pat.t, s.flags, nullptr);
                    ASSERT_GE(view.table, 0) << take_messages();
                    const std::vector<long> rows = rows_of(view);
                    dbfree(view);
                    const std::string where = std::string(s.name) + " by " + p[0] + "..., " +
                                              std::to_string(count) + " records, " + mode.name;
                    EXPECT_EQ(rows, want) << where;
                }
            }
        }
    }
}

// dbgroup over a table (runs of equal values where they fall) and over a
// sorted view, against the runs read row by row.
TEST_F(ParallelIndexThreads, GroupsAreTheRunsOfEqualValues) {
    const std::vector<std::vector<const char *>> fields = {{"sta"}, {"n"}, {"sta", "value"}};
    for (long count : {0L, 1L, 2L, 3L, 300L, 5000L}) {
        Dbptr db = database_of(count);
        const Dbptr arrival = table(db, "arrival");
        ListOwner by_sta{pattern({"sta"})};
        for (bool sorted : {false, true}) {
            Dbptr operand = sorted ? dbsort(arrival, by_sta.t, 0, nullptr) : arrival;
            ASSERT_GE(operand.table, 0) << take_messages();
            for (const auto &f : fields) {
                ListOwner names{list_of(f)};
                const std::vector<Group> want = reference_groups(operand, names.t);
                for (const Mode &mode : kModes) {
                    InMode in(mode);
                    Dbptr grouped = dbgroup(operand, names.t, nullptr, 1);
                    ASSERT_GE(grouped.table, 0) << take_messages();
                    EXPECT_EQ(groups_of(grouped, static_cast<long>(f.size())), want)
                        << "by " << f[0] << "..., " << count << " records, " << (sorted ? "sorted, " : "")
                        << mode.name;
                    dbfree(grouped);
                }
            }
            if (sorted) dbfree(operand);
        }
    }
}

// Past its deadline a build with records leaves no index, on any number
// of workers; one of no records has no chunk to look before.
TEST_F(ParallelIndexThreads, APassedDeadlineLeavesNoIndex) {
    for (long count : {0L, 1L, 300L, 5000L}) {
        Dbptr db = database_of(count);
        ListOwner pat{pattern({"sta", "time"})};
        for (const Mode &mode : kModes) {
            InMode in(mode);
            bool cut_off = false;
            Dbindex *index = lg_keys::create_index(table(db, "arrival"), pat.t, "late", 1, &cut_off);
            EXPECT_EQ(cut_off, count > 0) << count << " records, " << mode.name;
            EXPECT_EQ(index == nullptr, count > 0) << count << " records, " << mode.name;
            dbfree_index(index);
        }
    }
}

// A worker whose thread can't be started runs on the calling thread and
// the index is whole; one that can't be waited for fails the build.
TEST_F(ParallelIndexThreads, WorkersThatFailToStartOrJoin) {
    Dbptr db = database_of(5000);
    ListOwner pat{pattern({"sta", "time"})};
    const Dbptr arrival = table(db, "arrival");
    const Entries want = reference_entries(arrival, pat.t);
    InMode in(kModes[2]);
    {
        viewstest::FailingThreads failing(viewstest::FailingThreads::kEvery, viewstest::FailingThreads::kNone);
        EXPECT_EQ(first_difference(want, built_entries(arrival, pat.t)), "");
        EXPECT_NE(take_messages().find("failed to create child thread"), std::string::npos);
    }
    // The first wait of the keys, then the first of the sort's leaves,
    // which come after one wait for each range of records.
    const lg_views::WorkerSplit split = lg_views::split_records(5000, lg_views::max_workers(), 1);
    long key_waits = 0;
    for (long i = 0; i < split.nthreads; i++) key_waits += split.start(i) < 5000;
    ASSERT_GT(key_waits, 1);
    for (long wait : {0L, key_waits}) {
        viewstest::FailingThreads failing(viewstest::FailingThreads::kNone, wait);
        Dbindex *index = dbcreate_index(arrival, pat.t, const_cast<char *>("lost"));
        EXPECT_EQ(index, nullptr) << "wait " << wait;
        EXPECT_NE(take_messages().find("Failed to join thread"), std::string::npos) << "wait " << wait;
    }
}

// A generated database of 3,000 origins (30,000 arrivals and
// associations), made once for the suite.
class ParallelGeneratedThreads : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new lgtest::TempDir;
        ASSERT_TRUE(lgtest::open_generated(LG_TEST_LGGEN, *dir_, "gen", 3000, 5, &db_));
    }
    static void TearDownTestSuite() {
        dbclose(db_);
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { elog_clear_register(0); }
    static Dbptr table(const char *name) { return dblookup(db_, nullptr, const_cast<char *>(name), nullptr, nullptr); }

    static lgtest::TempDir *dir_;
    static Dbptr db_;
};
lgtest::TempDir *ParallelGeneratedThreads::dir_ = nullptr;
Dbptr ParallelGeneratedThreads::db_{};

TEST_F(ParallelGeneratedThreads, IndexesSortsAndGroupsAreTheOneThreadOnes) {
    const IndexCase cases[] = {
        {"arrival", {"arid"}},      {"arrival", {"sta", "time"}}, {"arrival", {"time"}},
        {"arrival", {"iphase"}},    {"arrival", {"deltim"}},      {"assoc", {"orid"}},
        {"assoc", {"arid", "orid"}}, {"origin", {"nass", "mb"}},
    };
    for (const IndexCase &c : cases) {
        ListOwner pat{list_of(c.pattern)};
        const Dbptr t = table(c.table);
        ASSERT_GE(t.table, 0) << c.table;
        const Entries want = reference_entries(t, pat.t);
        ASSERT_GT(want.count(), 1000) << c.table;
        for (const Mode &mode : kModes) {
            InMode in(mode);
            EXPECT_EQ(first_difference(want, built_entries(t, pat.t)), "")
                << c.table << " on " << c.pattern[0] << "..., " << mode.name;
        }
    }
    // Sorted by sta and time, then grouped by sta, in every mode alike.
    ListOwner by{pattern({"sta", "time"})};
    ListOwner sta{pattern({"sta"})};
    const Dbptr arrival = table("arrival");
    const Entries index = reference_entries(arrival, by.t);
    std::vector<long> order;
    for (long i = 0; i < index.count(); i++) order.push_back(index.record(i));
    std::vector<Group> first;
    for (const Mode &mode : kModes) {
        InMode in(mode);
        ASSERT_EQ(dbflush_indexes(arrival), 0);
        Dbptr sorted = dbsort(arrival, by.t, 0, nullptr);
        ASSERT_GE(sorted.table, 0) << take_messages();
        EXPECT_EQ(rows_of(sorted), order) << mode.name;
        Dbptr grouped = dbgroup(sorted, sta.t, nullptr, 1);
        ASSERT_GE(grouped.table, 0) << take_messages();
        const std::vector<Group> groups = groups_of(grouped, 1);
        if (first.empty()) {
            first = reference_groups(sorted, sta.t);
            ASSERT_GT(first.size(), 10u);
        }
        EXPECT_EQ(groups, first) << mode.name;
        dbfree(grouped);
        dbfree(sorted);
    }
}

}  // namespace
}  // namespace keystest
