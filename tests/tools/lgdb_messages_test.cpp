// What lgdb says of a name a new user gets wrong: the name, where it was
// looked for and the nearest there are, never the library's internal
// names (a view's made-up table name, a key "of bad type for index", a
// pointer's table id); DATABASE.TABLE where a database is wanted; one
// spelling of the sort flags; the line of a processing script that failed
// and what the result before it held; the field a shared name means.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo_copy.h"
#include "lgdb.h"
#include "script_run.h"

namespace lgtest {
namespace {

// Runs lgdb on copies of the demo database, mostly with a name or option wrong, and compares exit
// status, standard output and standard error with the text expected. Most tests are a table of
// cases and a loop that runs lgdb on each, splits the error text into lines and looks for the
// wanted ones. Where a view has to pass from one lgdb to another, a command line with a pipe is
// built and given to /bin/sh; a few checks call the functions of lgdb.h directly. A test that
// needs a database makes its own DemoCopy, so scripts written and ids taken in one do not reach
// another.
Outcome shell(const std::string &command) { return run_program("/bin/sh", {"-c", command}); }
// Single quotes keep the shell from splitting or expanding a path or script name. A single quote
// inside the text is not escaped, so the text must hold none.
std::string quoted(const std::string &text) { return "'" + text + "'"; }

// Texts of the library's internals that no message of lgdb shows.
const char *const kInternal[] = {"View0", "View1", "View2", "bad type for index", "Bad table id",
                                 "Bad database id", "record #-5", "Can't find key field", "str2epoch:"};

// Each text is searched for as a substring of the whole error output, and EXPECT rather than
// ASSERT lets one run report all that leaked. The second argument is only printed on failure, to
// tell which case it was.
void expect_no_internals(const std::string &err, const std::string &shown) {
    for (const char *internal : kInternal) EXPECT_EQ(err.find(internal), std::string::npos) << shown << "\n" << err;
}

// Serves failure messages only: arguments are parted by a space and not quoted, so the result is
// not fit to be run as a command.
std::string joined(const std::vector<std::string> &args) {
    std::string s;
    for (const std::string &a : args) s += a + " ";
    return s;
}

// The expected text is the complete line, so the cases that end without "did you mean" (nosuch,
// zzzzzz, -x) also prove that no far-fetched name is suggested. A name looked up in the data or
// the expression language gives status 1; an unknown option is a usage error and gives 2.
TEST(LgdbMessages, AMistypedNameIsSaidInTheUsersWordsWithTheNearest) {
    DemoCopy demo;
    const std::string origin = demo.db() + ".origin";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string said;  // a whole line of standard error
    } cases[] = {
        // Fields, in a table and in a view named by its tables.
        {{"show", origin, "--join", "assoc", "--join", "arrival", "nosuch"}, 1,
         "lgdb: no field nosuch in the view of origin, assoc and arrival"},
        {{"show", origin, "--join", "assoc", "tme"}, 1,
         "lgdb: no field tme in the view of origin and assoc; did you mean time?"},
        {{"show", origin, "--join", "assoc", "--where", "tme > 1"}, 1,
         "lgdb: in the expression 'tme > 1': no field tme in the view of origin and assoc; did you mean time?"},
        {{"show", demo.db() + ".arrival", "--group", "sta", "count(amq)"}, 1,
         "lgdb: in the expression 'count(amq)': no field amq in the grouped records; did you mean amp?"},
        // Sort and group keys that are plain names.
        {{"show", origin, "--sort", "mbb"}, 1, "lgdb: no field mbb in table origin to sort on; did you mean mb?"},
        {{"show", origin, "--sort", "orid", "--sort", "mbb", "-r"}, 1,
         "lgdb: no field mbb in table origin to sort on; did you mean mb?"},
        {{"show", origin, "--group", "mbb"}, 1, "lgdb: no field mbb in table origin to group by; did you mean mb?"},
        {{"show", origin, "--join", "assoc", "--sort", "assoc.dleta"}, 1,
         "lgdb: no field assoc.dleta in the view of origin and assoc to sort on; did you mean assoc.delta?"},
        {{"sort", origin, "time", "mbb"}, 1, "lgdb: no field mbb in table origin to sort on; did you mean mb?"},
        // Functions of the expression language.
        {{"show", origin, "strtim(time)"}, 1,
         "lgdb: in the expression 'strtim(time)': no function strtim (docs/expressions.md lists them); did you "
         "mean strtime?"},
        {{"count", origin, "--where", "abss(lat) > 1"}, 1,
         "lgdb: in the expression 'abss(lat) > 1': no function abss (docs/expressions.md lists them); did you "
         "mean abs?"},
        {{"show", origin, "zzzzzz(time)"}, 1,
         "lgdb: in the expression 'zzzzzz(time)': no function zzzzzz (docs/expressions.md lists them)"},
        // Options: the nearest spelling, none for a letter or two.
        {{"show", origin, "--revrse"}, 2, "lgdb: unknown option '--revrse' for show; did you mean --reverse?"},
        {{"sort", origin, "mb", "--uniqe"}, 2, "lgdb: unknown option '--uniqe' for sort; did you mean --unique?"},
        {{"show", origin, "--limt", "2"}, 2, "lgdb: unknown option '--limt' for show; did you mean --limit?"},
        {{"show", origin, "-x"}, 2, "lgdb: unknown option '-x' for show"},
        {{"tables", demo.db(), "--no-exce"}, 2, "lgdb: unknown option '--no-exce' for tables; did you mean --no-exec?"},
    };
    for (const auto &c : cases) {
        const Outcome run = lgdb(c.args);
        const std::string shown = joined(c.args);
        EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
        // Nothing may reach standard output, not even a header or the first records, so the wrong
        // name has to be noticed before printing starts.
        EXPECT_EQ(run.out, "") << shown;
        const auto lines = lines_of(run.err);
        // Compares whole lines but not their position, so other lines may stand around the wanted
        // one. A suggestion that is added, lost or changed makes the line unequal and fails the
        // case.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.said), lines.end()) << shown << "\n" << run.err;
        expect_no_internals(run.err, shown);
    }
}

// The rewording is tried first as a plain function from lines to lines, then through the program.
// Its result can be shorter than its input: the line on '>' having a bad type is dropped after the
// compile error, yet the same kind of line standing alone is reworded as an unusable sort key.
// Merely mentioning zstr2epoch, without the error's form, leaves a line as it is.
TEST(LgdbMessages, LibraryLinesNamingInternalsAreSaidInTheUsersWords) {
    const struct {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"zstr2epoch: can't read 'xyz' as a time"},
         {"'xyz' can't be read as a time (docs/time.md gives the forms a time takes)"}},
        {{"str2epoch: can't read '' as a time", "failed evaluating 'time > \"\"' at record #0"},
         {"'' can't be read as a time (docs/time.md gives the forms a time takes)",
          "failed evaluating 'time > \"\"' at record #0"}},
        // After the reason a key failed the line on its index type says nothing more.
        {{"Can't compile key field expression '>'", "'>' has bad type for index."},
         {"Can't compile key field expression '>'"}},
        {{"'x' has bad type for index."}, {"the sort key 'x' can't be used"}},
        // Everything else as it is.
        {{"no table orgin in database d of schema css3.0", "zstr2epoch is a function"},
         {"no table orgin in database d of schema css3.0", "zstr2epoch is a function"}},
    };
    // The whole lists are compared, so number and order of the lines count as well as their words.
    // The first input line labels the case, which is why a case needs at least one.
    for (const auto &c : cases) EXPECT_EQ(lgdb::in_users_words(c.in), c.out) << c.in[0];

    // The same time error once more from a real expression, to show that the program passes the
    // library's lines through the rewording before it prints them.
    DemoCopy demo;
    const Outcome run = lgdb({"show", demo.db() + ".origin", "--where", "time > \"xyz\""});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("lgdb: 'xyz' can't be read as a time (docs/time.md gives the forms a time takes)"),
              std::string::npos)
        << run.err;
    // The list of internals holds "str2epoch:", so this also fails if the raw line is printed next
    // to the reworded one.
    expect_no_internals(run.err, "a time that can't be read");
}

