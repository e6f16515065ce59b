// Checked insertion: repeats, conflicts, null keys, ids filled in, the
// refusals, and forked writers adding the same keys at once.
#include <unistd.h>

#include <fstream>
#include <map>

#include "services_fixture.h"
#include "p_resolve.h"

namespace servicestest {
namespace {

using lgtest::take_messages;

// Adds records through dbaddv and dbaddchk and judges the outcome by the returned number, the
// registered message and the rows left in the table. AddCheckTest seeds a database so that tests
// can name existing rows by number; the refusal, null-key and forking tests set up their own data.
// The null-key test calls nullfield, allnull and null_idfield directly on a scratch record it
// fills by hand. A Dbptr is a plain value, aimed at a row, the scratch record or the null record
// by setting its record member.
long count_of(Dbptr db, const char *table) {
    Dbptr t = dblookup(db, nullptr, const_cast<char *>(table), nullptr, nullptr);
    // Starts at -1 so that a query which stores nothing cannot pass for an empty table.
    long n = -1;
    dbquery(t, dbRECORD_COUNT, &n);
    return n;
}

Dbptr table_of(Dbptr db, const char *table) { return dblookup(db, nullptr, const_cast<char *>(table), nullptr, nullptr); }

// Seeds assoc and site in step: record i has arid 100+i, orid 200+i and sta S0i, so record 7 is
// 107, 207, S07, and its site row starts at 2020008.
class AddCheckTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        db = open_db();
        // Records 0..9; record 7 is the one the cases aim at.
        for (long i = 0; i < 10; i++) {
            char sta[16];
            std::snprintf(sta, sizeof sta, "S%02ld", i);
            // The sums are long because i is; a plain int would not match the long values the
            // other calls pass through the variable arguments. The nullptr ends the list.
            ASSERT_EQ(dbaddv(db, const_cast<char *>("assoc"), "arid", 100 + i, "orid", 200 + i, "sta", sta, "phase",
                             "P", "delta", 1.5, nullptr),
                      i)
                << take_messages();
            ASSERT_EQ(dbaddv(db, const_cast<char *>("site"), "sta", sta, "ondate", 2020001L + i, "lat", 1.0 * i,
                             nullptr),
                      i)
                << take_messages();
        }
    }
    Dbptr db{};
};

// The cases share one database and run in order. The new key comes last because it is the one that
// adds a row, taking the count from 10 to 11.
TEST_F(AddCheckTest, RepeatsConflictsAndNullKeys) {
    struct Case {
        const char *what;
        std::function<long(Dbptr)> add;
        // A record number for a row added or already present, otherwise negative. The conflicts
        // tested here fit -103 - n for record n: -110 for record 7, and -106 for record 3 in the
        // next test. That keeps them apart from -102, the plain refusal.
        long result;
        const char *message;  // "" when nothing is registered
        long assoc_count;
    };
    const Case cases[] = {
        {"record 7 again with another load date",
         [](Dbptr d) {
             // lddate differs from the stored row, yet the result is 7 with no message: the load
             // date does not count as a difference.
             return dbaddv(d, const_cast<char *>("assoc"), "arid", 107L, "orid", 207L, "sta", "S07", "phase", "P",
                           "delta", 1.5, "lddate", 12345.0, nullptr);
         },
         7, "", 10},
        {"record 7's key, its other fields left null",
         [](Dbptr d) { return dbaddv(d, const_cast<char *>("assoc"), "arid", 107L, "orid", 207L, nullptr); }, 7, "",
         10},
        {"record 7's key with another sta",
         [](Dbptr d) {
             return dbaddv(d, const_cast<char *>("assoc"), "arid", 107L, "orid", 207L, "sta", "XX", "phase", "P",
                           nullptr);
         },
         -110,
         "Couldn't add a new record to table {path}.assoc\n\tThe new record matched the primary key of record #7, but "
         "field 'sta' is different.\n",
         10},
        {"a null field in the primary key",
         [](Dbptr d) { return dbaddv(d, const_cast<char *>("assoc"), "arid", 555L, "sta", "S55", nullptr); }, -102,
         "Can't add record with null primary key to assoc\n", 10},
        {"a new key",
         [](Dbptr d) { return dbaddv(d, const_cast<char *>("assoc"), "arid", 555L, "orid", 666L, nullptr); }, 10, "",
         11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.add(db), c.result);
        std::string expected = c.message;
        // The database path is known only at run time, so the table holds a placeholder, and 6 is
        // its length.
        const size_t at = expected.find("{path}");
        if (at != std::string::npos) expected.replace(at, 6, path());
        EXPECT_EQ(take_messages(), expected);
        EXPECT_EQ(count_of(db, "assoc"), c.assoc_count);
    }
}

