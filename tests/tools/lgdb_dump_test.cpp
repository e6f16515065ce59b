// lgdb dump on the demo database: a table's relation with its null record
// and keys, a database's schema and tables, and names that are not there.
#include <gtest/gtest.h>

#include "demo_copy.h"

namespace lgtest {
namespace {

TEST(LgdbDump, PrintsWhatTheNameNames) {
    DemoCopy demo;
    struct Case {
        std::string name;
        int status;
        std::vector<std::string> present;  // texts the output holds
        std::vector<std::string> absent;   // and texts it must not
    };
    const Case cases[] = {
        {demo.db() + ".site", 0,
         {"\nRelation site\n", "\tNull Record:\n", "\t    sta             : -     \n",
          "\tPrimary Key:  sta ondate::offdate\n"},
         {"Schema ", "Database "}},
        {demo.db(), 0,
         {"Schema ", "\nAttribute orid\n", "\nRelation origin\n", "Database " + demo.db() + "\n",
          "\tOpen Permissions r\n"},
         {}},
        {demo.db() + ".nosuchtable", 1, {}, {"Relation"}},
        {demo.dir().file("missing"), 1, {}, {"Database"}},
    };
    for (const Case &c : cases) {
        const Outcome run = lgdb({"dump", c.name});
        EXPECT_EQ(run.status, c.status) << c.name << run.err;
        for (const std::string &text : c.present) EXPECT_NE(run.out.find(text), std::string::npos) << c.name << ": " << text;
        for (const std::string &text : c.absent) EXPECT_EQ(run.out.find(text), std::string::npos) << c.name << ": " << text;
        if (c.status != 0) {
            EXPECT_NE(run.err, "") << c.name;
        }
    }
}

}  // namespace
}  // namespace lgtest
