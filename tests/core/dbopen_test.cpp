// Opening and closing real databases: descriptors and defaults, the shared
// handle for one path under several names, ids going round the registry,
// the refusal of the 1001st database, and the failures that leave the
// registry as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core_fixture.h"

namespace {

using lgtest::ScopedEnv;
using lgtest::take_messages;
using std::nullopt;

// Declares exactly two relations, which is the count the plain descriptor test expects from
// rels_tbl. A relation added here changes that number. The fixture writes this text to the file
// "tiny", the name that both SCHEMA_DEFAULT and the descriptors give.
const char kTinySchema[] =
    "Schema tiny Description ( \"two stations tables\" ) ;\n"
    "Attribute sta String (6) Format ( \"%-6s\" ) Null ( \"-\" ) ;\n"
    "Attribute time Time (17) Format ( \"%17.5f\" ) Null ( \"-9999999999.99900\" ) ;\n"
    "Relation site Fields ( sta time ) Primary ( sta ) ;\n"
    "Relation other Fields ( sta ) ;\n";

// Counts the slots in use by walking the whole registry. It takes no lock, so call it only while
// no other thread opens or closes a database; the thread tests join first.
int open_count() {
    int n = 0;
    for (Database *d : Database_List) n += d != nullptr;
    return n;
}

// Gives each test a fresh directory with its own schema and a fixed environment, then checks that
// the test closed what it opened. The registry belongs to the process, so the check is against the
// count found at the start and not against zero.
class Open : public ::testing::Test {
  protected:
    void SetUp() override {
        elog_clear_register(0);
        lgtest::write_file(dir.file("tiny"), kTinySchema);
        before = open_count();
    }
    void TearDown() override { EXPECT_EQ(open_count(), before) << "a test left a database open"; }

    std::string path(const char *name) const { return dir.file(name); }
    // A failed open is recorded together with the registered messages, but the test goes on: the
    // helper returns a value, and the fatal ASSERT macros work only in functions returning void.
    // The casts are there because dbopen takes plain char pointers.
    Dbptr open(const std::string &name, const char *mode = "r") {
        Dbptr db;
        int status = dbopen(const_cast<char *>(name.c_str()), const_cast<char *>(mode), &db);
        EXPECT_EQ(status, 0) << take_messages();
        return db;
    }

    lgtest::TempDir dir;
    ScopedEnv schema_default{"SCHEMA_DEFAULT", std::string("tiny")};
    ScopedEnv locks{"DBLOCKS", nullopt};
    ScopedEnv idserver{"DBIDSERVER", nullopt};
    int before = 0;
};

TEST_F(Open, WithAPlainDescriptor) {
    // The first line names the schema, the second the table path. The blanks around the path are
    // there on purpose: dbpath must come out as "../tables".
    lgtest::write_file(path("db"), "tiny\n  ../tables  \n");
    Dbptr db = open(path("db"), "r+");
    EXPECT_GE(db.database, 0);
    EXPECT_LT(db.database, DB_MAX_DATABASES);
    // A pointer fresh from dbopen stands at database level: only the database id is set, and
    // table, field and record are all dbALL.
    EXPECT_EQ(db.table, dbALL);
    EXPECT_EQ(db.field, dbALL);
    EXPECT_EQ(db.record, dbALL);

    Database *database = Database_List[db.database];
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->id, db.database);
    EXPECT_EQ(std::string(database->name), path("db"));
    EXPECT_EQ(std::string(database->path), path("db"));
    EXPECT_EQ(std::string(database->dir), dir.path());
    EXPECT_STREQ(database->openperm, "r+");
    EXPECT_STREQ(database->schema_list, "tiny");
    EXPECT_STREQ(database->dbpath, "../tables");
    EXPECT_EQ(database->locks, 0);
    EXPECT_EQ(database->idserver, nullptr);
    ASSERT_NE(database->schema, nullptr);
    EXPECT_EQ(maxtbl(database->schema->rels_tbl), 2);
    // Room is what the table can hold, maxtbl what it holds. Right after an open there is space
    // for at least four entries and none is in use.
    EXPECT_GE(database->tables_tbl->room, 4);
    EXPECT_EQ(maxtbl(database->tables_tbl), 0);
    EXPECT_EQ(getarr(Databases_root, path("db").c_str()), database);