TEST(LgdbMessages, TheFunctionsSuggestedAreThoseOfTheLanguage) {
    const std::vector<std::string> names = lgdb::function_names();
    // A sample that must be in the list; the loop below checks the other direction, that nothing
    // is in the list which the language does not know.
    for (const char *f : {"strtime", "abs", "distance", "count", "grname"})
        EXPECT_NE(std::find(names.begin(), names.end(), f), names.end()) << f;
    for (const std::string &n : names) {
        // Names beginning with '%' must stay out of the list, since whatever it holds can be
        // offered to a user as a suggestion.
        EXPECT_NE(n[0], '%') << n;
        // The library's own lookup decides: a negative result counts as unknown. A suggestion that
        // failed this would send the user from one error to the next.
        EXPECT_GE(eqfunct(const_cast<char *>(n.c_str())), 0) << n;
        // Counting each name over the whole list gives 1 unless it is there twice.
        EXPECT_EQ(std::count(names.begin(), names.end(), n), 1) << n;
    }
}

// Each pair runs the command once with DATABASE.TABLE and once with the parts given apart, and
// wants the same result. For verify the table in the first argument comes before those that
// follow: db.site and arrival equal db, site, arrival.
TEST(LgdbMessages, DatabaseTableWhereADatabaseIsWanted) {
    DemoCopy demo;
    const std::string db = demo.db(), origin = db + ".origin";
    // The same output as the database (and table) given apart.
    const struct {
        std::vector<std::string> given, same_as;
    } same[] = {
        {{"schema", origin}, {"schema", db, "origin"}},
        {{"schema", db + ".remark"}, {"schema", db, "remark"}},  // a table without a file
        {{"tables", origin}, {"tables", db}},
        {{"verify", db + ".site"}, {"verify", db, "site"}},
        {{"verify", db + ".site", "arrival"}, {"verify", db, "site", "arrival"}},
    };
    for (const auto &c : same) {
        // Both runs use the same copy of the database, so paths printed in the output are equal
        // too and the texts can be compared as they stand.
        const Outcome given = lgdb(c.given), expected = lgdb(c.same_as);
        EXPECT_EQ(given.status, expected.status) << joined(c.given) << given.err;
        EXPECT_EQ(given.out, expected.out) << joined(c.given);
        EXPECT_EQ(given.err, expected.err) << joined(c.given);
        // Without this, two runs that both printed nothing would pass as equal.
        EXPECT_NE(given.out, "") << joined(c.given);
    }
    // nextid hands out from the table's database: the next call one more.
    const Outcome first = lgdb({"nextid", db + ".lastid", "orid"}), second = lgdb({"nextid", db, "orid"});
    // Both must have succeeded before their output is read as a number, because std::stol throws
    // on text that holds none.
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    // The two calls draw on one counter, and the first is complete before the second starts as
    // they are declared in that order. If the first prints 41 the second has to print 42; a
    // separate counter for the dotted form would break this.
    EXPECT_EQ(std::stol(second.out), std::stol(first.out) + 1);

    // A dotted name whose table is unknown is answered in terms of the database before the dot,
    // with status 1. A table given both after the dot and as an argument is a usage error with
    // status 2, even though both tables exist.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string said;
    } refused[] = {
        {{"schema", db + ".orgin"}, 1, "lgdb: no table orgin in database " + db + " of schema css3.0; did you mean origin?"},
        {{"tables", db + ".orgin"}, 1, "lgdb: no table orgin in database " + db + " of schema css3.0; did you mean origin?"},
        {{"verify", db + ".orgin"}, 1, "lgdb: no table orgin in database " + db + " of schema css3.0; did you mean origin?"},
        {{"schema", origin, "arrival"}, 2, "lgdb: give the table once: " + origin + ", or " + db + " arrival"},
    };
    for (const auto &c : refused) {
        const Outcome run = lgdb(c.args);
        EXPECT_EQ(run.status, c.status) << joined(c.args) << run.err;
        EXPECT_EQ(run.out, "") << joined(c.args);
        // Here the message has to be the very first line. Using at() makes an empty error output
        // fail the test by an exception instead of reading past the end.
        EXPECT_EQ(lines_of(run.err).at(0), c.said) << run.err;
    }
}

