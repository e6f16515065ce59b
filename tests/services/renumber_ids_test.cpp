// Renumbering ids (dbrenumber_ids, lgdb fixids) as one change over every
// table that holds them: appends another process makes meanwhile under
// local locking are all kept; killed after any step, the database reads as
// it was until the next writer, which leaves it wholly as it was or wholly
// renumbered with every reference right and nothing beside the tables; and
// lgdb verify tells of a change left unfinished.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "services_fixture.h"
#include "storage/table_set_change.h"

namespace servicestest {
namespace {

// Each origin as "orid:lat", each assoc row and event as the latitude of
// the origin it points at ("nowhere" when none has its orid), and the
// lastid counter: what a reader sees of the ids.
std::string ids_seen(Dbptr db) {
    Dbptr origin = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    long origins = 0;
    dbquery(origin, dbRECORD_COUNT, &origins);
    std::string out = "origin";
    auto lat_of = [&](long orid) {
        for (long r = 0; r < origins; r++) {
            origin.record = r;
            long o = -1;
            double lat = 0;
            dbgetv(origin, nullptr, "orid", &o, "lat", &lat, nullptr);
            if (o == orid) {
                char text[32];
                std::snprintf(text, sizeof text, "%.3f", lat);
                return std::string(text);
            }
        }
        return std::string("nowhere");
    };
    for (long r = 0; r < origins; r++) {
        origin.record = r;
        long o = -1;
        dbgetv(origin, nullptr, "orid", &o, nullptr);
        out += " " + std::to_string(o) + ":" + lat_of(o);
    }
    for (const auto &[table, field] : {std::pair{"assoc", "orid"}, std::pair{"event", "prefor"}}) {
        Dbptr t = dblookup(db, nullptr, const_cast<char *>(table), nullptr, nullptr);
        long n = 0;
        dbquery(t, dbRECORD_COUNT, &n);
        out += std::string(" | ") + table;
        for (t.record = 0; t.record < n; t.record++) {
            long orid = -1;
            dbgetv(t, nullptr, field, &orid, nullptr);
            out += " " + lat_of(orid);
        }
    }
    Dbptr lastid = dblookup(db, nullptr, const_cast<char *>("lastid"), const_cast<char *>("keyname"),
                            const_cast<char *>("orid"));
    long last = -1;
    if (lastid.record >= 0) dbgetv(lastid, nullptr, "keyvalue", &last, nullptr);
    return out + " | lastid " + std::to_string(last);
}

constexpr char kBefore[] =
    "origin 40:10.040 7:10.007 300:10.300 | assoc 10.300 10.007 10.040 | event 10.300 | lastid 300";
constexpr char kAfter[] = "origin 2:10.040 1:10.007 3:10.300 | assoc 10.300 10.007 10.040 | event 10.300 | lastid 3";

int kill_at = 0, steps_seen = 0;
void kill_at_step(const char *) {
    if (++steps_seen == kill_at) kill(getpid(), SIGKILL);
}

class RenumberIds : public ServicesTest {
  protected:
    // The database made in this process and closed again, so that every
    // look and change after it is made by a child that opens it anew:
    // origins 40, 7 and 300, told apart by their latitudes, assoc rows and
    // an event pointing at them, and the lastid counter of orid at 300.
    void make() {
        Dbptr db = open_db();
        add_origins(db, {40, 7, 300});
        for (const auto &[arid, orid] : {std::pair{1L, 300L}, std::pair{2L, 7L}, std::pair{3L, 40L}})
            ASSERT_GE(dbaddv(db, const_cast<char *>("assoc"), "arid", arid, "orid", orid, "sta", "AAK", nullptr), 0);
        ASSERT_GE(dbaddv(db, const_cast<char *>("event"), "evid", 1L, "prefor", 300L, nullptr), 0);
        add_lastid(db, "orid", 300);
        dbclose(db);
    }
    // In a child: renumbers orid, event.prefor too.
    int renumber() const {
        const std::string p = path();
        Dbptr db;
        if (dbopen(const_cast<char *>(p.c_str()), const_cast<char *>("r+"), &db) != 0) return 10;
        Tbl *also = strtbl(const_cast<char *>("event.prefor"), nullptr);
        long ids = 0, last = 0;
        const int rc = dbrenumber_ids(db, const_cast<char *>("orid"), also, &ids, &last);
        freetbl(also, nullptr);
        return rc == 0 ? 0 : 11;
    }
    // What a reader in another process sees, opening with mode.
    std::string look(const char *mode = "r") const {
        const std::string p = path(), out = dir.file("seen");
        const int rc = lgtest::in_child([&] {
            Dbptr db;
            if (dbopen(const_cast<char *>(p.c_str()), const_cast<char *>(mode), &db) != 0) return 10;
            lgtest::write_file(out, ids_seen(db));
            return 0;
        });
        const std::string seen = rc == 0 ? lgtest::read_file(out) : "look failed " + std::to_string(rc);
        unlink(out.c_str());
        return seen;
    }
};

TEST_F(RenumberIds, KilledAfterAnyStepTheDatabaseIsWhollyOldOrWhollyRenumbered) {
    make();
    const std::vector<std::string> files = lgtest::dir_entries(dir.path());
    const std::string origin = lgtest::read_file(path() + ".origin");
    int steps = 0;
    for (int k = 1;; k++) {
        SCOPED_TRACE("killed after step " + std::to_string(k));
        // Each round from the database as it was.
        for (const char *table : {"origin", "assoc", "event", "lastid"}) unlink((path() + "." + table).c_str());
        make();
        const int rc = lgtest::in_child([&] {
            kill_at = k;
            lg_storage::set_change_step_hook(kill_at_step);
            return renumber();
        });
        if (rc == 0) break;  // past the last step
        ASSERT_EQ(rc, -1);
        steps = k;
        // A reader meanwhile sees the ids before the change, whole (or
        // after it, once nothing is left of it); lgdb verify tells of what
        // is left, and leaves it.
        const Ran verify = lgdb({"verify", path()});
        const bool left = verify.out.find("the change over several tables recorded in") != std::string::npos;
        const bool marked_done = verify.out.find(" is done (") != std::string::npos;
        const std::string seen = look();
        // Torn after locked, planned, written and kept; whole after
        // recorded and each rename; done after done; gone after finished.
        EXPECT_EQ(seen, k <= 9 ? kBefore : kAfter);
        EXPECT_EQ(left, k > 1 && k <= 10) << verify.out;
        EXPECT_EQ(marked_done, k == 10) << verify.out;
        // (It finds the arids no arrival holds as well.)
        if (left) {
            EXPECT_EQ(verify.status, 1);
        }
        EXPECT_EQ(lgdb({"verify", path()}).out, verify.out);
        // The next writer leaves it wholly as it was while the intent was
        // torn (killed after locked, planned, written or kept), wholly
        // renumbered from then on.
        EXPECT_EQ(look("r+"), k <= 4 ? kBefore : kAfter);
        EXPECT_EQ(lgtest::dir_entries(dir.path()), files);
        EXPECT_EQ(lgdb({"verify", path()}).out.find("the change over several tables"), std::string::npos);
    }
    // locked, planned, written, kept, recorded, a rename for each of the
    // four tables, done, finished.
    EXPECT_EQ(steps, 11);
    EXPECT_EQ(look(), kAfter);
    EXPECT_NE(lgtest::read_file(path() + ".origin"), origin);
}

// Appends another process makes while the ids are renumbered over and
// over, under local locking: every one acknowledged is there at the end,
// and the references of the records there before stay right.
TEST_F(RenumberIds, AppendsMadeMeanwhileAreAllKept) {
    constexpr long kMostAppends = 5000;
    make();
    const std::string p = path(), acked = dir.file("acked"), stop = dir.file("stop");
    const pid_t appender = lgtest::start_child([&] {
        Dbptr db;
        if (dbopen(const_cast<char *>(p.c_str()), const_cast<char *>("r+"), &db) != 0) return 10;
        FILE *out = std::fopen(acked.c_str(), "w");
        if (!out) return 11;
        // As lgdb add does it: the null orid filled with a new id under
        // the table's lock, the id drawn and the record added as one.
        for (long i = 0; i < kMostAppends && access(stop.c_str(), F_OK) != 0; i++) {
            if (dbaddv(db, const_cast<char *>("origin"), "lat", 50.0, "lon", 20.0, "depth", 1.0, "time",
                       1.8e9 + static_cast<double>(i), nullptr) < 0)
                return 12;
            std::fprintf(out, "%ld\n", i);
            std::fflush(out);
        }
        return std::fclose(out) == 0 ? 0 : 13;
    });
    auto acknowledged = [&] {
        std::multiset<long> out;
        FILE *in = std::fopen(acked.c_str(), "r");
        if (!in) return out;
        for (long i; std::fscanf(in, "%ld", &i) == 1;) out.insert(i);
        std::fclose(in);
        return out;
    };
    while (acknowledged().empty()) usleep(1000);
    const size_t at_first = acknowledged().size();
    for (int round = 0; round < 20; round++) ASSERT_EQ(lgtest::in_child([&] { return renumber(); }), 0) << round;
    const size_t at_last = acknowledged().size();
    lgtest::write_file(stop, "");
    EXPECT_EQ(lgtest::wait_child(appender), 0);
    EXPECT_GT(at_last, at_first) << "no append was made while the ids were renumbered";
    ASSERT_EQ(lgtest::in_child([&] { return renumber(); }), 0);

    Dbptr db;
    ASSERT_EQ(dbopen(const_cast<char *>(p.c_str()), const_cast<char *>("r"), &db), 0);
    Dbptr origin = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    long n = 0;
    dbquery(origin, dbRECORD_COUNT, &n);
    std::multiset<long> appended;
    std::set<long> orids;
    for (origin.record = 0; origin.record < n; origin.record++) {
        double time = 0;
        long orid = 0;
        dbgetv(origin, nullptr, "time", &time, "orid", &orid, nullptr);
        orids.insert(orid);
        if (time >= 1.8e9) appended.insert(static_cast<long>(time - 1.8e9 + 0.5));
    }
    EXPECT_EQ(appended, acknowledged());
    EXPECT_EQ(n, static_cast<long>(acknowledged().size()) + 3);
    // Renumbered at last with nothing added meanwhile: 1 to n, once each.
    EXPECT_EQ(static_cast<long>(orids.size()), n);
    EXPECT_EQ(*orids.begin(), 1);
    EXPECT_EQ(*orids.rbegin(), n);
    // The first three origins keep their assoc rows and event.
    const std::string seen = ids_seen(db);
    EXPECT_NE(seen.find("| assoc 10.300 10.007 10.040 | event 10.300 |"), std::string::npos) << seen;
    dbclose(db);
}

}  // namespace
}  // namespace servicestest