    Relation *relation = nullptr;
    // Only the relation output is asked for; the others are passed as null. The result must say
    // that the pointer names a database and nothing below it.
    EXPECT_EQ(dbresolve(Dbptr{db.database, dbALL, dbALL, dbALL}, nullptr, &relation, nullptr, nullptr,
                        nullptr, nullptr),
              dbDATABASE_LEVEL);

    EXPECT_EQ(dbclose(db), 0);
    // Closing has to undo both registrations, the slot in Database_List and the key in
    // Databases_root. A key left behind would lead a later open of this path to a closed database.
    EXPECT_EQ(Database_List[db.database], nullptr);
    EXPECT_EQ(getarr(Databases_root, path("db").c_str()), nullptr);
    // The pointer still carries the old id, so a second close is refused, and the message tells a
    // closed database from an id that was never valid.
    EXPECT_EQ(dbclose(db), dbINVALID);
    EXPECT_EQ(take_messages(),
              "Bad database id " + std::to_string(db.database) + " (database was closed) in db pointer\n");
}

TEST_F(Open, WithAParameterFileDescriptor) {
    // The leading "#" is what marks the parameter file form. Here "dblocks local" has to give
    // locks -1, where the plain descriptor with DBLOCKS at nullopt gave 0.
    lgtest::write_file(path("db"),
                       "# Ledgerine Database Descriptor file\nschema tiny\ndbpath /ref/{master}\n"
                       "dblocks local\nDescription the north\n");
    Dbptr db = open(path("db"));
    Database *database = Database_List[db.database];
    EXPECT_STREQ(database->dbpath, "/ref/{master}");
    EXPECT_EQ(database->locks, -1);
    EXPECT_STREQ(database->desc, "the north");
    // This compares addresses: a value the descriptor doesn't give must be the shared db_nullstr
    // itself, not a copy of its text.
    EXPECT_EQ(database->detail, db_nullstr);
    EXPECT_STREQ(database->openperm, "r");
    EXPECT_EQ(LGdbclose(db), 0);
    EXPECT_EQ(Database_List[db.database], nullptr);
}

TEST_F(Open, WithoutADescriptorTakesTheDefaults) {
    ScopedEnv l("DBLOCKS", std::string(""));
    ScopedEnv i("DBIDSERVER", std::string("ids:4"));
    // A directory at the path is not a descriptor either.
    ASSERT_EQ(mkdir(path("adir").c_str(), 0755), 0);
    // Both names lead to the same defaults: the schema from SCHEMA_DEFAULT, the id server from
    // DBIDSERVER and the path from Default_dbpath.
    for (const char *name : {"nothing-here", "adir"}) {
        SCOPED_TRACE(name);
        Dbptr db = open(path(name));
        Database *database = Database_List[db.database];
        EXPECT_STREQ(database->schema_list, "tiny");
        EXPECT_STREQ(database->dbpath, Default_dbpath);
        EXPECT_EQ(database->locks, -1);
        EXPECT_STREQ(database->idserver, "ids:4");
        EXPECT_EQ(database->desc, db_nullstr);
        EXPECT_EQ(dbclose(db), 0);
    }
}

