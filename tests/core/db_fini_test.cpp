// The unload hook: every database still open is closed, and with
// db_noisy_fini set the hook says so on standard error.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core_fixture.h"

namespace {

using lgtest::ScopedEnv;
using std::nullopt;

TEST(UnloadHook, ClosesWhatIsStillOpen) {
    lgtest::TempDir dir;
    // Neither a nor b gets a descriptor file, so both are opened on the schema that SCHEMA_DEFAULT
    // names.
    lgtest::write_file(dir.file("tiny"), "Attribute sta String (6) ;\nRelation site Fields ( sta ) ;\n");
    ScopedEnv s("SCHEMA_DEFAULT", std::string("tiny"));
    ScopedEnv l("DBLOCKS", nullopt);
    Dbptr a, b;
    ASSERT_EQ(dbopen(dir.file("a").data(), const_cast<char *>("r"), &a), 0);
    ASSERT_EQ(dbopen(dir.file("b").data(), const_cast<char *>("r+"), &b), 0);
    lgtest::HandmadeDatabase handmade(dir);
    long handmade_id = handmade.id();

    // Called directly, in the running process, so that the registry can be inspected afterwards.
    // The size checked below is three records of 25 bytes, 75 in all.
    _db_fini();
    EXPECT_EQ(Database_List[a.database], nullptr);
    EXPECT_EQ(Database_List[b.database], nullptr);
    EXPECT_EQ(Database_List[handmade_id], nullptr);
    EXPECT_EQ(getarr(Databases_root, dir.file("a").c_str()), nullptr);
    elog_clear_register(0);
    // The handmade table file was synced and unmapped on the way.
    EXPECT_EQ(lgtest::read_file(dir.file("handmade.site")).size(), 75u);
    // The hook has already emptied the slot of this database, so an explicit close finds nothing
    // to close.
    EXPECT_EQ(handmade.close(), dbINVALID);
    elog_clear_register(0);
}

TEST(UnloadHookDeathTest, NoisyAtProcessExit) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    lgtest::TempDir dir;
    lgtest::write_file(dir.file("tiny"), "Attribute sta String (6) ;\nRelation site Fields ( sta ) ;\n");
    ScopedEnv s("SCHEMA_DEFAULT", std::string("tiny"));
    std::string name = dir.file("db");
    // The open and the flag belong to the child process only. Its exit code 3 would tell a failed
    // open from a silent hook, and the anchored pattern allows nothing else on standard error.
    EXPECT_EXIT(
        {
            Dbptr db;
            if (dbopen(name.data(), const_cast<char *>("r"), &db) != 0) std::exit(3);
            db_noisy_fini = 1;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^_fini executed\n$");
}

}  // namespace
