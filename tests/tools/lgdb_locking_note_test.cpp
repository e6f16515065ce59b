// lgdb add and lgdb merge on a database without locking say once, on
// standard error, that writers running at the same time can collide; on a
// database with locks they say nothing of it.
#include <gtest/gtest.h>

#include <string>

#include "demo_copy.h"

namespace lgtest {
namespace {

std::string note_for(const std::string &database) {
    return "lgdb: note: database " + database +
           " has no locking, so programs writing it at the same time can collide and damage its tables; "
           "'dblocks local' in its descriptor (docs/descriptors-and-schemas.md) or DBLOCKS=local gives it locks\n";
}

size_t count_of(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

TEST(LgdbLockingNote, AddSaysItOnceForADatabaseWithoutLocking) {
    DemoCopy demo;
    // The demo's plain descriptor leaves locking to DBLOCKS, unset here.
    Outcome run = lgdb({"add", demo.db() + ".site", "sta=NEW1", "ondate=2024001"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "20\n");
    EXPECT_EQ(run.err, note_for(demo.db()));
    {
        ScopedEnv locks("DBLOCKS", "local");
        run = lgdb({"add", demo.db() + ".site", "sta=NEW2", "ondate=2024001"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    write_file(demo.db(), "#\nschema css3.0\ndblocks local\n");
    run = lgdb({"add", demo.db() + ".site", "sta=NEW3", "ondate=2024001"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // A refused record is refused with the note first: the database was
    // opened to write all the same.
    write_file(demo.db(), "#\nschema css3.0\ndblocks none\n");
    run = lgdb({"add", demo.db() + ".site", "lat=1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.find(note_for(demo.db())), 0u) << run.err;
    EXPECT_NE(run.err.find("null primary key"), std::string::npos) << run.err;
}

TEST(LgdbLockingNote, MergeSaysItOnceForEachDatabaseItWrites) {
    DemoCopy demo;
    const std::string out = demo.dir().file("out"), conflicts = demo.dir().file("conflicts");
    write_file(out, "#\nschema css3.0\n");
    write_file(conflicts, "#\nschema css3.0\ndblocks local\n");
    // Three tables, one note.
    Outcome run = lgdb({"merge", demo.db(), out, "--tables", "site,origin,event", "--conflicts", conflicts});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, note_for(out));
    write_file(conflicts, "#\nschema css3.0\n");
    run = lgdb({"merge", demo.db(), out, "--tables", "site,origin", "--conflicts", conflicts});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count_of(run.err, note_for(out)), 1u) << run.err;
    EXPECT_EQ(count_of(run.err, note_for(conflicts)), 1u) << run.err;
    write_file(out, "#\nschema css3.0\ndblocks local\n");
    write_file(conflicts, "#\nschema css3.0\ndblocks local\n");
    run = lgdb({"merge", demo.db(), out, "--tables", "site", "--conflicts", conflicts});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace lgtest
