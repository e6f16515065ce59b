// Merging databases record by record: records already present, added,
// conflicting (with and without a database for conflicts), failing, and
// selections that print nothing; the exact lines on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <vector>

#include "services_fixture.h"
#include "unchecked_add.h"

namespace servicestest {
namespace {

using lgtest::take_messages;

using Selection = std::map<std::string, std::vector<long>>;

void free_set(void *s) { freestbl(static_cast<Stbl *>(s), nullptr); }

class MergeTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        in = open_named("in");
        out = open_named("out");
        add_site(in, "AAA", 1.0, 1.7e9);  // the same as out's record 0 but for its load date
        add_site(in, "BBB", 9.0);         // out's record 1 with another lat
        add_site(in, "CCC", 3.0);         // new
        add_site(out, "AAA", 1.0, 1.6e9);
        add_site(out, "BBB", 2.0);
        ASSERT_GE(dbaddv(in, const_cast<char *>("affiliation"), "net", "XX", "sta", "AAA", nullptr), 0);
    }
    Dbptr open_named(const std::string &name, const char *mode = "r+") {
        lgtest::write_file(dir.file(name), "#\nschema css3.0\ndblocks local\n");
        std::string p = dir.file(name);
        Dbptr db{};
        EXPECT_EQ(dbopen(p.data(), const_cast<char *>(mode), &db), 0) << take_messages();
        opened.push_back(db);
        return db;
    }
    void TearDown() override {
        for (Dbptr db : opened) dbclose(db);
        ServicesTest::TearDown();
    }
    static void add_site(Dbptr db, const char *sta, double lat, double lddate = -9999999999.999) {
        ASSERT_GE(dbaddv(db, const_cast<char *>("site"), "sta", sta, "ondate", 2020001L, "lat", lat, "lon", 5.0,
                         "lddate", lddate, nullptr),
                  0)
            << take_messages();
    }
    static long count_of(Dbptr db, const char *table) {
        Dbptr t = dblookup(db, nullptr, const_cast<char *>(table), nullptr, nullptr);
        long n = -1;
        dbquery(t, dbRECORD_COUNT, &n);
        return n;
    }
    // What dbadd2db writes on standard error, run in a child: the library
    // says a repeated report once a minute per process, and each case
    // here must see its own reports.
    std::string merge(const Selection &selection, int flags, Dbptr to, Dbptr conflicts) {
        const std::string file = dir.file("stderr." + std::to_string(runs++));
        const int status = lgtest::in_child([&] {
            const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 2) < 0) return 1;
            Arr *records = newarr(nullptr);
            for (const auto &[table, numbers] : selection) {
                Stbl *set = newstbl(nullptr);
                for (long n : numbers) addstbl(set, reinterpret_cast<void *>(static_cast<intptr_t>(n)));
                setarr(records, table.c_str(), set);
            }
            dbadd2db(in, records, flags, to, conflicts);
            freearr(records, free_set);
            std::fflush(stderr);
            return 0;
        });
        EXPECT_EQ(status, 0);
        return lgtest::read_file(file);
    }
    static std::string report(const std::string &text) {
        return std::string(program_invocation_short_name) + ": " + text + "\n";
    }

    Dbptr in{}, out{};
    std::vector<Dbptr> opened;
    int runs = 0;
};

const Dbptr kNoConflicts = {dbINVALID, dbINVALID, dbINVALID, dbINVALID};

TEST_F(MergeTest, PresentAddedAndConflictWithoutAConflictDatabase) {
    const std::string err = merge({{"site", {0, 1, 2}}, {"affiliation", {}}, {"nosuch", {0}}}, 3, out, kNoConflicts);
    EXPECT_EQ(err,
              "  site       : selected     3 records of          3\n"
              "       0 ->     0\n" +
                  report("record #1 from site conflicted with record #1") + "       2 ->     2\n");
    EXPECT_EQ(count_of(out, "site"), 3);
    EXPECT_EQ(count_of(out, "affiliation"), 0);
}

TEST_F(MergeTest, ConflictsGoToTheConflictDatabase) {
    Dbptr conflicts = open_named("conflicts");
    const std::string err = merge({{"site", {1, 2}}, {"affiliation", {0}}}, 2, out, conflicts);
    // affiliation first: the tables are taken in name order.
    EXPECT_EQ(err, "       0 ->     0\n" + report("record #1 from site conflicted with record #1") +
                       "       1 -> conflict #    0\n"
                       "       2 ->     2\n");
    EXPECT_EQ(count_of(conflicts, "site"), 1);
    EXPECT_EQ(count_of(out, "site"), 3);

    // The same record again is already in the conflict database; another
    // that conflicts there too is said to.
    ASSERT_EQ(lgtest::add_unchecked(in, "site", "sta", "BBB", "ondate", 2020001L, "lat", 8.0, "lon", 5.0), 3);
    const std::string again = merge({{"site", {1, 3}}}, 2, out, conflicts);
    EXPECT_EQ(again, report("record #1 from site conflicted with record #1") + "       1 -> conflict #    0\n" +
                         report("record #3 from site conflicted with record #1") +
                         report("record #3 from site conflicted with record #0 in conflict database"));
    EXPECT_EQ(count_of(conflicts, "site"), 1);
}

TEST_F(MergeTest, FailuresAreReportedAndTheMergeGoesOn) {
    // A null station: the primary key is null and the add fails.
    ASSERT_EQ(lgtest::add_unchecked(in, "affiliation", "net", "YY"), 1) << take_messages();
    const std::string err = merge({{"affiliation", {0, 1}}}, 1, out, kNoConflicts);
    EXPECT_EQ(err, "  affiliation : selected     2 records of          2\n" + report("add of record #1 failed"));
    EXPECT_EQ(count_of(out, "affiliation"), 1);

    // Without flags only the reports are printed.
    EXPECT_EQ(merge({{"site", {1, 2}}}, 0, out, kNoConflicts),
              report("record #1 from site conflicted with record #1"));
}

TEST_F(MergeTest, IntoADatabaseOpenedReadOnly) {
    // An open database is shared whatever the mode asked, so this one is
    // opened read-only alone.
    Dbptr made = open_named("readonly");
    add_site(made, "ZZZ", 1.0);
    dbclose(made);
    opened.pop_back();
    Dbptr readonly = open_named("readonly", "r");
    const std::string err = merge({{"site", {2}}, {"affiliation", {0}}}, 2, readonly, kNoConflicts);
    EXPECT_EQ(err, report("add of record #0 failed") + report("add of record #2 failed"));
    EXPECT_EQ(count_of(readonly, "site"), 1);
    EXPECT_EQ(count_of(readonly, "affiliation"), 0);
    EXPECT_EQ(access(dir.file("readonly.affiliation").c_str(), F_OK), -1);
}

}  // namespace
}  // namespace servicestest
