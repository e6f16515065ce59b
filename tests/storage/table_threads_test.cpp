// Threads of one process meeting one database: the first use of a table by
// many threads at once sets it up once (one Table, one mapping, one null and
// one scratch record, one descriptor), tables made while others are read
// leave the readers alone, and appends from many threads keep every record
// once and whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "demo_database.h"
#include "lg/db.h"
#include "messages.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kThreads = 8;

char *text(const char *s) { return const_cast<char *>(s); }

// Descriptors of this process open on the file at path.
int descriptors_on(const std::string &path) {
    const fs::path file = fs::canonical(path);
    int n = 0;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (!ec && target == file) n++;
    }
    return n;
}

Dbptr open_demo(const lgtest::DemoCopy &demo, const char *mode) {
    Dbptr db{};
    EXPECT_EQ(dbopen(text(demo.db().c_str()), text(mode), &db), 0) << lgtest::take_messages();
    return db;
}

// Runs body(k) in kThreads threads released together.
template <class Body>
void together(Body body) {
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; k++) {
        threads.emplace_back([&, k] {
            start.arrive_and_wait();
            body(k);
        });
    }
    for (std::thread &t : threads) t.join();
}

// What one thread saw of a table on its first use.
struct FirstUse {
    long count = -1;
    char *null = nullptr;
    char *scratch = nullptr;
    char *data = nullptr;
    char last_sta[16] = "";
};

// sta is read from the last record when the table has that field.
FirstUse first_use(Dbptr db, const char *table, bool has_sta = false) {
    FirstUse seen;
    Dbptr t = dblookup(db, nullptr, text(table), nullptr, nullptr);
    dbquery(t, dbRECORD_COUNT, &seen.count);
    dbresolve(t, nullptr, nullptr, nullptr, nullptr, &seen.data, nullptr);
    t.record = dbNULL;
    dbresolve(t, nullptr, nullptr, nullptr, nullptr, &seen.null, nullptr);
    t.record = dbSCRATCH;
    dbresolve(t, nullptr, nullptr, nullptr, nullptr, &seen.scratch, nullptr);
    if (has_sta && seen.count > 0) {
        t.record = seen.count - 1;
        dbgetv(t, nullptr, "sta", seen.last_sta, nullptr);
    }
    return seen;
}

// Eight threads that make the first use of one table of a freshly opened
// database at the same moment, round after round: each finds all 20 sites,
// all find the same mapping, null and scratch records, and the table file
// is open once while the database is and not at all after it is closed.
TEST(TableFirstUseThreads, EightThreadsOpenOneTableOnce) {
    lgtest::take_messages();
    for (int round = 0; round < 300 && !::testing::Test::HasFailure(); round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        lgtest::DemoCopy demo;
        const Dbptr db = open_demo(demo, "r");
        std::vector<FirstUse> seen(kThreads);
        together([&](int k) { seen[k] = first_use(db, "site", true); });
        for (const FirstUse &s : seen) {
            EXPECT_EQ(s.count, 20);
            EXPECT_STREQ(s.last_sta, "ST20");
            EXPECT_NE(s.data, nullptr);
            EXPECT_NE(s.null, nullptr);
            EXPECT_NE(s.scratch, nullptr);
            EXPECT_EQ(s.data, seen[0].data);
            EXPECT_EQ(s.null, seen[0].null);
            EXPECT_EQ(s.scratch, seen[0].scratch);
        }
        EXPECT_EQ(descriptors_on(demo.dir().file("demo.site")), 1);
        EXPECT_EQ(lgtest::take_messages(), "");
        EXPECT_EQ(dbclose(db), 0);
        EXPECT_EQ(descriptors_on(demo.dir().file("demo.site")), 0);
    }
}

// Each thread first uses another of the demo's eight tables, then every
// table: the counts are those one thread finds alone.
TEST(TableFirstUseThreads, EveryTableAtOnce) {
    const char *tables[kThreads] = {"arrival", "assoc", "event", "lastid", "origin", "site", "sitechan", "wfdisc"};
    lgtest::DemoCopy reference;
    const Dbptr alone = open_demo(reference, "r");
    std::vector<long> want;
    for (const char *table : tables) want.push_back(first_use(alone, table).count);
    dbclose(alone);

    for (int round = 0; round < 50 && !::testing::Test::HasFailure(); round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        lgtest::DemoCopy demo;
        const Dbptr db = open_demo(demo, "r");
        std::vector<std::vector<long>> counts(kThreads);
        together([&](int k) {
            first_use(db, tables[k]);
            for (int i = 0; i < kThreads; i++) counts[k].push_back(first_use(db, tables[(k + i) % kThreads]).count);
        });
        for (int k = 0; k < kThreads; k++)
            for (int i = 0; i < kThreads; i++) EXPECT_EQ(counts[k][i], want[(k + i) % kThreads]) << tables[(k + i) % kThreads];
        EXPECT_EQ(lgtest::take_messages(), "");
        dbclose(db);
    }
}

