// lgdb create and lgdb copy: the descriptor written from the options with
// its locking, the refusal to replace one unasked, records copied between databases with
// computed fields, and the bad lines and names each refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demo_copy.h"
#include "lgdb.h"

namespace lgtest {
namespace {

// Each test runs on its own fixture object, since the framework builds a new one per test, so a
// descriptor or table made under one test's name never counts as existing already in the next. The
// tests create or copy to that one name and then check three things: the exit status, the text on
// both streams, and the bytes or absence of the file.
class LgdbCreateCopy : public ::testing::Test {
  protected:
    DemoCopy demo;
    // Must stay declared after demo: members are initialized in declaration order, and this
    // initializer calls demo.dir().
    std::string fresh = demo.dir().file("fresh");
};

TEST_F(LgdbCreateCopy, CreateWritesTheDescriptorFromItsOptions) {
    // The description holds a line break, so it can't be written as a plain one-line entry; the
    // expected text below has it between &Literal{ and a closing brace. No --locks is given, yet a
    // dblocks line is expected.
    const Outcome run = lgdb({"create", fresh, "--schema", "css3.0", "--dbpath", "{other}", "--description",
                              "picks\nby hand"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(fresh),
              "# Ledgerine Database Descriptor file\nschema css3.0\ndbpath {other}\ndblocks local\n"
              "Description &Literal{\npicks\nby hand\n}\n");
    // Matching text alone would not show that the library can read the descriptor back, so a
    // second command opens it.
    const Outcome tables = lgdb({"tables", fresh});
    EXPECT_EQ(tables.status, 0) << tables.err;
}

TEST_F(LgdbCreateCopy, CreateReplacesADescriptorOnlyWhenForced) {
    ASSERT_EQ(lgdb({"create", fresh}).status, 0);
    EXPECT_EQ(read_file(fresh), "# Ledgerine Database Descriptor file\nschema css3.0\ndblocks local\n");
    // The second create asks for another schema on purpose: had it replaced the file, the schema
    // line would read demo, and the comparison after it would fail.
    const Outcome again = lgdb({"create", fresh, "--schema", "demo"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "lgdb: " + fresh + " exists already; --force replaces it\n");
    EXPECT_EQ(read_file(fresh), "# Ledgerine Database Descriptor file\nschema css3.0\ndblocks local\n");

    const Outcome forced = lgdb({"create", fresh, "--schema", "demo", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_file(fresh), "# Ledgerine Database Descriptor file\nschema demo\ndblocks local\n");
}

// A new database locks its tables unless asked otherwise; nfs locking
// needs an id server; a mode lgdb does not know is refused.  The mode
// read back is the one lgdb tables shows, whatever DBLOCKS says.
TEST_F(LgdbCreateCopy, CreateWritesTheLockingAskedOrLocal) {
    // Set to a mode other than the default, so that the first case, with no options, can show
    // local only if it came from the descriptor and not from the environment.
    ScopedEnv locks("DBLOCKS", "none");
    const struct {
        std::vector<std::string> options;
        int status;
        std::string lines;  // after the schema line; or what is said on failure
        std::string shown;  // lgdb tables' last line
    } cases[] = {
        {{}, 0, "dblocks local\n", "locking: local"},
        {{"--locks", "local"}, 0, "dblocks local\n", "locking: local"},
        {{"--locks", "none"}, 0, "dblocks none\n", "locking: none (programs writing at the same time can collide)"},
        {{"--locks", "nfs", "--idserver", "127.0.0.1:7100"}, 0, "dblocks nfs\ndbidserver 127.0.0.1:7100\n",
         "locking: nfs (lock files), ids from 127.0.0.1:7100"},
        {{"--idserver", "127.0.0.1:7100"}, 0, "dblocks local\ndbidserver 127.0.0.1:7100\n", "locking: local"},
        {{"--locks", "nfs"}, 2, "lgdb: --locks nfs wants --idserver ADDRESS too", ""},
        {{"--locks", "lockf"}, 2, "lgdb: --locks wants local, nfs or none, not 'lockf'", ""},
        {{"--idserver", "host port"}, 1, "dbidserver 'host port' for descriptor file", ""},
    };
    for (const auto &c : cases) {
        // The name has to be free for each case, or create would refuse it as existing already,
        // and the check that a refused case leaves no file would see the one before. Removing a
        // name that isn't there is no error, which covers the first pass and those after a
        // refusal.
        std::filesystem::remove(fresh);
        std::vector<std::string> args{"create", fresh};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome run = lgdb(args);
        EXPECT_EQ(run.status, c.status) << c.lines << run.err;
        // For a failing case the lines member holds part of the expected message instead of
        // descriptor lines. Status 2 goes with options that are wrong in themselves, and 1 with
        // the id server value refused for the descriptor file.
        if (c.status != 0) {
            EXPECT_NE(run.err.find(c.lines), std::string::npos) << run.err;
            EXPECT_FALSE(std::filesystem::exists(fresh)) << c.lines;
            continue;
        }
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(read_file(fresh), "# Ledgerine Database Descriptor file\nschema css3.0\n" + c.lines);
        const Outcome tables = lgdb({"tables", fresh});
        // This has to be an ASSERT: if the command printed nothing, back() on an empty vector in
        // the next check would be undefined.
        ASSERT_EQ(tables.status, 0) << tables.err;
        EXPECT_EQ(lines_of(tables.out).back(), c.shown);
    }
}

// Where the new database would lie on a network file system local locks
// don't hold, so none is chosen unasked: the user picks nfs or none.
TEST(LgdbCreateLocking, ANetworkFileSystemWantsAChoice) {
    // The choice is tested by calling the function itself, with the network flag passed in, so no
    // network mount is needed. An empty id server counts as none given, and mode names are
    // case-sensitive: NFS is refused where nfs is accepted.
    const struct {
        const char *locks, *idserver;
        bool network;
        int status;
        std::string locking_or_said;
    } cases[] = {
        {nullptr, nullptr, false, 0, "local"},
        {"none", nullptr, false, 0, "none"},
        {"nfs", "h:1", false, 0, "nfs"},
        {nullptr, nullptr, true, 1, "/net/data is on a network file system, where a lock that one host takes on a "
                                    "table file does not hold for another, so local locking can't be written: give "
                                    "--locks nfs --idserver ADDRESS"},
        {"local", nullptr, true, 1, "--locks local can't work in /net/data: it is on a network file system"},
        {"none", nullptr, true, 0, "none"},
        {"nfs", "h:1", true, 0, "nfs"},
        {"nfs", nullptr, true, 2, "--locks nfs wants --idserver ADDRESS too"},
        {"nfs", "", true, 2, "--locks nfs wants --idserver ADDRESS too"},
        {"NFS", "h:1", true, 2, "--locks wants local, nfs or none, not 'NFS'"},
    };
    for (const auto &c : cases) {
        const lgdb::CreateLocking l = lgdb::create_locking(c.locks, c.idserver, c.network, "/net/data");
        EXPECT_EQ(l.status, c.status) << c.locking_or_said;
        if (c.status == 0) {
            EXPECT_EQ(l.locks, c.locking_or_said);
        } else {
            // Position 0 means the message must begin with the expected text but may go on after
            // it. There is no "lgdb: " in front here, unlike in the messages read from the
            // program's error output.
            EXPECT_EQ(l.message.find(c.locking_or_said), 0u) << l.message;
        }
    }
}

// A schema that can't be found is refused before anything is written,
// with the schemas that can; one beside the new database is found as the
// library finds it, and so is one in $SCHEMA_DIR.
TEST_F(LgdbCreateCopy, CreateRefusesASchemaThatIsNotThere) {
    const std::string shipped = source_path("schemas");
    const struct {
        std::vector<std::string> options;
        std::string said;  // "" when it is created
    } cases[] = {
        {{"--schema", "css3"}, "lgdb: no schema css3: no file of that name beside " + fresh + ", nor in " + shipped +
                                   ", which holds css3.0 and demo; did you mean css3.0?\n"},
        {{"--schema", "nothing"}, "lgdb: no schema nothing: no file of that name beside " + fresh + ", nor in " +
                                      shipped + ", which holds css3.0 and demo\n"},
        {{"--schema", "demo"}, ""},
        {{"--schema", "mine"}, ""},  // beside it, below
        {{}, ""},
    };
    // Lies in the same directory as the new database, which is what lets the case with --schema
    // mine succeed. It is also the one schema listed in the last message of this test.
    write_file(demo.dir().file("mine"), "Schema mine ;\nAttribute a Integer (4) Format (\"%4ld\") ;\n");
    for (const auto &c : cases) {
        std::filesystem::remove(fresh);
        std::vector<std::string> args{"create", fresh};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome run = lgdb(args);
        EXPECT_EQ(run.status, c.said.empty() ? 0 : 1) << run.err;
        EXPECT_EQ(run.err, c.said);
        // The file must exist exactly when no message was expected, so a refusal that still left a
        // descriptor fails here.
        EXPECT_EQ(std::filesystem::exists(fresh), c.said.empty());
    }
    // The default schema is checked too; --force changes nothing then.
    ScopedEnv chosen("SCHEMA_DEFAULT", "nowhere1.0");
    // Two directories joined by a colon, the second not created here; the expected message names
    // only the first.
    ScopedEnv dirs("SCHEMA_DIR", demo.dir().path() + ":" + demo.dir().file("none"));
    // Relies on the last case of the loop having succeeded, so that there is a descriptor for
    // --force to spare.
    const std::string before = read_file(fresh);
    const Outcome run = lgdb({"create", fresh, "--force"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "lgdb: no schema nowhere1.0: no file of that name beside " + fresh + ", nor in " +
                           demo.dir().path() + ", which holds mine\n");
    EXPECT_EQ(read_file(fresh), before);
}

TEST_F(LgdbCreateCopy, CreateThatFailsLeavesNoFileBehind) {
    // The name is taken before the descriptor is written; a descriptor the
    // library refuses (longer than it reads back) must not leave it taken.
    const Outcome run = lgdb({"create", fresh, "--description", std::string(3000, 'x')});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err, "");
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST_F(LgdbCreateCopy, CreateSaysWhyADescriptorCannotBeMade) {
    const std::string below = demo.db() + "/new";  // below a regular file
    const Outcome run = lgdb({"create", below});
    EXPECT_EQ(run.status, 1);
    // The end of the message is the system's own text for a path that goes through something other
    // than a directory.
    EXPECT_EQ(run.err, "lgdb: Can't create " + below + " Not a directory\n");
    // One name too few and one too many: both are errors of the command line, hence status 2
    // rather than the 1 above.
    for (const std::vector<std::string> &line : {std::vector<std::string>{"create"}, {"create", "a", "b"}}) {
        const Outcome refused = lgdb(line);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err.rfind("lgdb: ", 0), 0u) << refused.err;
        // A relative name, looked for where the tests run: taking the first of two names and
        // ignoring the second would leave this file.
        EXPECT_FALSE(std::filesystem::exists("a"));
    }
}

TEST_F(LgdbCreateCopy, CopyAppendsTheRecordsAndSaysWhere) {
    ASSERT_EQ(lgdb({"create", fresh}).status, 0);
    const Outcome run = lgdb({"copy", demo.db() + ".origin", fresh + ".origin"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "12 records copied to " + fresh + ".origin, the first as record 0\n");
    EXPECT_EQ(read_file(fresh + ".origin"), read_file(demo.db() + ".origin"));

    // Records are numbered from 0, so after the first 12 the second copy starts at record 12.
    const Outcome more = lgdb({"copy", demo.db() + ".origin", fresh + ".origin"});
    EXPECT_EQ(more.out, "12 records copied to " + fresh + ".origin, the first as record 12\n");
    // Nothing has been put in this event table. Copying no records still succeeds, but the message
    // then has no destination or first record to tell.
    const Outcome none = lgdb({"copy", fresh + ".event", fresh + ".origin"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "0 records copied\n");
}

TEST_F(LgdbCreateCopy, CopyComputesTheFieldsGivenAsExpressions) {
    const Outcome run = lgdb({"copy", demo.db() + ".arrival", fresh + ".arrival", "iphase=\"X\"",
                              "amp=amp * 2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "120 records copied to " + fresh + ".arrival, the first as record 0\n");
    EXPECT_EQ(lgdb({"count", fresh + ".arrival", "--where", "iphase == \"X\""}).out, "120\n");
    // The doubled values are computed from the source and compared with the stored amp of the
    // copy, line by line, so this checks the order of the records as well as the arithmetic.
    const Outcome before = lgdb({"eval", demo.db() + ".arrival", "amp * 2"});
    const Outcome after = lgdb({"eval", fresh + ".arrival", "amp"});
    EXPECT_EQ(after.out, before.out);
    // Two failed commands could both print nothing and compare equal; this rules that out.
    EXPECT_FALSE(after.out.empty());
}

TEST_F(LgdbCreateCopy, CopyRefusesBadPairsAndNamesBeforeCopyingAnything) {
    const std::string from = demo.db() + ".arrival", to = fresh + ".arrival";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    } cases[] = {
        {{"copy", from}, 2, "lgdb: "},
        {{"copy", from, to, "iphase"}, 2, "lgdb: 'iphase' is no FIELD=EXPRESSION pair"},
        {{"copy", from, to, "=1"}, 2, "lgdb: '=1' is no FIELD=EXPRESSION pair"},
        {{"copy", from, to, "iphase="}, 2, "lgdb: 'iphase=' is no FIELD=EXPRESSION pair"},
        {{"copy", from, to, "ipahse=1"}, 1, "lgdb: no field ipahse in " + to + "; did you mean iphase?"},
        {{"copy", from, to, "amp=nosuch + 1"}, 1, "nosuch"},
        {{"copy", demo.db() + ".nosuch", to}, 1, "lgdb: no table nosuch"},
        {{"copy", from, fresh + ".nosuch"}, 1, "lgdb: no table nosuch"},
    };
    // Status 2 marks a malformed command line, such as a pair with either side of the = empty, and
    // 1 a well-formed one whose table, field or expression can't be resolved.
    for (const Case &c : cases) {
        const Outcome run = lgdb(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back() << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.args.back();
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.args.back() << "\n" << run.err;
        // No removal is needed between cases, because none may create the destination table. If
        // one did, the cases after it would fail here too.
        EXPECT_FALSE(std::filesystem::exists(to)) << c.args.back();
    }
}

}  // namespace
}  // namespace lgtest