TEST_F(Open, OnePathUnderSeveralNamesIsOneDatabase) {
    lgtest::write_file(path("db"), "tiny\n");
    char cwd[LG_PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The relative names "db" and "./db" reach the fixture's database only from inside its
    // directory.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);

    Dbptr relative = open("db");
    Dbptr absolute = open(path("db"), "r+");  // the mode of a later open does not matter
    Dbptr dotted;
    EXPECT_EQ(LGdbopen(const_cast<char *>("./db"), const_cast<char *>("r"), &dotted), 0);
    Dbptr bad_mode;
    // A mode that would be refused for a new database passes here, because the name is already
    // open and is found before the mode is looked at.
    EXPECT_EQ(dbopen(const_cast<char *>("db"), const_cast<char *>("bogus"), &bad_mode), 0);
    EXPECT_EQ(absolute.database, relative.database);
    EXPECT_EQ(dotted.database, relative.database);
    EXPECT_EQ(bad_mode.database, relative.database);
    EXPECT_EQ(open_count(), before + 1);
    Database *database = Database_List[relative.database];
    // The first open fixes the name and the mode: both stay "db" and "r" although a later open
    // gave the absolute path and "r+".
    EXPECT_STREQ(database->name, "db");
    EXPECT_STREQ(database->openperm, "r");
    // Each of these two spellings is a key of its own to the one Database, so the close below has
    // to remove both.
    EXPECT_EQ(getarr(Databases_root, "db"), database);
    EXPECT_EQ(getarr(Databases_root, path("db").c_str()), database);

    // One close closes it for every holder.
    EXPECT_EQ(dbclose(absolute), 0);
    EXPECT_EQ(getarr(Databases_root, "db"), nullptr);
    EXPECT_EQ(getarr(Databases_root, path("db").c_str()), nullptr);
    // The handle from the relative open went stale with the close made through the absolute one;
    // no count of holders keeps the database open.
    EXPECT_EQ(dbclose(relative), dbINVALID);
    take_messages();

    // Absolute first, then relative.
    absolute = open(path("db"));
    relative = open("db");
    EXPECT_EQ(relative.database, absolute.database);
    EXPECT_EQ(dbclose(relative), 0);
    // The working directory belongs to the whole process, so it is put back before the fixture's
    // directory goes and later tests run.
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(Open, IdsGoRound) {
    Dbptr a = open(path("a")), b = open(path("b")), c = open(path("c"));
    // Ids are handed out in a ring. If a gets 5, then b gets 6 and c gets 7, provided those slots
    // are free.
    EXPECT_EQ(b.database, (a.database + 1) % DB_MAX_DATABASES);
    EXPECT_EQ(c.database, (b.database + 1) % DB_MAX_DATABASES);
    EXPECT_EQ(dbclose(b), 0);
    Dbptr d = open(path("d"));
    // The slot b left is not taken again at once: in the same example d gets 8, not 6, so an old
    // pointer to b doesn't soon name another database.
    EXPECT_EQ(d.database, (c.database + 1) % DB_MAX_DATABASES);
    for (Dbptr p : {a, c, d}) EXPECT_EQ(dbclose(p), 0);

    // The search wraps past the last slot.
    pthread_mutex_lock(&DB_global_mutex);
    // Database_Id is where the search for a free slot begins, not the id given last: set to the
    // last slot, it makes the next open take that very slot and the one after it slot 0. It is
    // shared state, hence the mutex.
    Database_Id = DB_MAX_DATABASES - 1;
    pthread_mutex_unlock(&DB_global_mutex);
    Dbptr last = open(path("last")), first = open(path("first"));
    EXPECT_EQ(last.database, DB_MAX_DATABASES - 1);
    EXPECT_EQ(first.database, 0);
    EXPECT_EQ(dbclose(last), 0);
    EXPECT_EQ(dbclose(first), 0);
}

TEST_F(Open, TheThousandAndFirstDatabaseIsRefused) {
    std::vector<Dbptr> open_ones;
    std::string first_name;
    // Starts from the number already open, so the loop fills just the slots that are left even if
    // something outside this test holds a database.
    for (int i = open_count(); i < DB_MAX_DATABASES; i++) {
        std::string name = path(("db" + std::to_string(i)).c_str());
        if (first_name.empty()) first_name = name;
        Dbptr db;
        ASSERT_EQ(dbopen(name.data(), const_cast<char *>("r"), &db), 0) << take_messages();
        open_ones.push_back(db);
    }
    ASSERT_EQ(open_count(), DB_MAX_DATABASES);
    // Taken after the registry is full, so the comparison below shows that the refused open left
    // no compiled schema behind.
    int schemas = static_cast<int>(maxtbl(Schemas_tbl));

    std::string extra = path("one-too-many");
    // Filled with values that look valid, so the checks below prove that the failing dbopen resets
    // the pointer.
    Dbptr db{7, 7, 7, 7};
    EXPECT_EQ(dbopen(extra.data(), const_cast<char *>("r"), &db), dbINVALID);
    EXPECT_EQ(take_messages(), "Too many ( > 1000 ) databases open\n");
    EXPECT_EQ(db.database, dbINVALID);
    EXPECT_EQ(db.table, dbALL);
    EXPECT_EQ(getarr(Databases_root, extra.c_str()), nullptr);
    EXPECT_EQ(maxtbl(Schemas_tbl), schemas);

    // A name already open is still shared when the registry is full.
    Dbptr again;
    // Sharing needs no new slot, so the lookup by name has to come before the test for a full
    // registry.
    EXPECT_EQ(dbopen(first_name.data(), const_cast<char *>("r"), &again), 0);
    EXPECT_EQ(again.database, open_ones.front().database);

    for (Dbptr p : open_ones) EXPECT_EQ(dbclose(p), 0);
}

TEST_F(Open, FailuresLeaveTheRegistryUnchanged) {
    lgtest::write_file(path("empty"), "");
    lgtest::write_file(path("newlines"), "\n\n");
    // The "#" makes it a parameter file, and the literal block opened on the second line has no
    // closing brace, so reading it fails.
    lgtest::write_file(path("badpf"), "#\nDescription &Literal{\nnever closed\n");
    lgtest::write_file(path("nosuch"), "nosuchschema\n");
    lgtest::write_file(path("good"), "tiny\n");
    struct Case {
        std::string name;
        const char *mode;
        std::string message;  // the last registered message begins with this
    } cases[] = {
        {path("good"), "w", "Invalid open flag : 'w'\n"},
        {path("good"), "", "Invalid open flag : ''\n"},
        {path("good"), "r+x", "Invalid open flag : 'r+x'\n"},
        {path("empty"), "r", "Couldn't read descriptor file '" + path("empty") + "'\n"},
        {path("newlines"), "r", "Couldn't read descriptor file '" + path("newlines") + "'\n"},
        {path("badpf"), "r+", "Couldn't read descriptor file '" + path("badpf") + "'\n"},
        {path("nosuch"), "r", "schema nosuchschema not found"},
        {"", "r", "'' does not exist: "},
    };
    int schemas = static_cast<int>(maxtbl(Schemas_tbl));
    // A failed open must not use up an id: Database_Id has to be the same after each case as
    // before it.
    int id = Database_Id;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + " " + c.mode);
        Dbptr db{1, 2, 3, 4};
        std::string name = c.name;
        EXPECT_EQ(dbopen(name.data(), const_cast<char *>(c.mode), &db), dbINVALID);
        EXPECT_EQ(db.database, dbINVALID);
        EXPECT_EQ(db.table, dbALL);
        EXPECT_EQ(db.field, dbALL);
        EXPECT_EQ(db.record, dbALL);
        char *last = elog_string(1);
        // Only the beginning is compared, as some messages go on with text that the table of cases
        // doesn't spell out.
        EXPECT_EQ(std::string(last).substr(0, c.message.size()), c.message);
        // elog_string hands over an allocated string that the caller frees. The register is then
        // cleared so that the next case sees only its own messages.
        free(last);
        elog_clear_register(0);
        EXPECT_EQ(open_count(), before);
        EXPECT_EQ(getarr(Databases_root, c.name.c_str()), nullptr);
        EXPECT_EQ(maxtbl(Schemas_tbl), schemas);
        EXPECT_EQ(Database_Id, id);
    }
    Dbptr db;
    // A null mode is refused like a wrong one and shown as "(null)". The temporary string behind
    // data() lives until the end of the full expression, so it outlasts the call.
    EXPECT_EQ(dbopen(path("good").data(), nullptr, &db), dbINVALID);
    EXPECT_EQ(take_messages(), "Invalid open flag : '(null)'\n");
}