TEST(LgdbMessages, OneSpellingOfTheSortFlagsAndNoExecAnywhere) {
    DemoCopy demo;
    const std::string origin = demo.db() + ".origin";
    const std::vector<std::string> show = {"show", origin, "orid", "mb", "--sort", "mb"};
    // Output with the long flags is the yardstick for the rest of the test: the short flags, and
    // later sort piped into show, have to reproduce it.
    const Outcome long_form = lgdb({"show", origin, "orid", "mb", "--sort", "mb", "--reverse", "--unique"});
    const Outcome short_form = lgdb({"show", origin, "orid", "mb", "--sort", "mb", "-r", "-u"});
    const Outcome forward = lgdb(show);
    ASSERT_EQ(long_form.status, 0) << long_form.err;
    EXPECT_EQ(short_form.out, long_form.out);
    // Guards the comparison above: if both spellings were accepted but ignored, they would agree
    // with each other and also with the plain forward sort.
    EXPECT_NE(forward.out, long_form.out);
    // The two spellings are one option, so giving both counts as a repeat and is refused under the
    // long name.
    const Outcome both = lgdb({"show", origin, "--sort", "mb", "-r", "--reverse"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(lines_of(both.err).at(0), "lgdb: --reverse is given twice");

    const std::string lgdb_path = quoted(LG_TEST_LGDB);
    // sort writes its view to standard output and "show -" reads it from standard input. The shell
    // returns the status of the last command, so the status checked below is that of show.
    const Outcome sort_long = shell(lgdb_path + " sort " + quoted(origin) + " mb --reverse --unique | " + lgdb_path +
                                    " show - orid mb");
    const Outcome sort_short = shell(lgdb_path + " sort " + quoted(origin) + " mb -r -u | " + lgdb_path + " show - orid mb");
    ASSERT_EQ(sort_long.status, 0) << sort_long.err;
    EXPECT_EQ(sort_short.out, sort_long.out);
    // Ties the two commands together: sorting in a process of its own must give the same records
    // in the same order as show with --sort.
    EXPECT_EQ(sort_long.out, long_form.out);

    // --no-exec before the command, among its arguments, or last.
    const std::string program = "[\"echo\", \"7\"]";
    // The first element is spelled out as a vector so that the type of the list can be deduced;
    // the other two then follow from it.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--no-exec", "eval", origin, program}, {"eval", "--no-exec", origin, program},
          {"eval", origin, program, "--no-exec"}}) {
        const Outcome run = lgdb(args);
        EXPECT_EQ(run.status, 1) << joined(args);
        EXPECT_NE(run.err.find("switched off"), std::string::npos) << joined(args) << run.err;
    }
}