// Relations compiled into the schema at run time outnumber the room the
// database was opened with: their first uses, from half the threads, must
// not disturb the other half reading a table already in use.
TEST(TableFirstUseThreads, NewTablesWhileOthersRead) {
    constexpr int kAdded = 64;
    lgtest::DemoCopy demo;
    const Dbptr db = open_demo(demo, "r");
    Dbptr site = dblookup(db, nullptr, text("site"), nullptr, nullptr);
    long sites = 0;
    ASSERT_EQ(dbquery(site, dbRECORD_COUNT, &sites), 20);
    std::vector<std::string> stas;
    for (site.record = 0; site.record < sites; site.record++) {
        char sta[16];
        ASSERT_EQ(dbgetv(site, nullptr, "sta", sta, nullptr), 0);
        stas.push_back(sta);
    }
    std::vector<Dbptr> added;
    for (int i = 0; i < kAdded; i++) {
        const std::string name = "added" + std::to_string(i);
        std::string schema = "Relation " + name + " Fields ( sta ) Transient ;";
        ASSERT_EQ(dbcompile(db, schema.data()), 0) << lgtest::take_messages();
        added.push_back(dblookup(db, nullptr, text(name.c_str()), nullptr, nullptr));
        ASSERT_GE(added.back().table, 0);
    }

    std::vector<int> wrong(kThreads, 0);
    together([&](int k) {
        if (k % 2 == 0) {
            // Readers go round the sites while the others set tables up.
            Dbptr r = site;
            for (int pass = 0; pass < 200; pass++) {
                for (r.record = 0; r.record < sites; r.record++) {
                    char sta[16] = "";
                    if (dbgetv(r, nullptr, "sta", sta, nullptr) != 0 || stas[r.record] != sta) wrong[k]++;
                }
            }
        } else {
            for (int i = k / 2; i < kAdded; i += kThreads / 2) {
                long count = -1;
                if (dbquery(added[i], dbRECORD_COUNT, &count) != 0 || count != 0) wrong[k]++;
                Dbptr null = added[i];
                null.record = dbNULL;
                char *record = nullptr;
                if (dbresolve(null, nullptr, nullptr, nullptr, nullptr, &record, nullptr) != dbRECORD_LEVEL ||
                    !record)
                    wrong[k]++;
            }
        }
    });
    for (int k = 0; k < kThreads; k++) EXPECT_EQ(wrong[k], 0) << "thread " << k;
    EXPECT_EQ(lgtest::take_messages(), "");
    dbclose(db);
}

// Many threads appending to one table that does not exist yet, half by
// dbaddv and half with records of their own (dbadd), in both locking modes
// a process can use alone.
class AppendThreads : public ::testing::TestWithParam<const char *> {};

constexpr long kPerThread = 150;

std::string remark_text(int k, long i) { return "thread " + std::to_string(k) + " line " + std::to_string(i); }

TEST_P(AppendThreads, EveryRecordOnceAndWhole) {
    lgtest::DemoCopy demo;
    lgtest::write_file(demo.db(), std::string("# descriptor\nschema css3.0\ndblocks ") + GetParam() + "\n");
    const Dbptr db = open_demo(demo, "r+");
    const Dbptr remark = dblookup(db, nullptr, text("remark"), nullptr, nullptr);
    ASSERT_GE(remark.table, 0);
    lgtest::take_messages();

    std::vector<std::vector<long>> numbers(kThreads);
    together([&](int k) {
        for (long i = 0; i < kPerThread; i++) {
            const std::string words = remark_text(k, i);
            long number;
            if (k % 2 == 0) {
                number = dbaddv(remark, nullptr, "commid", static_cast<long>(k), "lineno", i, "remark",
                                words.c_str(), nullptr);
            } else {
                char record[128];
                std::snprintf(record, sizeof record, "%8ld %8ld %-80s %17.5f\n", static_cast<long>(k), i,
                              words.c_str(), 1577836800.0);
                number = dbadd(remark, record);
            }
            numbers[k].push_back(number);
        }
    });
    EXPECT_EQ(lgtest::take_messages(), "");

    long record_size = 0, count = 0;
    dbquery(remark, dbRECORD_SIZE, &record_size);
    ASSERT_GT(record_size, 0);
    dbquery(remark, dbRECORD_COUNT, &count);
    const long total = kThreads * kPerThread;
    EXPECT_EQ(count, total);
    const std::string file = lgtest::read_file(demo.dir().file("demo.remark"));
    EXPECT_EQ(static_cast<long>(file.size()), total * record_size);

    // Every number handed back once; every record once, as it was written.
    std::set<long> handed;
    for (const auto &list : numbers)
        for (long n : list) {
            EXPECT_GE(n, 0);
            EXPECT_LT(n, total);
            handed.insert(n);
        }
    EXPECT_EQ(static_cast<long>(handed.size()), total);
    std::set<std::pair<long, long>> found;
    Dbptr r = remark;
    for (r.record = 0; r.record < count; r.record++) {
        long commid = -1, lineno = -1;
        char words[96] = "";
        ASSERT_EQ(dbgetv(r, nullptr, "commid", &commid, "lineno", &lineno, "remark", words, nullptr), 0);
        EXPECT_EQ(words, remark_text(static_cast<int>(commid), lineno)) << "record " << r.record;
        EXPECT_TRUE(found.emplace(commid, lineno).second) << commid << " " << lineno << " twice";
    }
    EXPECT_EQ(static_cast<long>(found.size()), total);
    dbclose(db);
}

INSTANTIATE_TEST_SUITE_P(Locking, AppendThreads, ::testing::Values("none", "local"));

}  // namespace