// A file named as a database that is no descriptor (a password file, a
// table file) is not quoted when it names no schema: what it is not is
// said, not its first line.  A file that reads as a descriptor still has
// its schema name quoted.
TEST_F(Open, WhatIsNoDescriptorIsNotQuoted) {
    const std::string not_one = " is not a database descriptor: it is neither a parameter file (starting with '#') "
                                "nor a schema name (one word, without ':') with at most a table path on the next line\n";
    // The first line decides. "ST01   1.00000 secret" has several words and the password lines
    // have colons, so neither is a schema name and neither is quoted; "secret" alone is one word,
    // so it is taken for a schema and named in the message.
    const struct {
        const char *file;
        std::string text, said;
    } cases[] = {
        {"passwd", "root:x:0:0:root:/root:/bin/bash\nbin:x:1:1:bin:/bin:/sbin/nologin\n", path("passwd") + not_one},
        {"passwd1", "root:x:0:0:root:/root:/bin/bash\n", path("passwd1") + not_one},
        {"table", "ST01   1.00000 secret\nST02   2.00000 secret\n", path("table") + not_one},
        {"escape", "tiny\x1b]0;secret\x07\n", path("escape") + not_one},
        {"plain", "secret\n", "schema secret not found\n"},
        {"plain with a path", "secret\n/ref\n", "schema secret not found\n"},
        {"parameter form", "#\nschema secret\n", "schema secret not found\n"},
        {"parameter form joining schemas", "#\nschema a:b\n",
         "Concatenation of schemas with : is no longer allowed; 'a:b' is not valid\n"},
    };
    for (const auto &c : cases) {
        lgtest::write_file(path(c.file), c.text);
        Dbptr db;
        EXPECT_EQ(dbopen(const_cast<char *>(path(c.file).c_str()), const_cast<char *>("r"), &db), dbINVALID) << c.file;
        const std::string said = take_messages();
        EXPECT_EQ(said, c.said) << c.file;
        // States the rule apart from the exact wording, so it still guards the file's content if
        // the message above is reworded. Cases expected to quote the schema name "secret" are left
        // out.
        if (c.said.find("secret") == std::string::npos) {
            EXPECT_EQ(said.find("secret"), std::string::npos) << c.file;
        }
        EXPECT_EQ(said.find("root"), std::string::npos) << c.file;
    }
}

