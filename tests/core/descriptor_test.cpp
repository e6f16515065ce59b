// Descriptor files in both forms, the defaults they fall back on, and the
// environment (SCHEMA_DEFAULT, DBLOCKS, DBIDSERVER) read into a database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>

#include "child_process.h"
#include "core_fixture.h"

namespace {

using lgtest::ScopedEnv;
using lgtest::take_messages;
using std::nullopt;

// Runs descriptor texts and environment settings through the database code and looks at the fields
// they set. read_descriptor writes a text to a file, reads it into a new Database and copies the
// outcome into a Read, which outlives that Database. The fixture unsets the variables that act as
// defaults, and single tests set them again for a limited scope. Later tests call the environment
// functions directly, and the last one expects the process to exit when nfs locking has no id
// server.
struct Read {
    int status;
    std::string schema, dbpath, idserver, desc, detail;
    int locks;
};

// Any text goes through the same file, dir/db, which is overwritten each time. Null pointers are
// shown as "(none)", so a field that was not set can be told from one that was.
Read read_descriptor(const lgtest::TempDir &dir, const std::string &text) {
    std::string path = dir.file("db");
    lgtest::write_file(path, text);
    Database *database = new_database();
    Read r;
    r.status = dbread_descriptor(database, path.data());
    r.schema = database->schema_list ? database->schema_list : "(none)";
    r.dbpath = database->dbpath ? database->dbpath : "(none)";
    r.idserver = database->idserver ? database->idserver : "(none)";
    // The address is compared, not the text: db_nullstr is a shared marker for a missing
    // description.
    r.desc = database->desc == db_nullstr ? "(nullstr)" : database->desc;
    r.detail = database->detail == db_nullstr ? "(nullstr)" : database->detail;
    r.locks = database->locks;
    // The strings in r are copies, so they stay valid after the database and its buffers are
    // released here.
    dbfree_database(database);
    return r;
}

// Unsetting the three variables keeps the settings of the calling shell out of the results.
// LGTEST_TABLES is there to be expanded in a dbpath.
class Descriptor : public ::testing::Test {
  protected:
    void SetUp() override { elog_clear_register(0); }
    lgtest::TempDir dir;
    ScopedEnv schema_default{"SCHEMA_DEFAULT", nullopt};
    ScopedEnv locks{"DBLOCKS", nullopt};
    ScopedEnv idserver{"DBIDSERVER", nullopt};
    ScopedEnv home{"LGTEST_TABLES", std::string("/data/tables")};
};

TEST_F(Descriptor, ParameterFileForm) {
    // Texts that start with "#" are read as parameter files and give status 1. A bare "schema"
    // falls back on css3.0, and a bare "dblocks" gives 0 just like "none", while "local" gives -1
    // and "nfs" gives -2. In a dbpath the variable is expanded but {master} is left as written.
    // The nfs case also names a server, since nfs locking without one ends the process.
    struct Case {
        const char *text;
        const char *schema, *dbpath, *idserver, *desc, *detail;
        int locks;
    } cases[] = {
        {"# nothing but a comment\n", "css3.0", "", "(none)", "(nullstr)", "(nullstr)", 0},
        {"#\nschema demo\ndbpath $LGTEST_TABLES/{master}:other\n", "demo", "/data/tables/{master}:other",
         "(none)", "(nullstr)", "(nullstr)", 0},
        {"#\nschema\ndbpath\n", "css3.0", "", "(none)", "(nullstr)", "(nullstr)", 0},
        {"#\ndblocks nfs\ndbidserver host:2345\n", "css3.0", "", "host:2345", "(nullstr)", "(nullstr)", -2},
        {"#\ndblocks none\n", "css3.0", "", "(none)", "(nullstr)", "(nullstr)", 0},
        {"#\ndblocks\n", "css3.0", "", "(none)", "(nullstr)", "(nullstr)", 0},
        {"#\ndblocks local\n", "css3.0", "", "(none)", "(nullstr)", "(nullstr)", -1},
        {"#\ndbidserver\n", "css3.0", "", "(none)", "(nullstr)", "(nullstr)", 0},
        {"# Ledgerine Database Descriptor file\nschema css3.0\ndbpath\n"
         "Description &Literal{\nStations of the north\n}\nDetail one line\n",
         "css3.0", "", "(none)", "Stations of the north", "one line", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Read r = read_descriptor(dir, c.text);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.schema, c.schema);
        EXPECT_EQ(r.dbpath, c.dbpath);
        EXPECT_EQ(r.idserver, c.idserver);
        EXPECT_EQ(r.desc, c.desc);
        EXPECT_EQ(r.detail, c.detail);
        EXPECT_EQ(r.locks, c.locks);
    }
    // A missing or bare key is normal and must not be reported.
    EXPECT_EQ(take_messages(), "");
}

TEST_F(Descriptor, ParameterFormTakesWhatIsMissingFromTheEnvironment) {
    ScopedEnv s("SCHEMA_DEFAULT", std::string("fromenv"));
    ScopedEnv l("DBLOCKS", std::string(""));
    ScopedEnv i("DBIDSERVER", std::string("ids:1"));
    // The text has no keys at all, so all three values have to come from the environment.
    Read r = read_descriptor(dir, "#\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.schema, "fromenv");
    EXPECT_EQ(r.locks, -1);
    EXPECT_EQ(r.idserver, "ids:1");

    // The descriptor's keys win over the environment.
    r = read_descriptor(dir, "#\nschema mine\ndblocks\ndbidserver\n");
    EXPECT_EQ(r.schema, "mine");
    // A key without a value still counts as given: it turns locking off and leaves no server,
    // although both variables are set.
    EXPECT_EQ(r.locks, 0);
    EXPECT_EQ(r.idserver, "(none)");
}

TEST_F(Descriptor, PlainForm) {
    // Empty lines are skipped, so "\n\ndemo" still names the schema. A line of blanks is not
    // skipped: it takes the schema's place and leaves the default, and the next line becomes the
    // dbpath. Blanks, tabs and carriage returns around a value are dropped, a third line is
    // ignored, and the last newline may be missing.
    struct Case {
        const char *text;
        const char *schema, *dbpath;
    } cases[] = {
        {"demo\n", "demo", ""},
        {"  demo \t\n\n\n  /data/{master}:arch  \nignored\n", "demo", "/data/{master}:arch"},
        {"   \n$LGTEST_TABLES\n", "css3.0", "/data/tables"},
        {"\n\ndemo", "demo", ""},
        {"demo\r\n../tables\r\n", "demo", "../tables"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Read r = read_descriptor(dir, c.text);
        // Status 0 marks the plain form, where the parameter form gives 1. Both are successes;
        // failure is dbINVALID.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.schema, c.schema);
        EXPECT_EQ(r.dbpath, c.dbpath);
        EXPECT_EQ(r.locks, 0);
        EXPECT_EQ(r.idserver, "(none)");
        EXPECT_EQ(r.desc, "(nullstr)");
    }
}

TEST_F(Descriptor, PlainFormTakesLocksAndServerFromTheEnvironment) {
    // The plain form has no place for these two settings. They are set together because nfs needs
    // a server.
    ScopedEnv l("DBLOCKS", std::string("nfs"));
    ScopedEnv i("DBIDSERVER", std::string("ids:7"));
    Read r = read_descriptor(dir, "demo\n");
    EXPECT_EQ(r.locks, -2);
    EXPECT_EQ(r.idserver, "ids:7");
}

TEST_F(Descriptor, OnlyTheFirst2047BytesAreRead) {
    // The path line runs past byte 2047 and is cut there.
    std::string text = "demo\n" + std::string(3000, 'x') + "\n";
    Read r = read_descriptor(dir, text);
    EXPECT_EQ(r.status, 0);
    // "demo\n" uses 5 of the 2047 bytes, which leaves 2042 of the 3000 x's for the path.
    EXPECT_EQ(r.dbpath.size(), 2047u - 5u);
}

// A descriptor past the bytes read keeps the limit, but says so once,
// naming the file and the limit: a "dblocks local" after 2,100 bytes of
// comments would otherwise leave locking off without a word.
TEST_F(Descriptor, ALongerDescriptorIsWarnedAboutOnce) {
    // With "#" and the newline the comment is 2102 bytes long, so the keys appended to it start
    // beyond the limit.
    const std::string comments = "#" + std::string(2100, 'c') + "\n";
    const struct {
        std::string text;
        bool warned;
    } cases[] = {
        {comments + "schema demo\ndblocks local\n", true},
        {"demo\n" + std::string(2047 - 5, 'x'), false},  // exactly the bytes read
        {"demo\n" + std::string(2047 - 4, 'x'), true},   // one more
    };
    for (const auto &c : cases) {
        // Only the text written to standard error matters here, so the returned Read is dropped.
        const std::string err = lgtest::stderr_of([&] { read_descriptor(dir, c.text); });
        // The reported length is that of the whole file. For the first case it is 2102 + 12 + 14 =
        // 2128 bytes.
        const std::string expected = "descriptor " + dir.file("db") + " is " + std::to_string(c.text.size()) +
                                     " bytes long; only its first 2047 are read, the rest is ignored";
        if (!c.warned) {
            EXPECT_EQ(err, "") << c.text.size();
            continue;
        }
        EXPECT_NE(err.find(expected), std::string::npos) << err;
        // The first and the last occurrence are at the same position only if the warning appears
        // exactly once.
        EXPECT_EQ(err.find(expected), err.rfind(expected)) << err;
    }
    // The limit holds: the locking mode past it is not read.
    ScopedEnv no_locks{"DBLOCKS", nullopt};
    Read r = read_descriptor(dir, cases[0].text);
    // "dblocks local" would have given -1, so 0 shows that the key was not seen.
    EXPECT_EQ(r.locks, 0);
}

TEST_F(Descriptor, Unreadable) {
    using namespace std::string_literals;
    // One database serves every case, so a failed read must leave it fit for another read and for
    // being freed.
    Database *database = new_database();
    struct Case {
        const char *what;
        // "<empty>" is a marker for a file of zero bytes, since an empty text already means that
        // no file is written. The texts with a NUL need the s suffix; built from a plain literal,
        // the string would end at the NUL.
        std::string text;  // empty: no file at all
    } cases[] = {
        {"missing", ""},
        {"empty", "<empty>"},
        {"only newlines", "\n\n\n"},
        {"bad parameter file", "#\nDescription &Literal{\nnever closed\n"},
        // A NUL byte must not silently cut the descriptor short.
        {"NUL in parameter form", "#\nschema demo\0\ndblocks nfs\n"s},
        {"NUL in plain form", "demo\0\n/data\n"s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a file name of its own, so the missing file cannot be supplied by an
        // earlier case.
        std::string path = dir.file(std::string("descriptor-") + c.what);
        if (c.text == "<empty>") lgtest::write_file(path, "");
        else if (!c.text.empty()) lgtest::write_file(path, c.text);
        EXPECT_EQ(dbread_descriptor(database, path.data()), dbINVALID);
    }
    // Only the result is checked; the texts are discarded so that they do not stay in the
    // register.
    take_messages();
    dbfree_database(database);
}

TEST_F(Descriptor, DirectoryIsNotADescriptor) {
    Database *database = new_database();
    std::string path = dir.path();
    // On POSIX systems a directory can be opened for reading and fails only when it is read, so a
    // successful open is not enough to accept a descriptor.
    EXPECT_EQ(dbread_descriptor(database, path.data()), dbINVALID);
    dbfree_database(database);
    take_messages();
}

TEST(Environment, DefaultSchema) {
    {
        ScopedEnv s("SCHEMA_DEFAULT", nullopt);
        EXPECT_STREQ(default_schema(), "css3.0");
        // The built-in default is returned as the very same pointer, not as a copy.
        EXPECT_EQ(default_schema(), Default_schema);
    }
    {
        ScopedEnv s("SCHEMA_DEFAULT", std::string(""));
        EXPECT_STREQ(default_schema(), "");
    }
    {
        ScopedEnv s("SCHEMA_DEFAULT", std::string("rt1.0"));
        EXPECT_STREQ(default_schema(), "rt1.0");
    }
    {
        ScopedEnv s("SCHEMA_DEFAULT", nullopt);
        db_set_default_schema("other");
        EXPECT_STREQ(default_schema(), "other");
        // The setter changes state of the whole process. Without this reset, later tests that
        // expect css3.0 would fail.
        db_set_default_schema("css3.0");
        EXPECT_STREQ(default_schema(), "css3.0");
    }
}

TEST(Environment, LockingMode) {
    // "NFS" gives -1 like "local", so the match is case-sensitive and an unknown word still turns
    // locking on. Only an unset variable or "none" gives 0.
    struct Case {
        std::optional<std::string> value;
        int locks;
    } cases[] = {{nullopt, 0}, {std::string("none"), 0}, {std::string("nfs"), -2},
                 {std::string(""), -1}, {std::string("local"), -1}, {std::string("NFS"), -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        ScopedEnv l("DBLOCKS", c.value);
        Database *database = new_database();
        // No mode has the value 99, so a result of 0 proves that the function stored it.
        database->locks = 99;
        dbset_locks_from_env(database);
        EXPECT_EQ(database->locks, c.locks);
        dbfree_database(database);
    }
}

TEST(Environment, IdServer) {
    Database *database = new_database();
    {
        ScopedEnv i("DBIDSERVER", std::string("server:9"));
        dbset_idserver_from_env(database);
        EXPECT_STREQ(database->idserver, "server:9");
    }
    {
        ScopedEnv i("DBIDSERVER", nullopt);
        // The mode must not be -2 at this point, because nfs locking with the variable unset would
        // end the process.
        database->locks = -1;
        dbset_idserver_from_env(database);
        EXPECT_STREQ(database->idserver, "server:9");  // unset leaves it
    }
    dbfree_database(database);
}

using EnvironmentDeathTest = ::testing::Test;

// GoogleTest runs suites whose name ends in DeathTest before the others. In the threadsafe style
// the child starts the program again and repeats this test up to the statement under test, so the
// files below are written there too.
TEST_F(EnvironmentDeathTest, NfsLockingWithoutIdServerEndsTheProcess) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The text is matched as a regular expression against the child's standard error.
    const char *message = "must specify DBIDSERVER environment variable when DBLOCKS is 'nfs'";
    lgtest::TempDir dir;
    std::string plain = dir.file("plain");
    lgtest::write_file(plain, "demo\n");
    std::string param = dir.file("param");
    lgtest::write_file(param, "#\ndblocks nfs\n");
    ScopedEnv i("DBIDSERVER", nullopt);
    {
        ScopedEnv l("DBLOCKS", std::string("nfs"));
        // The function is called directly first, with the mode set by hand; the next check takes
        // the same mode from DBLOCKS through a plain descriptor.
        EXPECT_EXIT(
            {
                Database *database = new_database();
                database->locks = -2;
                dbset_idserver_from_env(database);
            },
            ::testing::ExitedWithCode(1), message);
        // The database is created in the child only and ends with it, so nothing has to free it.
        EXPECT_EXIT(dbread_descriptor(new_database(), plain.data()), ::testing::ExitedWithCode(1), message);
    }
    // The descriptor asks for nfs; the server must then come from the environment.
    ScopedEnv l("DBLOCKS", nullopt);
    // DBLOCKS is unset here, so the mode can only come from the file's "dblocks nfs".
    EXPECT_EXIT(dbread_descriptor(new_database(), param.data()), ::testing::ExitedWithCode(1), message);
}

}  // namespace
