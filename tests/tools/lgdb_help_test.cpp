// lgdb's help in its forms (help, --help, help COMMAND, COMMAND --help),
// the version, the man page and docs/lgdb.md printed from the same text,
// and the refusal of a bad command line with the usage and status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_copy.h"
#include "lg/db.h"

namespace lgtest {
namespace {

// Several tests below loop over this list to check a command's help, its line in the overview and
// its sections in the man page and the markdown. A new command has to be added here to be covered
// by them.
const std::vector<std::string> kCommands = {"tables", "schema", "show",  "count", "eval", "verify",
                                            "find",   "index",  "time", "host",  "help", "join", "subset", "sort",
                                            "separate", "sever", "unjoin", "process"};

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(LgdbHelp, EveryCommandHasTheSameHelpInBothForms) {
    for (const std::string &c : kCommands) {
        const Outcome help = lgdb({"help", c});
        const Outcome flag = lgdb({c, "--help"});
        const Outcome short_flag = lgdb({c, "-h"});
        // ASSERT stops here when the help itself fails, since help.out is what the other two forms
        // are measured against.
        ASSERT_EQ(help.status, 0) << c << help.err;
        EXPECT_EQ(help.err, "") << c;
        EXPECT_EQ(flag.status, 0) << c << flag.err;
        EXPECT_EQ(flag.out, help.out) << c;
        EXPECT_EQ(short_flag.out, help.out) << c;
        // rfind with position 0 can match only at the start of the text, so this is a prefix test;
        // the same idiom is used further down.
        EXPECT_EQ(help.out.rfind("usage: lgdb " + c, 0), 0u) << help.out;
        EXPECT_TRUE(has(help.out, "\noptions:\n")) << c;
        EXPECT_TRUE(has(help.out, "  --help ")) << c;
        EXPECT_TRUE(has(help.out, "\nexample")) << c;
        EXPECT_TRUE(has(help.out, "\n  lgdb " + c)) << c << " has no example of itself";
        // Every option of the usage line is described below it.
        const std::string usage = lines_of(help.out)[0];
        // Each option is cut out between its '[' and the next blank or ']', so options with and
        // without a value both work. In "usage: lgdb count DATABASE.TABLE|- [--where EXPR]" the
        // '[' is at 35 and the blank at 43, so 43 - 35 - 1 = 7 characters from 36 on give
        // "--where".
        for (size_t at = usage.find("[--"); at != std::string::npos; at = usage.find("[--", at + 1)) {
            const std::string option = usage.substr(at + 1, usage.find_first_of(" ]", at) - at - 1);
            // The newline and indent in front and the blank behind require an entry of its own: a
            // mention inside a sentence or a longer option with the same beginning does not count.
            EXPECT_TRUE(has(help.out, "\n  " + option + " ")) << c << ": " << option << " is not described";
        }
    }
}

TEST(LgdbHelp, HelpWinsOverTheRestOfTheLine) {
    // Even a line that would fail prints the help.
    const Outcome run = lgdb({"show", "no/such.table", "--where", "((", "--help"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, lgdb({"help", "show"}).out);
}

TEST(LgdbHelp, OverviewListsEveryCommand) {
    const Outcome help = lgdb({"help"});
    ASSERT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(lgdb({"--help"}).out, help.out);
    EXPECT_EQ(lgdb({"-h"}).out, help.out);
    // The two blanks after the name end it, so a longer name that begins the same way cannot stand
    // in for the command.
    for (const std::string &c : kCommands) EXPECT_TRUE(has(help.out, "\n  " + c + "  ")) << c;
    EXPECT_TRUE(has(help.out, "exit status:")) << help.out;
    // With no command at all the overview goes to standard error, as a usage error.
    const Outcome none = lgdb({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "lgdb: no command given\n" + help.out);
}

TEST(LgdbHelp, Version) {
    const Outcome run = lgdb({"--version"});
    EXPECT_EQ(run.status, 0);
    // The expected number comes from the library, so a new release needs no change here.
    EXPECT_EQ(run.out, std::string("lgdb ") + lg_version() + "\n");
}

TEST(LgdbHelp, BadCommandLinesAreRefusedWithTheUsage) {
    DemoCopy demo;
    const std::string origin = demo.db() + ".origin";
    // A near miss such as shw gets a suggestion, frobnicate gets none. Without a known command
    // there is no usage of its own to show, so the second line points to lgdb help, whereas "help
    // shw" shows the usage of help. The -3 after --limit is taken as its value and refused as a
    // number, not as an unknown option.
    const struct {
        std::vector<std::string> args;
        std::string message;  // the first line of standard error
        std::string usage;    // what the second line starts with
    } cases[] = {
        {{"shw", origin}, "lgdb: no command shw; did you mean show?", "Run 'lgdb help'"},
        {{"frobnicate"}, "lgdb: no command frobnicate", "Run 'lgdb help'"},
        {{"help", "shw"}, "lgdb: no command shw; did you mean show?", "usage: lgdb help"},
        {{"show", origin, "--csv"}, "lgdb: unknown option '--csv' for show", "usage: lgdb show"},
        {{"show", origin, "-x"}, "lgdb: unknown option '-x' for show", "usage: lgdb show"},
        {{"show", origin, "--limit"}, "lgdb: --limit wants a value: --limit N", "usage: lgdb show"},
        {{"show", origin, "--limit", "ten"}, "lgdb: --limit wants a whole number of records, not 'ten'",
         "usage: lgdb show"},
        {{"show", origin, "--limit", "-3"}, "lgdb: --limit wants a whole number of records, not '-3'",
         "usage: lgdb show"},
        {{"show", origin, "--format", "xml"}, "lgdb: no format xml: give columns, lines, csv, tsv or json",
         "usage: lgdb show"},
        {{"show", origin, "--epoch=yes"}, "lgdb: --epoch takes no value", "usage: lgdb show"},
        {{"show", origin, "--where", "1", "--where", "0"}, "lgdb: --where is given twice", "usage: lgdb show"},
        {{"tables", "--help2"}, "lgdb: unknown option '--help2' for tables; did you mean --help?", "usage: lgdb tables"},
        {{"tables", demo.db(), demo.db()}, "lgdb: too many arguments: '" + demo.db() + "' is one too many",
         "usage: lgdb tables"},
        {{"count"}, "lgdb: no arguments", "usage: lgdb count DATABASE.TABLE|- [--where EXPR]"},
        {{"eval", origin}, "lgdb: too few arguments", "usage: lgdb eval DATABASE.TABLE EXPRESSION"},
        {{"host", "now"}, "lgdb: too many arguments: 'now' is one too many", "usage: lgdb host"},
        {{"verify", demo.db(), "--max", "x"}, "lgdb: --max wants a whole number of findings, not 'x'",
         "usage: lgdb verify"},
        {{"--no-exec"}, "lgdb: no command given", "usage: lgdb [--no-exec] COMMAND"},
    };
    for (const auto &c : cases) {
        const Outcome run = lgdb(c.args);
        EXPECT_EQ(run.status, 2) << c.message << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.message;
        const auto lines = lines_of(run.err);
        // Both of the first two lines are read below, so a shorter message has to stop the test
        // here.
        ASSERT_GE(lines.size(), 2u) << run.err;
        EXPECT_EQ(lines[0], c.message);
        EXPECT_EQ(lines[1].rfind(c.usage, 0), 0u) << lines[1];
    }
}

TEST(LgdbHelp, OptionsMayStandAnywhereAndTakeTheirValueEitherWay) {
    DemoCopy demo;
    const std::string arrival = demo.db() + ".arrival";
    const std::string expected = lgdb({"show", arrival, "sta", "iphase", "--where", "iphase == 'S'", "--limit", "2"}).out;
    // Two records and a heading line make three; the check keeps an empty or failed first run from
    // serving as the expected output.
    ASSERT_EQ(lines_of(expected).size(), 3u) << expected;
    // The fields keep their order, sta before iphase, even with options between them, because that
    // order decides the columns. In the last line "--" ends the options, and iphase after it is
    // still taken as a field.
    const std::vector<std::vector<std::string>> same = {
        {"show", "--limit=2", arrival, "sta", "--where=iphase == 'S'", "iphase"},
        {"show", "--where", "iphase == 'S'", "--limit", "2", arrival, "sta", "iphase"},
        {"show", arrival, "sta", "--limit", "2", "--where", "iphase == 'S'", "--", "iphase"},
    };
    for (const auto &args : same) {
        const Outcome run = lgdb(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected) << args[1];
    }
}

// The man page and docs/lgdb.md are the help itself, in other clothes.
TEST(LgdbHelp, ManPageAndMarkdownComeFromTheHelp) {
    const Outcome man = lgdb({"help", "--man"});
    ASSERT_EQ(man.status, 0) << man.err;
    // LG_TEST_LGDB_MAN is defined outside this source and gives the path of the man page made by
    // the build.
    EXPECT_EQ(man.out, read_file(LG_TEST_LGDB_MAN)) << "the built lgdb.1 is not what lgdb prints";
    const Outcome md = lgdb({"help", "--markdown"});
    ASSERT_EQ(md.status, 0) << md.err;
    // Comparing inside EXPECT_TRUE makes a mismatch print just the message below, where EXPECT_EQ
    // would print the texts as well.
    EXPECT_TRUE(md.out == read_file(source_path("docs/lgdb.md")))
        << "docs/lgdb.md differs from lgdb help --markdown: remake it with that command";
    for (const std::string &c : kCommands) {
        EXPECT_TRUE(has(man.out, ".SS lgdb " + c)) << c;
        EXPECT_TRUE(has(md.out, "\n## lgdb " + c + "\n")) << c;
        // Each example of the help is in both.
        const Outcome help = lgdb({"help", c});
        for (const std::string &line : lines_of(help.out)) {
            // An example is recognised by its indent of two blanks followed by lgdb; substr(2)
            // then drops the indent, as the markdown puts "$ " there instead.
            if (line.rfind("  lgdb ", 0) != 0) continue;
            EXPECT_TRUE(has(md.out, "$ " + line.substr(2) + "\n")) << line;
            std::string escaped;
            // Man page source writes a literal hyphen as "\-", so "--where" is looked for as
            // "\-\-where". The string made from ch gives both branches of the conditional a common
            // type.
            for (char ch : line.substr(2)) escaped += ch == '-' ? "\\-" : std::string(1, ch);
            EXPECT_TRUE(has(man.out, escaped + "\n")) << line;
        }
    }
}

}  // namespace
}  // namespace lgtest