TEST_F(Open, SchemaCompiledPerDatabaseAndForgottenOnClose) {
    Dbptr a = open(path("a")), b = open(path("b"));
    Schema *sa = Database_List[a.database]->schema, *sb = Database_List[b.database]->schema;
    // Both databases name the same schema, yet each must own a compiled copy; if they shared one,
    // closing a would take the schema away from b.
    EXPECT_NE(sa, sb);
    // Looks for the schema by address alone and never reads through it, so it can be asked about a
    // schema whose database is closed.
    auto listed = [](Schema *s) {
        for (long i = 0; i < maxtbl(Schemas_tbl); i++)
            if (gettbl(Schemas_tbl, i) == s) return true;
        return false;
    };
    EXPECT_TRUE(listed(sa));
    EXPECT_TRUE(listed(sb));
    EXPECT_EQ(sa->added, 1);
    EXPECT_EQ(dbclose(a), 0);
    EXPECT_FALSE(listed(sa));
    EXPECT_TRUE(listed(sb));
    EXPECT_EQ(dbclose(b), 0);
}

// Stands outside the fixture because that sets SCHEMA_DEFAULT to "tiny", and the built-in default
// shows only without it. More than five relations also rules out the tiny schema, which has two.
TEST(OpenDefaults, NoDescriptorAndNoEnvironmentOpensOnCss30) {
    ScopedEnv s("SCHEMA_DEFAULT", nullopt);
    ScopedEnv d("SCHEMA_DIR", nullopt);
    ScopedEnv l("DBLOCKS", nullopt);
    lgtest::TempDir dir;
    std::string name = dir.file("plain");
    Dbptr db;
    ASSERT_EQ(dbopen(name.data(), const_cast<char *>("r"), &db), 0) << take_messages();
    Database *database = Database_List[db.database];
    EXPECT_STREQ(database->schema_list, "css3.0");
    EXPECT_GT(maxtbl(database->schema->rels_tbl), 5);
    EXPECT_EQ(dbclose(db), 0);
}

