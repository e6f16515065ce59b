// Writing descriptors and scratch databases: the exact descriptor text,
// its round trip through the reader (one-line and block texts), the whole
// replacement of an existing descriptor, the refusals, and the private
// directory of a scratch database that goes when it is closed.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "storage_fixture.h"

namespace storagetest {
namespace {

using lgtest::take_messages;

// What the descriptor reader makes of the file at path.
struct ReadBack {
    // Stays dbINVALID unless the reader says otherwise. The texts below are filled only when it is
    // 0 or more; a descriptor written by dbcreate reads back with 1.
    int status = dbINVALID;
    std::string schema, dbpath, desc, detail;
};

// Reads into a fresh Database, without opening it, and copies the texts out before that Database
// is freed. A null schema or path becomes an empty string, so tests can compare without checking
// for null.
ReadBack read_back(const std::string &path) {
    ReadBack out;
    Database *database = new_database();
    std::string p = path;
    out.status = dbread_descriptor(database, p.data());
    if (out.status >= 0) {
        out.schema = database->schema_list ? database->schema_list : "";
        out.dbpath = database->dbpath ? database->dbpath : "";
        out.desc = database->desc;
        out.detail = database->detail;
    }
    dbfree_database(database);
    return out;
}

class CreateTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        // The variable is removed, not set to an empty text, so the built-in default schema shows
        // whatever the environment of the test run holds. The path is only a name here; no file
        // exists until a test makes one.
        schema_default_.emplace("SCHEMA_DEFAULT", std::nullopt);
        path = dir.file("made");
    }
    // Passes null through as "not given". The casts are there because dbcreate takes plain char
    // pointers.
    int create(const char *schema, const char *dbpath, const char *desc, const char *detail) {
        return dbcreate(path.data(), const_cast<char *>(schema), const_cast<char *>(dbpath),
                        const_cast<char *>(desc), const_cast<char *>(detail));
    }
    std::string path;
    // Optional because it can only be set once the base SetUp has run; it lasts until the fixture
    // is destroyed.
    std::optional<lgtest::ScopedEnv> schema_default_;
};

TEST_F(CreateTest, OnlyAFileNameGivesTheHeaderAndTheDefaultSchema) {
    ASSERT_EQ(create(nullptr, nullptr, nullptr, nullptr), 0) << take_messages();
    EXPECT_EQ(lgtest::read_file(path), "# Ledgerine Database Descriptor file\nschema css3.0\n");
    // Empty texts count as not given.
    ASSERT_EQ(create("", "", "", ""), 0) << take_messages();
    EXPECT_EQ(lgtest::read_file(path), "# Ledgerine Database Descriptor file\nschema css3.0\n");

    // The environment names the schema when the caller gives none; css3.0 is what is left when
    // neither does.
    lgtest::ScopedEnv chosen("SCHEMA_DEFAULT", "mine1.0");
    ASSERT_EQ(create(nullptr, nullptr, nullptr, nullptr), 0) << take_messages();
    EXPECT_EQ(lgtest::read_file(path), "# Ledgerine Database Descriptor file\nschema mine1.0\n");
}

TEST_F(CreateTest, EveryLineIsWrittenInOrder) {
    // A text of one line follows its keyword directly, while one with a newline goes into a
    // literal block, with a newline added before the closing brace.
    ASSERT_EQ(create("store", "/data/{net}:other", "one line", "two\nlines"), 0) << take_messages();
    EXPECT_EQ(lgtest::read_file(path),
              "# Ledgerine Database Descriptor file\n"
              "schema store\n"
              "dbpath /data/{net}:other\n"
              "Description one line\n"
              "Detail &Literal{\ntwo\nlines\n}\n");
}

