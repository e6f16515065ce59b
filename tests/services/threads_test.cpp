// Ids and checked insertion from several threads of one process: the id
// mutex and the table's lock keep values distinct and keys single.
#include <set>
#include <thread>

#include "services_fixture.h"

namespace servicestest {
namespace {

// Runs several threads against one shared database pointer, or one id server, and checks the
// outcome after all have joined. Each thread writes only to its own slot of a result vector sized
// before the threads start, so the tests need no lock of their own. Distinctness is checked by
// inserting the results into a set, where a failed insertion means a repeat. The first three tests
// work through the library's calls, and the last sends raw requests to a real server process
// before drawing one id through the library.
class ServicesThreads : public ServicesTest {};

TEST_F(ServicesThreads, ThreadsDrawDistinctIds) {
    Dbptr db = open_db();
    add_origins(db, {120});
    constexpr int kThreads = 6, kEach = 100;
    std::vector<std::vector<long>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; i++) got[static_cast<size_t>(t)].push_back(dbnextid(db, const_cast<char *>("orid")));
        });
    for (std::thread &t : threads) t.join();
    std::set<long> ids;
    for (const auto &list : got)
        for (long id : list) EXPECT_TRUE(ids.insert(id).second) << id << " handed out twice";
    // The highest orid stored is 120 and 6 * 100 = 600 ids are drawn. 600 distinct values with 121
    // the lowest and 720 the highest leave no room for a gap.
    ASSERT_EQ(ids.size(), size_t{kThreads * kEach});
    EXPECT_EQ(*ids.begin(), 121);
    EXPECT_EQ(*ids.rbegin(), 120 + kThreads * kEach);
}

TEST_F(ServicesThreads, ThreadsAddingTheSameKeysStoreEachOnce) {
    Dbptr db = open_db();
    constexpr int kThreads = 4, kStations = 60;
    // told[t][s] is the record number thread t was given for station s; -1 marks a station never
    // reached.
    std::vector<std::vector<long>> told(kThreads, std::vector<long>(kStations, -1));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kStations; k++) {
                // 7 and 60 share no factor, so k running from 0 to 59 visits each station once.
                // The t * 13 shift gives the threads different starts, 0, 13, 26 and 39, so they
                // meet the same keys at different moments.
                const int s = (k * 7 + t * 13) % kStations;
                char sta[16];
                std::snprintf(sta, sizeof sta, "T%03d", s);
                // New origins draw their orids on the way.
                told[static_cast<size_t>(t)][static_cast<size_t>(s)] =
                    dbaddv(db, const_cast<char *>("origin"), "lat", 1.0 * s, "lon", 2.0, "depth", 3.0, "time", 1.7e9,
                           "auth", sta, nullptr);
            }
        });
    for (std::thread &t : threads) t.join();
    Dbptr origin = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    long count = 0;
    dbquery(origin, dbRECORD_COUNT, &count);
    // The threads make 4 * 60 = 240 calls, yet only 60 records may exist.
    ASSERT_EQ(count, kStations);
    std::set<long> orids;
    for (int s = 0; s < kStations; s++) {
        // Thread 0's answers serve as the reference. The other threads must have been told the
        // same record, whether they stored it or found it already there.
        origin.record = told[0][static_cast<size_t>(s)];
        ASSERT_GE(origin.record, 0);
        double lat = -1;
        long orid = -1;
        ASSERT_EQ(dbgetv(origin, nullptr, "lat", &lat, "orid", &orid, nullptr), 0);
        EXPECT_EQ(lat, 1.0 * s);
        EXPECT_TRUE(orids.insert(orid).second);
        for (int t = 1; t < kThreads; t++) EXPECT_EQ(told[static_cast<size_t>(t)][static_cast<size_t>(s)], origin.record);
    }
}

// Locking mode none takes the lastid and remark tables' file locks, which
// belong to the process: threads drawing ids and adding remarks at once
// still get each value once and each line its own number.
TEST_F(ServicesThreads, ThreadsInModeNoneDrawIdsAndNumberRemarkLinesOnce) {
    // This must come before open_db, which copies locking into the descriptor it writes.
    locking = "none";
    Dbptr db = open_db();
    add_origins(db, {120});
    Dbptr origin = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    // All threads add to the remark of this one origin, so their lines compete for numbers in a
    // single sequence.
    origin.record = 0;
    constexpr int kThreads = 4, kEach = 40;
    std::vector<std::vector<long>> got(kThreads);
    std::vector<int> failed(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; i++) {
                got[static_cast<size_t>(t)].push_back(dbnextid(db, const_cast<char *>("orid")));
                std::string text = "thread " + std::to_string(t) + " line " + std::to_string(i);
                if (dbadd_remark(origin, text.data()) != 0) failed[static_cast<size_t>(t)]++;
            }
        });
    for (std::thread &t : threads) t.join();
    // Failures are counted per thread and compared here, after the join, so one comparison shows
    // which thread failed and how often.
    EXPECT_EQ(failed, std::vector<int>(kThreads, 0));
    std::set<long> ids;
    for (const auto &list : got)
        for (long id : list) EXPECT_TRUE(ids.insert(id).second) << id << " handed out twice";
    ASSERT_EQ(ids.size(), size_t{kThreads * kEach});
    EXPECT_EQ(*ids.begin(), 121);
    Dbptr remark = dblookup(db, nullptr, const_cast<char *>("remark"), nullptr, nullptr);
    long count = 0;
    ASSERT_GE(dbquery(remark, dbRECORD_COUNT, &count), 0);
    EXPECT_EQ(count, kThreads * kEach);
    std::set<long> lines;
    for (remark.record = 0; remark.record < count; remark.record++) {
        long lineno = 0;
        ASSERT_EQ(dbgetv(remark, nullptr, "lineno", &lineno, nullptr), 0);
        EXPECT_TRUE(lines.insert(lineno).second) << "line " << lineno << " numbered twice";
    }
}

TEST_F(ServicesThreads, ServerAnswersManyClientsAtOnce) {
    Dbptr db = open_db();
    add_origins(db, {120});
    // The database is closed before the server starts and opened again below, because the
    // descriptor can name the server only once its address is known.
    dbclose(db);
    IdServer server(path(), dir.file("counters"));
    ASSERT_TRUE(server.running());
    db = open_db("dbidserver " + server.address() + "\n");
    // Threads asking at once by the raw exchange.
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            // Appending '\0' makes the request five bytes long, the last being the zero that ends
            // the name.
            for (int i = 0; i < kEach; i++) got[static_cast<size_t>(t)].push_back(ask(server.address(), std::string("orid") + '\0'));
        });
    for (std::thread &t : threads) t.join();
    std::set<std::string> ids;
    for (const auto &list : got)
        for (const std::string &id : list) EXPECT_TRUE(ids.insert(id).second) << id << " handed out twice";
    // Replies are compared as text, so an empty reply or ask's "(no connection)" also counts as a
    // value and shows up as a repeat when it occurs twice.
    EXPECT_EQ(ids.size(), size_t{kThreads * kEach});
    EXPECT_EQ(ids.count("121"), 1u);
    EXPECT_EQ(ids.count("-1"), 0u);
    // The library's client goes on above what was handed out.
    EXPECT_EQ(dbnextid(db, const_cast<char *>("orid")), 121 + kThreads * kEach);
}

}  // namespace
}  // namespace servicestest