TEST_F(Open, ThreadsOpeningOneNewNameShareOneDatabase) {
    constexpr int kThreads = 8;
    std::string name = path("shared");
    std::vector<Dbptr> got(kThreads);
    std::vector<int> status(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++) {
        // Each thread passes its own copy of the name and writes only its own elements of status
        // and got, so the vectors need no lock. The results are checked after the joins.
        threads.emplace_back([&, i] {
            std::string mine = name;
            status[i] = dbopen(mine.data(), const_cast<char *>("r"), &got[i]);
        });
    }
    for (auto &t : threads) t.join();
    for (int i = 0; i < kThreads; i++) {
        EXPECT_EQ(status[i], 0);
        EXPECT_EQ(got[i].database, got[0].database);
    }
    // Eight opens that race on one new path may add one registry entry only, and a single close
    // then removes it.
    EXPECT_EQ(open_count(), before + 1);
    EXPECT_EQ(dbclose(got[0]), 0);
}

// Eight threads make twenty rounds each, 160 opens and closes in all, on paths that don't overlap.
// What they contend for is the registry and its ids.
TEST_F(Open, ThreadsOpeningAndClosingTheirOwnDatabases) {
    constexpr int kThreads = 8, kRounds = 20;
    std::vector<int> failures(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++) {
        threads.emplace_back([&, i] {
            std::string mine = path(("t" + std::to_string(i)).c_str());
            for (int r = 0; r < kRounds; r++) {
                Dbptr db;
                // The name behind the returned id is compared with the thread's own, which catches
                // an id handed to two threads. The chain adds at most one failure per round.
                if (dbopen(mine.data(), const_cast<char *>("r"), &db) != 0) failures[i]++;
                else if (Database_List[db.database] == nullptr ||
                         std::strcmp(Database_List[db.database]->name, mine.c_str()) != 0)
                    failures[i]++;
                else if (dbclose(db) != 0) failures[i]++;
            }
        });
    }
    for (auto &t : threads) t.join();
    for (int i = 0; i < kThreads; i++) EXPECT_EQ(failures[i], 0) << "thread " << i;
    EXPECT_EQ(take_messages(), "");
}

using OpenDeathTest = Open;

// A suite whose name ends in DeathTest is run by googletest before the others, hence the alias.
// The threadsafe style runs the test anew in a child process, so the exit and the changed registry
// stay there and the parent's count of open databases is unaffected.
TEST_F(OpenDeathTest, NfsLockingWithoutIdServerEndsTheProcess) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    ScopedEnv l("DBLOCKS", std::string("nfs"));
    std::string name = path("db");
    // The open must end the child with status 1, and the text is matched against what the child
    // wrote to standard error.
    EXPECT_EXIT(
        {
            Dbptr db;
            dbopen(name.data(), const_cast<char *>("r"), &db);
        },
        ::testing::ExitedWithCode(1), "must specify DBIDSERVER environment variable when DBLOCKS is 'nfs'");
}

}  // namespace
