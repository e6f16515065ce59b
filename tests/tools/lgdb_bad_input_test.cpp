// Every subcommand given what a person gets wrong: no arguments, unknown
// options, a missing database, table or field, a path with blanks, an
// argument of 10,000 characters.  Each ends with a message saying what
// was wrong, on lines that start "lgdb: " (a usage after it where that
// helps), status 1 for bad data and 2 for bad usage, never a signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demo_copy.h"

namespace lgtest {
namespace {

// One refused command line; the members are in the order the braces of the case lists fill them.
struct Case {
    std::vector<std::string> args;
    int status;
    std::string said;  // in the first line of standard error
};

// Runs one command that must fail and checks its exit status, an empty standard output, and a
// first error line that starts with "lgdb: " and contains c.said. The remaining lines must each
// have one of the known beginnings, so a message that spills onto an unmarked line fails.
void expect_refused(const Case &c) {
    const Outcome run = lgdb(c.args);
    std::string shown;
    // Long arguments are cut for the failure text only: one of 10,000 characters is shown as its
    // first 60 and "...". The command itself gets the whole argument.
    for (const auto &a : c.args) shown += (a.size() > 60 ? a.substr(0, 60) + "..." : a) + " ";
    EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err.substr(0, 400);
    EXPECT_EQ(run.out, "") << shown;
    const auto lines = lines_of(run.err);
    // ASSERT leaves the function here, since lines[0] below needs at least one line.
    ASSERT_FALSE(lines.empty()) << shown;
    // rfind with position 0 can match only at the very start, so 0 means the prefix is there and
    // npos that it is not.
    EXPECT_EQ(lines[0].rfind("lgdb: ", 0), 0u) << shown << "\n" << lines[0].substr(0, 200);
    EXPECT_NE(lines[0].find(c.said), std::string::npos) << shown << "\n" << lines[0].substr(0, 400);
    for (const std::string &line : lines) {
        // A usage text or a pointer to the help may follow the message, but nothing else.
        const bool ours = line.rfind("lgdb: ", 0) == 0 || line.rfind("usage: ", 0) == 0 ||
                          line.rfind("Run 'lgdb help", 0) == 0;
        EXPECT_TRUE(ours) << shown << "\n" << line.substr(0, 200);
    }
}

TEST(LgdbBadInput, EveryCommandSaysWhatWasWrong) {
    DemoCopy demo;
    // The path lies in the copy's own directory, where no file of that name is made, so the
    // database is sure to be missing.
    const std::string db = demo.db(), nothing = demo.dir().file("nothing");
    const std::string origin = db + ".origin";
    // Where a case below expects only the first 100 or 50 of these characters, the message may
    // shorten the argument; where it expects "no table " and the full text, the argument must be
    // repeated whole.
    const std::string long_text(10000, 'x');
    // Status 2 goes with a command line that is wrong in itself, such as a missing argument or an
    // unknown option, and 1 with a well-formed one that fails on its data. In the division case, a
    // record with orid 3 gives 1 / (3 - 3), and the count must fail instead of passing over that
    // record.
    const std::vector<Case> cases = {
        // Nothing given.
        {{"tables"}, 2, "no arguments"},
        {{"schema"}, 2, "no arguments"},
        {{"show"}, 2, "no arguments"},
        {{"count"}, 2, "no arguments"},
        {{"eval"}, 2, "no arguments"},
        {{"time"}, 2, "no arguments"},
        {{"verify"}, 2, "no arguments"},
        {{"find"}, 2, "no arguments"},
        {{"index"}, 2, "no arguments"},
        // Options no command has.
        {{"tables", db, "--all"}, 2, "unknown option '--all' for tables"},
        {{"schema", db, "--json"}, 2, "unknown option '--json' for schema"},
        {{"show", origin, "--csv"}, 2, "unknown option '--csv' for show"},
        {{"count", origin, "--limit", "3"}, 2, "unknown option '--limit' for count"},
        {{"eval", origin, "orid", "--epoch"}, 2, "unknown option '--epoch' for eval"},
        {{"time", "now", "--utc"}, 2, "unknown option '--utc' for time"},
        {{"host", "--verbose"}, 2, "unknown option '--verbose' for host"},
        {{"verify", db, "--all"}, 2, "unknown option '--all' for verify"},
        {{"find", origin, "orid == 1", "--forward"}, 2, "unknown option '--forward' for find"},
        {{"index", origin, "orid", "--unique"}, 2, "unknown option '--unique' for index"},
        {{"help", "--all"}, 2, "unknown option '--all' for help"},
        {{"--verbose"}, 2, "no command --verbose"},
        // A database that is not there.
        {{"tables", nothing}, 1, "no database " + nothing},
        {{"schema", nothing}, 1, "no database " + nothing},
        {{"show", nothing + ".origin"}, 1, "no database " + nothing},
        {{"count", nothing + ".origin"}, 1, "no database " + nothing},
        {{"eval", nothing + ".origin", "orid"}, 1, "no database " + nothing},
        {{"verify", nothing}, 1, "no database " + nothing},
        {{"find", nothing + ".origin", "orid == 1"}, 1, "no database " + nothing},
        {{"index", nothing + ".origin", "orid"}, 1, "no database " + nothing},
        // A table that is not there, or none named.
        {{"schema", db, "origins"}, 1, "no table origins in database " + db},
        {{"show", db + ".origins"}, 1, "no table origins in database " + db},
        {{"count", db + ".origins"}, 1, "no table origins in database " + db},
        {{"eval", db + ".origins", "orid"}, 1, "no table origins in database " + db},
        {{"verify", db, "origins"}, 1, "no table origins in database " + db + "; did you mean origin?"},
        {{"find", db + ".origins", "orid == 1"}, 1, "no table origins in database " + db},
        {{"index", db + ".origins", "orid"}, 1, "no table origins in database " + db},
        {{"show", db}, 1, "names no table"},
        {{"count", db + "."}, 1, "names no table"},
        // A field that is not there.
        {{"show", origin, "orid", "depht"}, 1, "no field depht in table origin; did you mean depth?"},
        {{"show", origin, "--where", "depht > 10"}, 1, "field 'depht' not found"},
        {{"show", origin, "depht * 2"}, 1, "field 'depht' not found"},
        {{"count", origin, "--where", "depht > 10"}, 1, "field 'depht' not found"},
        // An expression that fails on a record fails the count.
        {{"count", origin, "--where", "1 / (orid - 3) > 0"}, 1, "integer division by zero"},
        {{"eval", origin, "depht"}, 1, "field 'depht' not found"},
        {{"index", origin, "depht"}, 1, "depht"},
        // Expressions that do not compile.
        {{"eval", origin, "orid +"}, 1, "syntax error"},
        {{"show", origin, "--where", "nofunction(orid)"}, 1, "function not recognized"},
        // Not a time.
        {{"time", "yesterday-ish"}, 1, "yesterday-ish"},
        // Ten thousand characters, wherever they stand.
        {{"tables", long_text}, 1, long_text.substr(0, 100)},
        {{"verify", db, long_text}, 1, "no table " + long_text},
        {{"find", origin, long_text}, 1, long_text.substr(0, 100)},
        {{"index", origin, long_text}, 1, long_text.substr(0, 100)},
        {{"schema", db, long_text}, 1, "no table " + long_text},
        {{"show", long_text + ".origin"}, 1, long_text.substr(0, 100)},
        {{"show", db + "." + long_text}, 1, "no table " + long_text},
        {{"show", origin, long_text}, 1, "no field " + long_text},
        {{"show", origin, "--where", long_text + " > 1"}, 1, long_text.substr(0, 100)},
        {{"count", origin, "--where", long_text}, 1, long_text.substr(0, 100)},
        {{"eval", origin, "'" + long_text}, 1, "quoted text longer than"},
        {{"time", long_text}, 1, long_text.substr(0, 50)},
        {{"help", long_text}, 2, "no command " + long_text},
        {{long_text}, 2, "no command " + long_text},
        {{"show", origin, "--format", long_text}, 2, "no format " + long_text},
    };
    // An ASSERT that fails inside expect_refused returns from that call only, so the later cases
    // still run.
    for (const Case &c : cases) expect_refused(c);
}

TEST(LgdbBadInput, PathsWithBlanksWork) {
    // Its files are not used here; it is kept for its ScopedEnv members, which hold the schema and
    // lock variables unset until the test ends.
    DemoCopy env;
    TempDir dir;
    const std::string folder = dir.file("with blanks in it");
    // The folder has to exist before the files are written, because opening an ofstream creates no
    // directories.
    std::filesystem::create_directory(folder);
    // The files keep their names, so the descriptor and its tables still belong together and the
    // database is folder/demo.
    for (const std::string &name : demo_files())
        write_file(folder + "/" + name, read_file(source_path("examples/demo/" + name)));
    const std::string db = folder + "/demo";
    // in_output may stand anywhere in the output, so a case names just a telling part: "12\n" for
    // eval fits the value of the last of the 12 origins.
    const struct {
        std::vector<std::string> args;
        std::string in_output;
    } cases[] = {
        {{"tables", db}, db + ".origin"},
        {{"schema", db, "site"}, "table site of schema css3.0"},
        {{"show", db + ".site", "sta", "staname", "--limit", "1"}, "ST01  Alder Pass"},
        {{"count", db + ".arrival"}, "120\n"},
        {{"eval", db + ".origin", "orid", }, "12\n"},
    };
    // The database path is one argument with blanks in it, and the command must not split it.
    for (const auto &c : cases) {
        const Outcome run = lgdb(c.args);
        EXPECT_EQ(run.status, 0) << c.args[0] << ": " << run.err;
        EXPECT_NE(run.out.find(c.in_output), std::string::npos) << run.out;
    }
    // Errors must keep the path whole as well: the colon is expected directly after "other", so a
    // name cut at its first blank would not match.
    expect_refused({{"show", folder + "/other.origin"}, 1, "no database " + folder + "/other:"});
    // Here the database is found and only the table name is misspelled, so the message must blame
    // the table.
    expect_refused({{"show", db + ".orgin"}, 1, "no table orgin in database " + db});
}

TEST(LgdbBadInput, TableFilesOfAnotherSchemaAskForADescriptor) {
    // No descriptor, so the default schema, which has no table "pick": the
    // file is there, and the message says what is missing.
    DemoCopy env;
    // A second directory, apart from the demo copy, keeps the demo's descriptor and tables away
    // from this database.
    TempDir dir;
    // Only the table file is written. Without a file named pickdb there is no descriptor, and that
    // is the state under test.
    write_file(dir.file("pickdb.pick"), "ST01 1704070209.62000\n");
    const std::string db = dir.file("pickdb");
    // The whole message is compared, as it has to name the database, the schema used in place of a
    // descriptor, the table file and the remedy.
    expect_refused({{"show", db + ".pick"}, 1,
                    "database " + db + " has no descriptor file, and the default schema css3.0 has no table for " +
                        db + ".pick: a descriptor file " + db + " naming the schema opens it"});
    // tables names no single table, so only the part about the descriptor is expected.
    expect_refused({{"tables", db}, 1, "has no descriptor file"});
}

}  // namespace
}  // namespace lgtest
