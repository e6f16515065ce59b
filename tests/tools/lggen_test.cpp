// lggen: the shipped demo is what it makes, its two ways of writing give
// the same bytes, it never overwrites, and what it makes is consistent
// seismology (arrival times from the travel-time tables, distances from
// the coordinates, a waveform segment under every arrival).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <tuple>

#include "demo_copy.h"
#include "lg/db.h"
#include "messages.h"

namespace lgtest {
namespace {

// Runs the generator into temporary directories and checks the files it leaves, first as bytes and
// then as data. The early tests compare whole table files: with the shipped demo, between two ways
// of writing, between two seeds, and before and after a refused run. The last test opens a
// generated database through the library and reads it table by table. It collects sites, origins,
// waveform segments and arrivals in maps and sets, and the association records are then checked
// against these, so that order of reading has to stay.
const char *const kTables[] = {"site", "sitechan", "event", "origin", "arrival", "assoc", "wfdisc", "lastid"};

std::vector<std::string> files_in(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make two listings
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Lggen, RemakesTheShippedDemoByteForByte) {
    TempDir dir;
    const Outcome run = lggen({"--origins", "12", "--seed", "1", dir.file("demo")});
    ASSERT_EQ(run.status, 0) << run.err;
    // Comparing the lists of names first catches a surplus file as well as a missing one, which
    // the loop below would not notice.
    EXPECT_EQ(files_in(dir.path()), demo_files());
    for (const std::string &name : demo_files()) {
        // Compared inside EXPECT_TRUE so that a failure names the file instead of printing two
        // whole tables.
        EXPECT_TRUE(read_file(dir.file(name)) == read_file(source_path("examples/demo/" + name)))
            << name << " differs from the shipped examples/demo/" << name;
    }
    EXPECT_EQ(run.out, dir.file("demo") + ": site 20, sitechan 60, event 12, origin 12, arrival 120, assoc 120, "
                                          "wfdisc 60, lastid 5\n");
}

TEST(Lggen, LibraryAppendsAndBlockWritesGiveTheSameBytes) {
    TempDir dir;
    const Outcome bulk = lggen({"--origins", "30", "--seed", "7", dir.file("bulk/db")});
    // Same origins and seed as the run before; only --append differs, so a difference in the bytes
    // comes from the way of writing.
    const Outcome append = lggen({"--origins", "30", "--seed", "7", "--append", dir.file("append/db")});
    ASSERT_EQ(bulk.status, 0) << bulk.err;
    ASSERT_EQ(append.status, 0) << append.err;
    for (const char *table : kTables) {
        const std::string a = read_file(dir.file(std::string("bulk/db.") + table));
        // Two empty strings would compare equal and prove nothing.
        EXPECT_FALSE(a.empty()) << table;
        EXPECT_TRUE(a == read_file(dir.file(std::string("append/db.") + table))) << table;
    }
}

TEST(Lggen, TheSeedChangesTheCatalogueNotTheNetwork) {
    TempDir dir;
    ASSERT_EQ(lggen({"--seed", "1", dir.file("one")}).status, 0);
    ASSERT_EQ(lggen({"--seed", "2", dir.file("two")}).status, 0);
    // The station tables must not depend on the seed, while the origins and arrivals below must.
    EXPECT_EQ(read_file(dir.file("one.site")), read_file(dir.file("two.site")));
    EXPECT_EQ(read_file(dir.file("one.sitechan")), read_file(dir.file("two.sitechan")));
    EXPECT_NE(read_file(dir.file("one.origin")), read_file(dir.file("two.origin")));
    EXPECT_NE(read_file(dir.file("one.arrival")), read_file(dir.file("two.arrival")));
}

TEST(Lggen, NeverOverwritesADatabase) {
    TempDir dir;
    ASSERT_EQ(lggen({"--origins", "2", dir.file("db")}).status, 0);
    const std::string arrivals = read_file(dir.file("db.arrival"));
    // Asks for 5 origins instead of 2, so that a rewritten arrival table would differ from the
    // saved one.
    Outcome again = lggen({"--origins", "5", dir.file("db")});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("database " + dir.file("db") + " exists already; it is not overwritten"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(read_file(dir.file("db.arrival")), arrivals);

    // A table file left without its descriptor is not overwritten either,
    // and no descriptor is made beside it.
    write_file(dir.file("other.origin"), "left over\n");
    again = lggen({dir.file("other")});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("table file " + dir.file("other.origin") + " exists already"), std::string::npos)
        << again.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("other")));
    EXPECT_EQ(read_file(dir.file("other.origin")), "left over\n");
}