TEST(LgdbMessages, AScriptThatFailsSaysWhichLineAndWhatWasBeforeIt) {
    DemoCopy demo;
    const std::string script = demo.dir().file("s.script");
    const struct {
        std::string text;
        std::vector<std::string> said;  // the lines of standard error that matter, in order
    } cases[] = {
        // Found before anything runs.
        {"dbopen origin\ndbjoin asoc\n",
         {"lgdb: " + script + " line 2 'dbjoin asoc': no table asoc in schema css3.0; did you mean assoc?",
          "lgdb: " + script + ": nothing was run"}},
        {"dbopen origin\n\ndbsrot mb\n",
         {"lgdb: " + script + " line 3 'dbsrot mb': no operator dbsrot; did you mean dbsort?",
          "lgdb: " + script + ": nothing was run"}},
        {"dbopen orign\n",
         {"lgdb: " + script + " line 1 'dbopen orign': no table orign in schema css3.0; did you mean origin?"}},
        {"dbopen origin\ndbjoin -o\n", {"lgdb: " + script + " line 2 'dbjoin -o': dbjoin wants a TABLE"}},
        {"dbsubset mb > 4\n",
         {"lgdb: " + script + " line 1 'dbsubset mb > 4': dbsubset has no table to work on: a script run from a "
                              "database starts with dbopen TABLE"}},
        // Found as the line comes.
        {"dbopen origin\ndbjoin assoc\ndbsort mbb\n",
         {"lgdb: no field mbb in the view of origin and assoc to sort on (" + script +
              " line 3 'dbsort mbb'); did you mean mb?",
          "lgdb: " + script + " line 3 'dbsort mbb' failed, so nothing is handed on; the result of line 2 held 120 "
                              "records of the view of origin and assoc"}},
        {"dbopen origin\ndbsubset mb > 4\ndbgroup mbb\n",
         {"lgdb: no field mbb in the view of origin to group by (" + script + " line 3 'dbgroup mbb'); did you mean mb?",
          "lgdb: " + script + " line 3 'dbgroup mbb' failed, so nothing is handed on; the result of line 2 held 5 "
                              "records of the view of origin"}},
        {"dbopen origin\ndbsubset mbb > 3\n",
         {"lgdb: in the expression 'mbb > 3': no field mbb in table origin; did you mean mb?",
          "lgdb: " + script + " line 2 'dbsubset mbb > 3' failed, so nothing is handed on; the result of line 1 held "
                              "12 records of table origin"}},
        {"dbopen origin\ndbjoin assoc\ndbsever arrival\n",
         {"lgdb: " + script + " line 3 'dbsever arrival': the view of origin and assoc has no table arrival"}},
        // Failed in the library.
        {"dbopen origin\ndbsort -x mb\n",
         {"lgdb: " + script + " line 2 'dbsort -x mb' failed, so nothing is handed on; the result of line 1 held 12 "
                              "records of table origin"}},
    };
    for (const auto &c : cases) {
        // One file is rewritten for each case, so its path is the same in all messages and can be
        // built into the expected lines.
        write_file(script, c.text);
        const Outcome run = lgdb({"process", demo.db(), script});
        EXPECT_EQ(run.status, 1) << c.text;
        EXPECT_EQ(run.out, "") << c.text;
        const auto lines = lines_of(run.err);
        // The search for each wanted line starts where the one before was found, so they must come
        // in the order listed, with other lines allowed between. Once one is missing the position
        // stays at the end and those after it are reported missing too.
        auto at = lines.begin();
        for (const std::string &line : c.said) {
            at = std::find(at, lines.end(), line);
            EXPECT_NE(at, lines.end()) << c.text << "\nwanted: " << line << "\n" << run.err;
        }
        expect_no_internals(run.err, c.text);
    }

    // From a view on standard input: what it held is said.
    write_file(script, "dbsubset mbb > 4\n");
    const std::string lgdb_path = quoted(LG_TEST_LGDB);
    // The failing line is the first, so there is no earlier result to describe and the message has
    // to fall back on the view that was read in. process comes last in the pipe, which makes its
    // status the one returned.
    const Outcome from_view = shell(lgdb_path + " join " + quoted(demo.db() + ".origin") + " assoc | " + lgdb_path +
                                    " process - " + quoted(script) + " > /dev/null");
    EXPECT_EQ(from_view.status, 1);
    EXPECT_NE(from_view.err.find("lgdb: " + script + " line 1 'dbsubset mbb > 4' failed, so nothing is handed on; "
                                 "the view read from standard input held 120 records of the view of origin and assoc"),
              std::string::npos)
        << from_view.err;
}

