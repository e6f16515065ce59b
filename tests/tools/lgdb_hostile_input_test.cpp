// lgdb given what someone who means harm would give it: schemas whose names
// would lead table files out of the database's directories, paths with
// control characters, targets that are not what they are named as.
// Nothing is written where it should not be, and nothing reaches the
// terminal raw.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demo_copy.h"
#include "lg/db.h"
#include "messages.h"

namespace lgtest {
namespace {

// Every file under dir, relative to it, sorted.
std::vector<std::string> files_under(const std::string &dir) {
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
        if (!e.is_directory()) files.push_back(std::filesystem::relative(e.path(), dir).string());
    std::sort(files.begin(), files.end());
    return files;
}

bool has_raw_control(const std::string &text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7f) return true;
    return false;
}

// A schema with a relation named x/../../OUTSIDE: beside a database
// a/b/db with a directory a/b/db.x, its file would be OUTSIDE at the top.
class HostileNames : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *d : {"in", "in/a", "in/a/b", "in/a/b/db.x", "out", "out/a", "out/a/b", "out/a/b/db.x"})
            ASSERT_EQ(mkdir(dir.file(d).c_str(), 0755), 0) << d;
        const std::string schema =
            "Schema evil ;\n"
            "Attribute sta String ( 6 ) Format ( \"%-6s\" ) Null ( \"-\" ) ;\n"
            "Relation \"x/../../OUTSIDE\" Fields ( sta ) Primary ( sta ) ;\n";
        for (const char *side : {"in", "out"}) {
            write_file(dir.file(std::string(side) + "/a/b/evil"), schema);
            write_file(dir.file(std::string(side) + "/a/b/db"), "#\nschema evil\n");
        }
        // What the source's table would read.
        write_file(dir.file("in/a/OUTSIDE"), "AAA   \n");
    }
    TempDir dir;
    ScopedEnv schema_dir_{"SCHEMA_DIR", std::nullopt};
};

TEST_F(HostileNames, NoDatabaseOpensAndNothingIsWrittenOutside) {
    const std::vector<std::string> before = files_under(dir.path());
    const std::string said =
        "lgdb: db : relation name holds a '/': its table's file is named after it and must stay in the database's "
        "directories at '\"x/../../OUTSIDE\"' while compiling relation 'x/../../OUTSIDE' near line #3 of";
    const std::vector<std::vector<std::string>> runs = {
        {"merge", dir.file("in/a/b/db"), dir.file("out/a/b/db")},
        {"tables", dir.file("in/a/b/db")},
    };
    for (const auto &args : runs) {
        const Outcome run = lgdb(args);
        EXPECT_EQ(run.status, 1) << args[0] << ": " << run.err;
        EXPECT_EQ(run.err.rfind(said, 0), 0u) << args[0] << ": " << run.err;
        EXPECT_EQ(run.out, "") << args[0];
    }

    // A program calling the library gets no database to add to.
    Dbptr db;
    EXPECT_NE(dbopen(const_cast<char *>(dir.file("out/a/b/db").c_str()), const_cast<char *>("r+"), &db), 0);
    take_messages();
    EXPECT_EQ(files_under(dir.path()), before);
}