// Record 3 of site starts at 2020004 and has no offdate, so 2021100 falls inside its interval. lat
// differs too, 9.5 against 3.0, but the message names ondate.
TEST_F(AddCheckTest, OpenEndsOfIntervalsAreValues) {
    // site's key is sta ondate::offdate: a null offdate is an open end.
    EXPECT_EQ(dbaddv(db, const_cast<char *>("site"), "sta", "NEW", "ondate", 2021001L, nullptr), 10) << take_messages();
    // A null ondate is no start.
    EXPECT_EQ(dbaddv(db, const_cast<char *>("site"), "sta", "NEW2", nullptr), -102);
    EXPECT_EQ(take_messages(), "Can't add record with null primary key to site\n");
    // Record 3's station over a span that overlaps record 3's open interval
    // but lies elsewhere: a conflict naming the field that differs.
    EXPECT_EQ(dbaddv(db, const_cast<char *>("site"), "sta", "S03", "ondate", 2021100L, "lat", 9.5, nullptr), -106);
    EXPECT_NE(take_messages().find("matched the primary key of record #3, but field 'ondate' is different."),
              std::string::npos);
}

TEST_F(AddCheckTest, MissingIdIsFilledAndTheScratchIdIsNullAgain) {
    Dbptr origin = table_of(db, "origin");
    // The pointer already selects origin, so the table name is null. orid is left out, which makes
    // dbaddv draw one: 1 here and 2 for the next row.
    const long first = dbaddv(origin, nullptr, "lat", 1.0, "lon", 2.0, "depth", 3.0, "time", 1.7e9, nullptr);
    ASSERT_EQ(first, 0) << take_messages();
    const long second = dbaddv(origin, nullptr, "lat", 1.5, "lon", 2.0, "depth", 3.0, "time", 1.7e9, nullptr);
    ASSERT_EQ(second, 1) << take_messages();
    long orid = 0;
    origin.record = 0;
    ASSERT_EQ(dbgetv(origin, nullptr, "orid", &orid, nullptr), 0);
    EXPECT_EQ(orid, 1);
    origin.record = 1;
    ASSERT_EQ(dbgetv(origin, nullptr, "orid", &orid, nullptr), 0);
    EXPECT_EQ(orid, 2);
    // -1 is how a null orid reads, so the 2 drawn for the second row did not stay behind in the
    // scratch record.
    origin.record = dbSCRATCH;
    ASSERT_EQ(dbgetv(origin, nullptr, "orid", &orid, nullptr), 0);
    EXPECT_EQ(orid, -1);
    // A repeat draws no id: the alternate key orid is left null, the
    // primary key finds record 1.
    EXPECT_EQ(dbaddv(table_of(db, "origin"), nullptr, "lat", 1.5, "lon", 2.0, "depth", 3.0, "time", 1.7e9, nullptr), 1);
    // This call draws an id itself, so it has to come last. Getting 3 right after 1 and 2 shows
    // that the repeat used none.
    EXPECT_EQ(dbnextid(db, const_cast<char *>("orid")), 3);
}

TEST_F(AddCheckTest, RecordGivenAsTextIsCheckedLikeTheScratchRecord) {
    Dbptr assoc = table_of(db, "assoc");
    assoc.record = 7;
    char *text = nullptr;
    // With no destination, dbget loads record 7 into the scratch record, whose buffer is then
    // located through resolve.
    ASSERT_EQ(dbget(assoc, nullptr), 0);
    Dbptr scratch = assoc;
    scratch.record = dbSCRATCH;
    lg_resolve::Resolved reach;
    ASSERT_EQ(lg_resolve::resolve(scratch, reach), dbRECORD_LEVEL);
    // The location points into the scratch buffer, which the blanking below overwrites, so the
    // bytes are copied out first, by length.
    std::string copy(reach.location, static_cast<size_t>(reach.length));
    text = copy.data();
    // Blank the scratch record: the text given is what is checked.
    Dbptr null = assoc;
    null.record = dbNULL;
    ASSERT_EQ(dbget(null, nullptr), 0);
    // Had the blanked scratch record been checked instead of the text, its null key would have
    // given -102, not 7.
    EXPECT_EQ(dbaddchk(table_of(db, "assoc"), text), 7);
    EXPECT_EQ(count_of(db, "assoc"), 10);
}