TEST(LgdbMessages, EveryScriptOperatorIsInTheHelpAndRuns) {
    const lgdb::Command *process = lgdb::find_command("process");
    ASSERT_NE(process, nullptr);
    const std::string help = process->description;
    // An operator added to script_verbs() without a word in the command's description fails here.
    for (const std::string &verb : lgdb::script_verbs())
        EXPECT_NE(help.find(verb), std::string::npos) << verb << " is not in lgdb process's help";
    // Each operator the checks let through is one the library runs.
    DemoCopy demo;
    // This script is written by hand and not drawn from script_verbs(), so a new operator has to
    // be added to its lines to be run. Their order matters: event and assoc must be joined before
    // they are severed or separated, and dbungroup needs the groups that dbgroup made.
    const std::string script = demo.dir().file("all.script");
    // verbose says each line's count, so a script that stopped early (at
    // an empty result) shows.
    const std::vector<std::string> lines = {
        "dbopen origin", "dbjoin assoc", "dbleftjoin -o event", "dbsubset mb > 4", "dbsort -r mb", "dbselect orid",
        "dbsever event", "dbseparate assoc", "dbtheta site", "dbunjoin " + demo.dir().file("copy"), "dbsort lat",
        "dbgroup sta", "dbungroup", "dbnojoin arrival"};
    std::string text = "verbose\n";
    for (const std::string &l : lines) text += l + "\n";
    write_file(script, text);
    const Outcome run = shell(quoted(LG_TEST_LGDB) + " process " + quoted(demo.db()) + " " + quoted(script) +
                              " | " + quoted(LG_TEST_LGDB) + " count -");
    // This is the status of "count -" at the end of the pipe, which shows that the view handed on
    // can be read; whether each line ran is seen from the verbose output.
    EXPECT_EQ(run.status, 0) << run.err;
    // The space after the line's text makes sure that the line was echoed to its end and not
    // merely begins another.
    for (const std::string &l : lines) EXPECT_NE(run.err.find("## " + l + " "), std::string::npos) << l;
    expect_no_internals(run.err, "all operators");
}