TEST(Lggen, RefusesBadArguments) {
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--origins"},
        {"--origins", "-3", dir.file("a")},
        {"--origins", "ten", dir.file("a")},
        {"--origins", "200000000", dir.file("a")},
        {"--seed", "1x", dir.file("a")},
        {"--colour", dir.file("a")},
        {dir.file("a"), dir.file("b")},
    };
    for (const auto &args : cases) {
        const Outcome run = lggen(args);
        std::string shown;
        for (const auto &a : args) shown += a + " ";
        // Bad arguments give status 2, whereas the refusal to overwrite above gives 1.
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_FALSE(run.err.empty()) << shown;
    }
    // None of the refused runs may have left a file behind, not even the ones that named a usable
    // path.
    EXPECT_TRUE(files_in(dir.path()).empty());
}

// Reads every record of a table through the library.
template <typename Read>
void each_record(Dbptr db, const char *table, Read read) {
    Dbptr t = dblookup(db, nullptr, const_cast<char *>(table), nullptr, nullptr);
    // A negative table number means the lookup failed. A fatal assertion here leaves only this
    // helper, so the calling test carries on with its map empty, which its size checks then
    // report.
    ASSERT_GE(t.table, 0) << table;
    long n = 0;
    dbquery(t, dbRECORD_COUNT, &n);
    // With no records the callback would never run, and the checks inside it would pass unseen.
    ASSERT_GT(n, 0) << table;
    // The record number is part of the pointer, so stepping it from 0 to n - 1 visits each row. An
    // ASSERT inside the callback ends that one row, not the loop.
    for (t.record = 0; t.record < n; t.record++) read(t);
}