TEST_F(CreateTest, TextsReadBackAsTheyWereGiven) {
    // Texts the reader would trim, unquote, cut at a comment or take for a
    // block go into a literal block; each comes back unchanged.
    const char *texts[] = {
        "one line",
        "first\nsecond",
        "ends with a newline\n",
        "\nstarts with one",
        "a\n\n  indented } line\n\tlast",
        "lot # 7 is a comment to the reader",
        "#hash first",
        "  leading blanks",
        "trailing blank ",
        "\"quoted\"",
        "&Tbl{",
        "x#y has no comment",
    };
    for (const char *text : texts) {
        // The same text is given as description and detail, so the end of the first block must be
        // found correctly for the second to read back at all.
        ASSERT_EQ(create("store", "here", text, text), 0) << text << take_messages();
        ReadBack back = read_back(path);
        EXPECT_EQ(back.status, 1) << text << take_messages();
        EXPECT_EQ(back.schema, "store");
        EXPECT_EQ(back.dbpath, "here");
        EXPECT_EQ(back.desc, text);
        EXPECT_EQ(back.detail, text);
    }
}

// The locking mode and id server a descriptor is written with are read
// back from it, whatever the environment says.
TEST_F(CreateTest, LockingAndIdServerAreWrittenAfterThePathAndReadBack) {
    // DBLOCKS is none while the first case writes local, so reading local back proves that the
    // file wins over the environment. With DBIDSERVER removed, a descriptor without that line must
    // read back with no server.
    lgtest::ScopedEnv locks("DBLOCKS", "none");
    lgtest::ScopedEnv server("DBIDSERVER", std::nullopt);
    const struct {
        const char *locks, *idserver;
        const char *lines;  // after "schema store\ndbpath here\n"
        int mode;
        const char *server;
    } cases[] = {
        {"local", nullptr, "dblocks local\n", DB_LOCKS_LOCAL, ""},
        {"none", "", "dblocks none\n", DB_LOCKS_NONE, ""},
        {"nfs", "127.0.0.1:2000", "dblocks nfs\ndbidserver 127.0.0.1:2000\n", DB_LOCKS_NFS, "127.0.0.1:2000"},
        {nullptr, "127.0.0.1:2000", "dbidserver 127.0.0.1:2000\n", DB_LOCKS_NONE, "127.0.0.1:2000"},
        {"", nullptr, "", DB_LOCKS_NONE, ""},
    };
    // A null or empty value writes no line at all, and the two settings are independent: a server
    // may be written without a locking mode. The mode then reads back as none.
    for (const auto &c : cases) {
        ASSERT_EQ(dbcreate_locked(path.data(), const_cast<char *>("store"), const_cast<char *>("here"),
                                  const_cast<char *>(c.locks), const_cast<char *>(c.idserver),
                                  const_cast<char *>("one line"), nullptr),
                  0)
            << take_messages();
        EXPECT_EQ(lgtest::read_file(path), std::string("# Ledgerine Database Descriptor file\nschema store\n"
                                                        "dbpath here\n") +
                                               c.lines + "Description one line\n");
        Database *database = new_database();
        ASSERT_EQ(dbread_descriptor(database, path.data()), 1) << take_messages();
        EXPECT_EQ(database->locks, c.mode) << (c.locks ? c.locks : "(none)");
        EXPECT_EQ(std::string(database->idserver ? database->idserver : ""), c.server);
        dbfree_database(database);
    }
    // A value that would not read back as given changes nothing.
    const std::string before = lgtest::read_file(path);
    // Each value would come back changed: a newline starts another line, an inner blank splits the
    // word, a leading blank is trimmed and # starts a comment. Each is tried first as the locking
    // mode, then as the id server, where the message must name dbidserver.
    for (const char *bad : {"local\nschema other", "lo cal", " local", "#local"}) {
        EXPECT_EQ(dbcreate_locked(path.data(), nullptr, nullptr, const_cast<char *>(bad), nullptr, nullptr, nullptr),
                  dbINVALID)
            << bad;
        EXPECT_NE(take_messages().find("is not one word that reads back as it is"), std::string::npos) << bad;
        EXPECT_EQ(dbcreate_locked(path.data(), nullptr, nullptr, nullptr, const_cast<char *>(bad), nullptr, nullptr),
                  dbINVALID)
            << bad;
        EXPECT_NE(take_messages().find("dbidserver '"), std::string::npos) << bad;
    }
    // The file still holds what the last good case wrote, so the checks run before the old
    // descriptor is touched.
    EXPECT_EQ(lgtest::read_file(path), before);
}