// In a joined view a plain name means the field of the first table that has it: time is origin's,
// and sta, which origin lacks, is assoc's. The header spells this out only for names that several
// tables share, so lat and iphase stay plain.
TEST(LgdbMessages, ASharedNameIsHeadedByTheFieldItMeans) {
    DemoCopy demo;
    const std::string origin = demo.db() + ".origin";
    const Outcome run = lgdb({"show", origin, "--join", "assoc", "--join", "arrival", "time", "arrival.time", "lat",
                              "iphase", "--limit", "1", "--epoch"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_of(run.out);
    // One header line and the single record that --limit 1 lets through.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(words_of(lines[0]), (std::vector<std::string>{"origin.time", "arrival.time", "lat", "iphase"}));
    // The plain name is origin's time, as written out.
    const Outcome written = lgdb({"show", origin, "--join", "assoc", "--join", "arrival", "origin.time", "--limit", "1",
                                  "--epoch", "--no-header"});
    EXPECT_EQ(words_of(lines[1])[0], words_of(written.out)[0]);
    // The two times must differ in this record, or the check above could not tell which table the
    // plain name was read from.
    EXPECT_NE(words_of(lines[1])[0], words_of(lines[1])[1]);
    // Inside an expression too; a quoted text, a number, a function and a
    // name written whole stay as they are.
    const Outcome expressions = lgdb({"show", origin, "--join", "assoc", "--join", "arrival", "strtime(time)",
                                      "arrival.time - time", "sta == \"time\"", "lat + 1.5e1", "--limit", "1"});
    ASSERT_EQ(expressions.status, 0) << expressions.err;
    // Only the headers are compared. The field time gains its table in strtime(time), while the
    // quoted "time" beside sta must not be touched.
    for (const char *header : {"strtime(origin.time)", "arrival.time - origin.time", "assoc.sta == \"time\"",
                               "lat + 1.5e1"})
        EXPECT_NE(lines_of(expressions.out).at(0).find(header), std::string::npos) << header << "\n" << expressions.out;
    // In a table alone nothing is shared.
    const Outcome alone = lgdb({"show", origin, "time", "--limit", "1"});
    EXPECT_EQ(words_of(lines_of(alone.out)[0]), (std::vector<std::string>{"time"}));
}

}  // namespace
}  // namespace lgtest