// Table names and file paths are shown escaped: a directory name may hold
// any byte, and an escape sequence would be obeyed by the terminal.
TEST(LgdbHostilePaths, TablesShowsOddBytesOfPathsEscaped) {
    DemoCopy demo;
    const std::string odd = demo.dir().file("odd\x1b[2Jdir\nx");
    ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
    for (const std::string &f : demo_files())
        std::filesystem::copy_file(demo.dir().file(f), odd + "/" + f);
    const Outcome run = lgdb({"tables", odd + "/demo"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(has_raw_control(run.out)) << run.out;
    EXPECT_NE(run.out.find("odd\\x1b[2Jdir\\nx/demo.site"), std::string::npos) << run.out;
}

// Messages quote what they were given; its control characters are shown
// escaped too.
TEST(LgdbHostilePaths, MessagesShowOddBytesEscaped) {
    TempDir dir;
    const Outcome run = lgdb({"show", dir.file("x\x1b[31my\rz.site")});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(has_raw_control(run.err)) << run.err;
    EXPECT_NE(run.err.find("x\\x1b[31my\\rz"), std::string::npos) << run.err;
}

// --force replaces a descriptor, never what only bears the name of one.
TEST(LgdbHostileCreate, ForceLeavesWhatIsNoDescriptorAlone) {
    DemoCopy demo;
    const std::string origin = demo.db() + ".origin";
    const std::string records = read_file(origin);
    const std::string directory = demo.dir().file("folder");
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    const struct {
        std::string target, said;
    } cases[] = {
        {origin, "lgdb: " + origin + " is the file of table origin of database " + demo.db() +
                     ", not a descriptor: it is left alone\n"},
        {directory, "lgdb: Can't create " + directory +
                        ": it is a directory, not a database descriptor, and is left alone\n"},
        {demo.db() + ".arrival", "lgdb: " + demo.db() + ".arrival is the file of table arrival of database " +
                                     demo.db() + ", not a descriptor: it is left alone\n"},
    };
    for (const auto &c : cases) {
        const Outcome run = lgdb({"create", c.target, "--force"});
        EXPECT_EQ(run.status, 1) << c.target;
        EXPECT_EQ(run.err, c.said);
    }
    EXPECT_EQ(read_file(origin), records);
    // The descriptor itself is replaced.
    const Outcome run = lgdb({"create", demo.db(), "--force", "--schema", "css3.0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(demo.db()), "# Ledgerine Database Descriptor file\nschema css3.0\ndblocks local\n");
}

// A file named as a database or a saved view that is neither is not
// quoted: the message says what it is not.
TEST(LgdbHostileFiles, WhatIsNotADatabaseOrViewIsNotQuoted) {
    DemoCopy demo;
    const std::string passwd = demo.dir().file("passwd");
    write_file(passwd, "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n");
    // A table's records under a name that is no table of the schema (the
    // file of a table is read as its database).
    const std::string origin = demo.db() + ".origins";
    write_file(origin, read_file(demo.db() + ".origin"));
    const std::string first_record = lines_of(read_file(origin))[0];
    const struct {
        std::vector<std::string> args;
        std::string input, hidden, said;
    } cases[] = {
        {{"tables", passwd}, "", "root", "lgdb: " + passwd + " is not a database descriptor"},
        {{"tables", origin}, "", first_record.substr(0, 20), "lgdb: " + origin + " is not a database descriptor"},
        {{"show", "-"}, passwd, "root", "lgdb: input does not appear to be a view: its first line is not '#View NAME'"},
    };
    for (const auto &c : cases) {
        const Outcome run =
            c.input.empty() ? lgdb(c.args)
                            : run_program("/bin/sh", {"-c", std::string("'") + LG_TEST_LGDB + "' show - < '" + c.input + "'"});
        EXPECT_EQ(run.status, 1) << c.args[0];
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(c.hidden), std::string::npos) << run.err;
    }
}

// 33,000 fields of 65,536 bytes: a record of 2 GB, which took lgdb tables
// 10 s and 4 GB and made lgdb add end without a word.  The schema is
// refused with the record's size, before any table is touched.
TEST(LgdbHostileSchema, ARecordOfGigabytesIsRefusedAtOnce) {
    TempDir dir;
    std::string schema = "Schema big ;\nAttribute k Integer ( 8 ) Null ( \"-1\" ) ;\n";
    std::string fields;
    for (int i = 0; i < 33000; i++) {
        schema += "Attribute f" + std::to_string(i) + " String ( 65536 ) Null ( \"-\" ) ;\n";
        fields += " f" + std::to_string(i);
    }
    schema += "Relation t Fields ( k" + fields + " ) Primary ( k ) ;\n";
    write_file(dir.file("big"), schema);
    write_file(dir.file("db"), "#\nschema big\n");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"tables", dir.file("db")}, {"add", dir.file("db") + ".t", "k=1", "f0=x"}}) {
        const Outcome run = lgdb(args);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.err.rfind("lgdb: relation t: its record of 2162721009 bytes is longer than the longest "
                                "allowed, 1048576\n",
                                0),
                  0u)
            << run.err.substr(0, 300);
    }
    EXPECT_EQ(dir_entries(dir.path()), (std::vector<std::string>{"big", "db"}));
}

// Each column of lgdb time shows the time rounded once, to the millisecond
// the number shows: a date read back from the line is the number's time.
TEST(LgdbTime, EveryColumnShowsOneRounding) {
    const Outcome run = lgdb({"time", "1700000000.0015", "-0.0004", "-0.0015"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "1700000000.0015                 1700000000.001  2023-11-14 22:13:20.001  2023-11-14 (318) "
              "22:13:20.001  yearday 2023318\n"
              "-0.0004                                 -0.000  1970-01-01 00:00:00.000  1970-01-01 (001) "
              "00:00:00.000  yearday 1970001\n"
              "-0.0015                                 -0.002  1969-12-31 23:59:59.998  1969-12-31 (365) "
              "23:59:59.998  yearday 1969365\n");
}

}  // namespace
}  // namespace lgtest