TEST_F(CreateTest, AnAbsentDescriptionReadsBackAsNone) {
    // Null texts write no Description or Detail line, and the reader gives empty strings for them,
    // not a failure.
    ASSERT_EQ(create("store", nullptr, nullptr, nullptr), 0) << take_messages();
    ReadBack back = read_back(path);
    EXPECT_EQ(back.status, 1);
    EXPECT_EQ(back.desc, "");
    EXPECT_EQ(back.detail, "");
}

TEST_F(CreateTest, AnExistingDescriptorIsReplacedWhole) {
    // The old text is one long word, far longer than the new descriptor, so writing over it in
    // place without cutting it would leave a tail of x. The listing shows that no helper file
    // stays beside it.
    lgtest::write_file(path, std::string(1500, 'x') + "\n");
    ASSERT_EQ(create("store", nullptr, nullptr, nullptr), 0) << take_messages();
    EXPECT_EQ(lgtest::read_file(path), "# Ledgerine Database Descriptor file\nschema store\n");
    EXPECT_EQ(lgtest::dir_entries(dir.path()), std::vector<std::string>{"made"});
}

// Only what reads as a descriptor is replaced: a table file or any other
// file given for the database's name by mistake is left as it is, and the
// message says what it is without quoting it.
TEST_F(CreateTest, WhatIsNoDescriptorIsLeftAlone) {
    // The text is a std::string because one case holds a NUL byte: its length of 8 is given
    // outright, since a plain literal would end at the NUL. Up to two lines with text, a schema
    // and a path, pass as the plain form; three do not.
    const struct {
        const char *what;
        std::string text;
        bool replaced;
    } cases[] = {
        {"empty", "", true},
        {"parameter form", "# Ledgerine Database Descriptor file\nschema css3.0\ndbpath a:b\n", true},
        {"plain form", "css3.0\n", true},
        {"plain form with a path", "\n  css3.0 \n\n../ref/{master} : arch\n", true},
        {"a table file", site_record("ST01", 1.0) + site_record("ST02", 2.0), false},
        {"a table file of one record", site_record("ST01", 1.0), false},
        {"three lines", "root:x:0:0\nbin:x:1:1\nsecret:x:2:2\n", false},
        {"a control character", "css3.0\x1b[2J\n", false},
        {"a NUL byte", std::string("css3.0\0\n", 8), false},
        {"long plain text", std::string(3000, 'x'), false},
    };
    for (const auto &c : cases) {
        lgtest::write_file(path, c.text);
        // Drops earlier messages so that the text compared below comes from this one call.
        take_messages();
        const int status = create("store", nullptr, nullptr, nullptr);
        const std::string said = take_messages();
        if (c.replaced) {
            EXPECT_EQ(status, 0) << c.what << ": " << said;
            EXPECT_EQ(lgtest::read_file(path), "# Ledgerine Database Descriptor file\nschema store\n") << c.what;
            continue;
        }
        // A refusal must leave the bytes as they were, name only the size of the file and not its
        // content, and leave nothing else in the directory.
        EXPECT_EQ(status, dbINVALID) << c.what;
        EXPECT_EQ(lgtest::read_file(path), c.text) << c.what;
        EXPECT_EQ(said, "Can't create " + path + ": it is a file of " + std::to_string(c.text.size()) +
                            " bytes that is not a database descriptor (a table file, perhaps), and is left alone\n")
            << c.what;
        EXPECT_EQ(lgtest::dir_entries(dir.path()), std::vector<std::string>{"made"}) << c.what;
    }
    // The same name now stands for a directory, which gets its own message and must still be a
    // directory afterwards.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    EXPECT_EQ(create("store", nullptr, nullptr, nullptr), dbINVALID);
    EXPECT_EQ(take_messages(), "Can't create " + path + ": it is a directory, not a database descriptor, and is left alone\n");
    struct stat st;
    EXPECT_TRUE(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

TEST_F(CreateTest, TheFileHasMode0666LessTheUmask) {
    // Masks 022, 0 and 077 give modes 0644, 0666 and 0600. From the second round on the file
    // already exists, so this also shows that a replaced descriptor takes its mode from the
    // current umask and not from the old file.
    for (mode_t mask : {mode_t{022}, mode_t{0}, mode_t{077}}) {
        const mode_t old = umask(mask);
        const int status = create("store", nullptr, nullptr, nullptr);
        // Restored before anything is asserted, because a failed ASSERT leaves the test at once
        // and would carry the changed mask into later tests.
        umask(old);
        ASSERT_EQ(status, 0) << take_messages();
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
    }
}

TEST_F(CreateTest, TextsTheReaderCouldNotGetBackAreRefused) {
    lgtest::write_file(path, "old\n");
    // A line holding only } is what closes a literal block, so the rest of the text would be lost.
    // A brace within a longer line is fine, as the round trip test shows.
    EXPECT_EQ(create("store", nullptr, "a\n}\nb", nullptr), dbINVALID);
    EXPECT_EQ(take_messages(), "Description of descriptor file " + path + " holds a line '}' that would end it early\n");
    // The size is worked out before writing: 37 bytes of header line, 13 of "schema store" with
    // its newline, and 7 + 2100 + 1 for the detail line make 2158, more than the 2047 the reader
    // takes in.
    EXPECT_EQ(create("store", nullptr, nullptr, std::string(2100, 'd').c_str()), dbINVALID);
    EXPECT_EQ(take_messages(), "Descriptor file " + path + " would be 2158 bytes long, but only 2047 are read\n");
    EXPECT_EQ(lgtest::read_file(path), "old\n");
    EXPECT_EQ(lgtest::dir_entries(dir.path()), std::vector<std::string>{"made"});
}

TEST_F(CreateTest, ADescriptorThatCannotBeMadeIsReported) {
    // A path below a regular file can't be made, whoever runs the test.
    lgtest::write_file(dir.file("plain"), "x");
    std::string below = dir.file("plain/db");
    EXPECT_EQ(dbcreate(below.data(), nullptr, nullptr, nullptr, nullptr), dbINVALID);
    // The message carries the system's reason on a second, indented line.
    EXPECT_EQ(take_messages(), "Can't create " + below + "\n\tNot a directory\n");
}

TEST_F(CreateTest, AWriteThatFailsHalfWayLeavesTheOldDescriptor) {
    lgtest::write_file(path, "# old descriptor\n");
    // Runs in a child because the file size limit and the signal setting hold for a whole process,
    // and a lowered hard limit can't be raised again without privilege. The exit codes 10, 11 and
    // 12 tell which step failed.
    const int code = in_child([&] {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // write fail with "File too large" instead.
        signal(SIGXFSZ, SIG_IGN);
        // The descriptor is 50 bytes, 37 of header and 13 of schema line, so a limit of 20 cuts it
        // in the middle: 20 bytes go out and the next write fails.
        struct rlimit limit{20, 20};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        elog_clear_register(0);
        if (create("store", nullptr, nullptr, nullptr) != dbINVALID) return 11;
        const std::string want =
            "failed to write 50 bytes to descriptor file " + path + " (wrote only 20): File too large\n";
        const std::string got = take_messages();
        if (got != want) std::fprintf(stderr, "got: %s\n", got.c_str());
        // The messages are gathered in the child's memory, so they are compared here and only the
        // verdict goes back as the exit code.
        return got == want ? 0 : 12;
    });
    EXPECT_EQ(code, 0);
    // The files outlive the child, so the parent can check that the old text is whole and that the
    // partly written one is gone.
    EXPECT_EQ(lgtest::read_file(path), "# old descriptor\n");
    EXPECT_EQ(lgtest::dir_entries(dir.path()), std::vector<std::string>{"made"});
}

class ScratchDatabaseTest : public StorageTest {
  protected:
    // Lets dbtmp find the schema store in the test's directory and makes it work below an empty
    // tmp of its own. Whatever is listed in tmp later was therefore put there by the scratch
    // databases of this test.
    void SetUp() override {
        StorageTest::SetUp();
        lgtest::write_file(dir.file("store"), kSchema);
        schema_dir_.emplace("SCHEMA_DIR", dir.path());
        tmp = dir.file("tmp");
        mkdir(tmp.c_str(), 0755);
        tmpdir_.emplace("TMPDIR", tmp);
    }
    std::string tmp;
    std::optional<lgtest::ScopedEnv> schema_dir_, tmpdir_;
};

TEST_F(ScratchDatabaseTest, LivesInAPrivateDirectoryRemovedOnClose) {
    Dbptr db = dbtmp(const_cast<char *>("store"));
    ASSERT_GE(db.database, 0) << take_messages();
    const std::vector<std::string> made = lgtest::dir_entries(tmp);
    ASSERT_EQ(made.size(), 1u);
    // rfind with position 0 only matches at the start, so this asks whether the name begins with
    // lgdb.
    EXPECT_EQ(made[0].rfind("lgdb", 0), 0u) << made[0];
    const std::string home = tmp + "/" + made[0];
    struct stat st;
    ASSERT_EQ(stat(home.c_str(), &st), 0);
    // Only the owner may enter the directory, whatever the umask.
    EXPECT_EQ(st.st_mode & 0777, 0700);
    // The descriptor is gone at once; tables are made beside where it was.
    EXPECT_TRUE(lgtest::dir_entries(home).empty());
    char *name = nullptr;
    ASSERT_EQ(dbquery(db, dbDATABASE_NAME, &name), 0);
    // The database keeps the path of its removed descriptor as its name, and table files are named
    // from it: the name followed by ".site".
    EXPECT_EQ(std::string(name).rfind(home + "/#dbt", 0), 0u) << name;

    Dbptr site = dblookup(db, nullptr, const_cast<char *>("site"), nullptr, nullptr);
    // The directory was empty before this, so it is adding the first record that creates the
    // table's file.
    ASSERT_EQ(dbaddv(site, nullptr, "sta", "AAK", "time", 1.0, nullptr), 0) << take_messages();
    const std::vector<std::string> files = lgtest::dir_entries(home);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(home + "/" + files[0], std::string(name) + ".site");

    // Closing has to remove the table file as well, since a directory that still holds files can't
    // be removed.
    EXPECT_EQ(dbclose(db), 0) << take_messages();
    EXPECT_TRUE(lgtest::dir_entries(tmp).empty());
}

TEST_F(ScratchDatabaseTest, EachIsItsOwn) {
    Dbptr a = dbtmp(const_cast<char *>("store"));
    Dbptr b = dbtmp(const_cast<char *>("store"));
    ASSERT_GE(a.database, 0) << take_messages();
    ASSERT_GE(b.database, 0) << take_messages();
    EXPECT_NE(a.database, b.database);
    // Two databases of the same schema get separate directories, and closing one must leave the
    // other's in place.
    EXPECT_EQ(lgtest::dir_entries(tmp).size(), 2u);
    dbclose(a);
    EXPECT_EQ(lgtest::dir_entries(tmp).size(), 1u);
    dbclose(b);
    EXPECT_TRUE(lgtest::dir_entries(tmp).empty());
}

// A TMPDIR that does not exist is neither created nor passed over for some other place; dbtmp
// fails and names the directory it tried.
TEST_F(ScratchDatabaseTest, FailsWhereNoDirectoryCanBeMade) {
    tmpdir_.reset();
    lgtest::ScopedEnv missing("TMPDIR", dir.file("nowhere"));
    Dbptr db = dbtmp(const_cast<char *>("store"));
    EXPECT_EQ(db.database, dbINVALID);
    EXPECT_EQ(take_messages(),
              "Can't make a temporary directory in " + dir.file("nowhere") + "\n\tNo such file or directory\n");
}

TEST_F(ScratchDatabaseTest, AnUnknownSchemaLeavesNothingBehind) {
    Dbptr db = dbtmp(const_cast<char *>("no-such-schema"));
    EXPECT_EQ(db.database, dbINVALID);
    EXPECT_FALSE(take_messages().empty());
    // A failure over the schema must also leave no private directory in tmp, because the caller
    // gets no valid pointer to close.
    EXPECT_TRUE(lgtest::dir_entries(tmp).empty());
}

}  // namespace
}  // namespace storagetest