TEST(Lggen, MakesConsistentSeismology) {
    DemoCopy env;  // for its clean environment
    TempDir dir;
    const std::string path = dir.file("cat");
    ASSERT_EQ(lggen({"--origins", "40", "--seed", "11", path}).status, 0);
    Dbptr db;
    ASSERT_EQ(dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r"), &db), 0) << take_messages();

    struct Site {
        double lat, lon;
    };
    std::map<std::string, Site> sites;
    each_record(db, "site", [&](Dbptr r) {
        char sta[8];
        Site s;
        ASSERT_EQ(dbgetv(r, nullptr, "sta", sta, "lat", &s.lat, "lon", &s.lon, nullptr), 0);
        // A repeated station code would overwrite its entry, so the size check below asks for 20
        // distinct codes.
        sites[sta] = s;
    });
    EXPECT_EQ(sites.size(), 20u);

    struct Origin {
        double lat, lon, depth, time;
        long nass;
    };
    std::map<long, Origin> origins;
    each_record(db, "origin", [&](Dbptr r) {
        long orid;
        Origin o;
        ASSERT_EQ(dbgetv(r, nullptr, "orid", &orid, "lat", &o.lat, "lon", &o.lon, "depth", &o.depth, "time", &o.time,
                         "nass", &o.nass, nullptr),
                  0);
        EXPECT_GE(o.depth, 0.0);
        EXPECT_LE(o.depth, 700.0);
        origins[orid] = o;
    });
    EXPECT_EQ(origins.size(), 40u);

    // Segments by station, channel and day.
    std::set<std::tuple<std::string, std::string, long>> segments;
    each_record(db, "wfdisc", [&](Dbptr r) {
        char sta[8], chan[10];
        double time, endtime;
        ASSERT_EQ(dbgetv(r, nullptr, "sta", sta, "chan", chan, "time", &time, "endtime", &endtime, nullptr), 0);
        EXPECT_NEAR(endtime - time, 86400.0 - 0.025, 1e-6);
        // The day is the start time divided by 86400 and cut to a whole number: a segment starting
        // at 259200 s belongs to day 3.
        segments.insert({sta, chan, static_cast<long>(time / 86400.0)});
    });

    struct Arrival {
        std::string sta, chan, iphase;
        double time;
        long jdate;
    };
    std::map<long, Arrival> arrivals;
    each_record(db, "arrival", [&](Dbptr r) {
        long arid;
        char sta[8], chan[10], iphase[10];
        Arrival a;
        ASSERT_EQ(dbgetv(r, nullptr, "arid", &arid, "sta", sta, "chan", chan, "iphase", iphase, "time", &a.time,
                         "jdate", &a.jdate, nullptr),
                  0);
        a.sta = sta;
        a.chan = chan;
        a.iphase = iphase;
        EXPECT_EQ(a.jdate, yearday(a.time)) << arid;
        // The channel follows from the phase: P is picked on BHZ, anything else on BHE.
        EXPECT_EQ(a.chan, a.iphase == "P" ? "BHZ" : "BHE") << arid;
        // Must work out the day just as the segment key does, or the lookup would miss.
        EXPECT_TRUE(segments.count({a.sta, a.chan, static_cast<long>(a.time / 86400.0)})) << "no segment under arid "
                                                                                           << arid;
        arrivals[arid] = a;
    });
    // Ten arrivals for each of the 40 origins.
    EXPECT_EQ(arrivals.size(), 400u);

    std::map<long, long> per_origin;
    // Radians in one degree. dist works in radians while the tables hold degrees, so its arguments
    // are multiplied by this and its results divided by it.
    const double degree = std::numbers::pi / 180.0;
    each_record(db, "assoc", [&](Dbptr r) {
        long arid, orid;
        char sta[8], phase[10];
        double delta, timeres, esaz;
        ASSERT_EQ(dbgetv(r, nullptr, "arid", &arid, "orid", &orid, "sta", sta, "phase", phase, "delta", &delta,
                         "timeres", &timeres, "esaz", &esaz, nullptr),
                  0);
        // Fatal, because the map lookups below would otherwise create blank entries for unknown
        // ids and compare against zeros.
        ASSERT_TRUE(arrivals.count(arid) && origins.count(orid)) << arid << " " << orid;
        const Arrival &a = arrivals[arid];
        const Origin &o = origins[orid];
        const Site &s = sites[sta];
        per_origin[orid]++;
        EXPECT_EQ(a.sta, sta);
        EXPECT_EQ(a.iphase, phase);
        double d, az;
        dist(o.lat * degree, o.lon * degree, s.lat * degree, s.lon * degree, &d, &az);
        EXPECT_NEAR(delta, d / degree, 0.001) << arid;
        EXPECT_NEAR(esaz, az / degree, 0.01) << arid;
        // Observed minus predicted is the residual, up to the rounding of
        // the stored distance (a slowness below 35 s/degree times 0.0005).
        const double travel = a.iphase == "P" ? pphasetime(delta, o.depth) : sphasetime(delta, o.depth);
        // Ends this row if there is no positive travel time, before it could enter the residual.
        ASSERT_GT(travel, 0.0) << arid;
        // 35 times 0.0005 is 0.0175 s, which the tolerance of 0.02 just covers.
        EXPECT_NEAR(a.time - o.time - travel, timeres, 0.02) << arid;
        // A separate limit, since the check above would accept a huge residual as long as the
        // arrival time agreed with it.
        EXPECT_LT(std::fabs(timeres), 5.0) << arid;
    });
    for (const auto &[orid, n] : per_origin) {
        EXPECT_EQ(n, 10) << orid;
        // The count stored in the origin must equal the associations actually found for it.
        EXPECT_EQ(origins[orid].nass, n) << orid;
    }
    // An origin without associations never enters this map, so the loop above cannot miss it; the
    // size does.
    EXPECT_EQ(per_origin.size(), 40u);
    dbclose(db);
}

}  // namespace
}  // namespace lgtest