TEST_F(AddCheckTest, RefusalsWriteNothing) {
    lgtest::write_file(dir.file("small"), R"(Schema small ;
Attribute a Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute b String ( 6 ) Format ( "%-6s" ) Null ( "-" ) ;
Relation pair Fields ( a b ) Primary ( a ) Alternate ( b ) ;
Relation other Fields ( a ) ;
Relation both Fields ( pair other ) Transient ;
)");
    lgtest::write_file(dir.file("sm"), "small\n");
    std::string p = dir.file("sm");
    Dbptr small{};
    ASSERT_EQ(dbopen(p.data(), const_cast<char *>("r+"), &small), 0) << take_messages();
    ASSERT_EQ(dbaddv(small, const_cast<char *>("pair"), "a", 1L, "b", "x", nullptr), 0) << take_messages();
    Dbptr readonly{};
    std::string ro = dir.file("sm");
    struct Case {
        const char *what;
        std::function<long()> add;
        const char *message;
    };
    // Each case returns -102 and leaves pair with its single row. In the first, a is set but b,
    // the whole alternate key, is null.
    const Case cases[] = {
        {"an entirely null alternate key",
         [&] { return dbaddv(small, const_cast<char *>("pair"), "a", 2L, nullptr); },
         "Can't add record with null alternate key to pair\n"},
        {"a pointer to no table", [&] { return dbaddchk(Dbptr{small.database, dbALL, dbALL, dbALL}, nullptr); },
         "dbaddchk requires a db pointer to a table\n"},
        {"a view", [&] { return dbaddchk(table_of(small, "both"), nullptr); },
         "dbaddchk may only be used with primary tables, not views\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.add(), -102);
        EXPECT_NE(take_messages().find(c.message), std::string::npos);
        EXPECT_EQ(count_of(small, "pair"), 1);
    }
    // An open database is shared whatever mode is asked for, so it must be closed before the
    // read-only open can take effect.
    dbclose(small);
    ASSERT_EQ(dbopen(ro.data(), const_cast<char *>("r"), &readonly), 0);
    Dbptr pair = table_of(readonly, "pair");
    // A well-formed row: 8 columns for a, a space, 6 for b and a newline. Its key is new and not
    // null, so the read-only table is the reason for the refusal.
    EXPECT_EQ(dbaddchk(pair, const_cast<char *>("       3 y     \n")), -102);
    EXPECT_EQ(take_messages(), "Table " + dir.file("sm") + ".pair is opened read-only and cannot be updated\n");
    dbclose(readonly);
    // 8 + 1 + 6 + 1 = 16 bytes, exactly the one row added at the start.
    EXPECT_EQ(lgtest::read_file(dir.file("sm.pair")).size(), 16u);
}

TEST_F(ServicesTest, NullKeyTests) {
    Dbptr db = open_db();
    Dbptr site = table_of(db, "site");
    site.record = dbSCRATCH;
    // The table holds pointers to string literals, so it must be freed with a null release
    // function, as the callers do.
    auto keys = [](std::initializer_list<const char *> texts) {
        Tbl *t = newtbl(0);
        for (const char *s : texts) pushtbl(t, const_cast<char *>(s));
        return t;
    };
    struct Case {
        const char *what;
        std::function<void()> fill;  // on a null scratch record of site
        std::initializer_list<const char *> key;
        int nullfield, allnull;
    };
    // nullfield tells whether some key field is null, allnull whether the key as a whole counts as
    // null. A null offdate is exempt, alone or as the end of a range, but a null lat ending a
    // range is not. Key order matters: with sta filled, a range with a null start gives allnull 0
    // when it follows sta and 1 when it precedes it.
    const Case cases[] = {
        {"everything null, range", [] {}, {"sta", "ondate::offdate"}, 1, 1},
        {"sta only", [&] { dbputv(site, nullptr, "sta", "AAK", nullptr); }, {"sta", "ondate::offdate"}, 1, 0},
        {"ondate, no offdate", [&] { dbputv(site, nullptr, "sta", "AAK", "ondate", 2020001L, nullptr); },
         {"sta", "ondate::offdate"}, 0, 0},
        {"range start null", [&] { dbputv(site, nullptr, "sta", "AAK", "offdate", 2020001L, nullptr); },
         {"ondate::offdate", "sta"}, 1, 1},
        {"offdate alone is exempt", [] {}, {"offdate"}, 0, 0},
        {"plain null field", [] {}, {"lat"}, 1, 1},
        {"range end null, not exempt", [&] { dbputv(site, nullptr, "ondate", 2020001L, nullptr); },
         {"ondate::lat"}, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dbptr null = site;
        null.record = dbNULL;
        // Loads the null record into the scratch record; otherwise the values put there by the
        // previous case would still be set.
        ASSERT_EQ(dbget(null, nullptr), 0);
        c.fill();
        Tbl *key = keys(c.key);
        EXPECT_EQ(nullfield(site, key), c.nullfield);
        EXPECT_EQ(allnull(site, key), c.allnull);
        freetbl(key, nullptr);
    }
    // The alternate-key exemptions.
    Dbptr inst = table_of(db, "instrument");
    inst.record = dbSCRATCH;
    Dbptr null = inst;
    null.record = dbNULL;
    ASSERT_EQ(dbget(null, nullptr), 0);
    // insname and dir are null, so nullfield is 1, while the exempt field between them is enough
    // to bring allnull down to 0.
    for (const char *exempt : {"instype", "band", "digital", "ncalib", "ncalper"}) {
        Tbl *key = keys({"insname", exempt, "dir"});
        EXPECT_EQ(allnull(inst, key), 0) << exempt;
        EXPECT_EQ(nullfield(inst, key), 1) << exempt;
        freetbl(key, nullptr);
    }
    // null_idfield gives 1 when the key is the named id and that id is null. Asking for orid, or
    // setting inid to 4, gives 0.
    Tbl *id = keys({"inid"});
    EXPECT_EQ(null_idfield(inst, id, const_cast<char *>("inid")), 1);
    EXPECT_EQ(null_idfield(inst, id, const_cast<char *>("orid")), 0);
    dbputv(inst, nullptr, "inid", 4L, nullptr);
    EXPECT_EQ(null_idfield(inst, id, const_cast<char *>("inid")), 0);
    freetbl(id, nullptr);
}

// Each child adds the same stations, in its own order, and writes which
// record it was told holds each.
int add_stations(const std::string &db_path, const std::string &out, int child, int stations) {
    Dbptr db{};
    std::string p = db_path;
    if (dbopen(p.data(), const_cast<char *>("r+"), &db) != 0) return 2;
    std::ofstream file(out);
    for (int k = 0; k < stations; k++) {
        // 7 shares no factor with 200, so k runs through each station once. The child shifts the
        // start: child 0 goes 0, 7, 14 and child 1 goes 13, 20, 27, which makes the writers meet
        // on different keys.
        const int s = (k * 7 + child * 13) % stations;
        char sta[16];
        std::snprintf(sta, sizeof sta, "R%03d", s);
        // The values depend on the station alone, so a child that comes second finds an identical
        // row and gets its number instead of a conflict.
        const long r = dbaddv(db, const_cast<char *>("site"), "sta", sta, "ondate", 2020001L, "lat", 1.0 * s, nullptr);
        if (r < 0) return 3;
        file << sta << " " << r << "\n";
    }
    file.close();
    dbclose(db);
    return 0;
}

TEST_F(ServicesTest, ForkedWritersStoreEachKeyOnce) {
    write_descriptor();
    constexpr int kChildren = 8, kStations = 200;
    std::vector<pid_t> pids;
    for (int c = 0; c < kChildren; c++)
        pids.push_back(lgtest::start_child(
            [&, c] { return add_stations(path(), dir.file("told." + std::to_string(c)), c, kStations); }));
    for (pid_t pid : pids) EXPECT_EQ(lgtest::wait_child(pid), 0);

    Dbptr db = open_db();
    Dbptr site = table_of(db, "site");
    // The eight children make 1600 adds between them, and 200 rows must remain.
    ASSERT_EQ(count_of(db, "site"), kStations);
    std::map<std::string, long> holder;
    for (site.record = 0; site.record < kStations; site.record++) {
        char sta[16];
        ASSERT_EQ(dbgetv(site, nullptr, "sta", sta, nullptr), 0);
        EXPECT_TRUE(holder.emplace(sta, site.record).second) << sta << " stored twice";
    }
    for (int c = 0; c < kChildren; c++) {
        std::ifstream in(dir.file("told." + std::to_string(c)));
        int lines = 0;
        for (std::string sta; in >> sta;) {
            long r = -1;
            in >> r;
            lines++;
            EXPECT_EQ(holder[sta], r) << "child " << c << " was told the wrong record for " << sta;
        }
        // Without this count, a missing or short file would pass, having little or nothing to
        // compare.
        EXPECT_EQ(lines, kStations);
    }
}

}  // namespace
}  // namespace servicestest
