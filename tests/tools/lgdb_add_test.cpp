// lgdb add from the shell: a record added, one repeated said to be there
// already, and a value that does not fit its field refused unless
// --truncate cuts it, each leaving the table as it says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_copy.h"
#include "lg/db.h"

namespace lgtest {
namespace {

long site_records(const std::string &database) {
    Dbptr db;
    if (dbopen(const_cast<char *>(database.c_str()), const_cast<char *>("r"), &db) != 0) return -1;
    Dbptr t = dblookup(db, nullptr, const_cast<char *>("site"), nullptr, nullptr);
    long n = -1;
    dbquery(t, dbRECORD_COUNT, &n);
    dbclose(db);
    return n;
}

TEST(LgdbAdd, RepeatsAndValuesThatDoNotFitAreSaidSo) {
    DemoCopy demo;
    ScopedEnv locks("DBLOCKS", "local");  // no note of missing locks here
    const std::string site = demo.db() + ".site";
    const std::string sixty(60, 'x');
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
        long records;  // in the table after it
    } cases[] = {
        {{"sta=NEW1", "ondate=2024001", "lat=1", "lon=2"}, 0, "20\n", "", 21},
        {{"sta=NEW1", "ondate=2024001", "lat=1", "lon=2"}, 0, "20\n",
         "lgdb: already present as record 20: nothing was added\n", 21},
        {{"sta=TOOLONGNAME", "ondate=2024001"}, 1, "",
         "lgdb: 'TOOLONGNAME' does not fit field sta, which holds 6 characters: nothing was added; --truncate cuts "
         "it to fit\n",
         21},
        {{"sta=NEW2", "ondate=2024001", "staname=" + sixty}, 1, "",
         "lgdb: '" + sixty + "' does not fit field staname, which holds 50 characters: nothing was added; "
                             "--truncate cuts it to fit\n",
         21},
        {{"sta=NEW3", "ondate=123456789"}, 1, "",
         "lgdb: '123456789' does not fit field ondate, which holds 8 characters: nothing was added; --truncate cuts "
         "it to fit\n",
         21},
        {{"sta=TOOLONGNAME", "ondate=2024001", "--truncate"}, 0, "21\n",
         "lgdb: 'TOOLONGNAME' was cut to fit field sta, which holds 6 characters: TOOLON\n", 22},
        // As wide as the field: it fits.
        {{"sta=SIXCHR", "ondate=2024001", "staname=" + std::string(50, 'y')}, 0, "22\n", "", 23},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args{"add", site};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = lgdb(args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.args[0];
        EXPECT_EQ(run.err, c.err) << c.args[0];
        EXPECT_EQ(site_records(demo.db()), c.records) << c.args[0];
    }
    const Outcome cut = lgdb({"show", site, "sta", "--where", "ondate == 2024001 && sta =~ /TOO.*/", "--no-header"});
    EXPECT_EQ(cut.out, "TOOLON\n");
}

}  // namespace
}  // namespace lgtest
