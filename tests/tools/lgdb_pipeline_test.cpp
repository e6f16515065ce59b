// lgdb commands joined by pipes, each handing the next a saved view: the
// installed command's pipeline against the same query made through the
// library, the views of join, subset and sort read back, "-" for show and
// count, and a bad view on standard input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "demo_copy.h"
#include "lg/db.h"

namespace lgtest {
namespace {

// The status is that of the pipeline's last command, while standard error gathers the messages of
// all its stages. An earlier stage that fails is noticed by what the last one makes of its input.
Outcome shell(const std::string &command) { return run_program("/bin/sh", {"-c", command}); }

// Keeps blanks, < and $ from the shell; a single quote inside text is not escaped.
std::string quoted(const std::string &text) { return "'" + text + "'"; }

// Strips the padding of a fixed-width field: in "  ab " the first character kept is at 2 and the
// last at 3, so 2 are taken. Blanks alone give "", since substr from npos would throw.
std::string trimmed(const char *text) {
    std::string s(text);
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') + 1 - first);
}

// The texts of the fields named, on each record of db, as lgdb show prints
// them (stripped of blanks), under a line of the names.
std::vector<std::vector<std::string>> rows_of(Dbptr db, const std::vector<std::string> &fields) {
    // The names come first so that the result can be compared whole with a listing, header
    // included. They must be spelt as lgdb show heads them, such as assoc.sta for a field that two
    // tables have.
    std::vector<std::vector<std::string>> out{fields};
    long n = 0;
    dbquery(db, dbRECORD_COUNT, &n);
    for (db.record = 0; db.record < n; db.record++) {
        std::vector<std::string> row;
        for (const std::string &f : fields) {
            Dbptr p = dblookup(db, nullptr, nullptr, const_cast<char *>(f.c_str()), nullptr);
            // The lookup picks the field; the record to read is set on the pointer it returns.
            p.record = db.record;
            char buf[256] = "";
            EXPECT_EQ(dbget(p, buf), 0) << f;
            row.push_back(trimmed(buf));
        }
        out.push_back(row);
    }
    return out;
}

Outcome lgdb_count_in(const std::string &db, const std::string &table) { return lgdb({"count", db + "." + table}); }
Outcome lgdb_count(const DemoCopy &demo, const std::string &table) { return lgdb_count_in(demo.db(), table); }

// Splits a listing into words, the header first, so column widths don't matter. It matches the
// other rows_of as long as a value is one word: a text with a blank inside would be split here and
// whole there.
std::vector<std::vector<std::string>> rows_of(const Outcome &run) {
    std::vector<std::vector<std::string>> out;
    for (const std::string &line : lines_of(run.out)) out.push_back(words_of(line));
    return out;
}

// The build installed into a fresh prefix, as a user has it.
class Installed {
  public:
    // cmake --install copies what the build directory already holds and builds nothing, so the
    // build has to be complete before this runs.
    Installed() {
        const Outcome run = shell(quoted(LG_TEST_CMAKE) + " --install " + quoted(LG_TEST_BUILD_DIR) + " --prefix " +
                                  quoted(prefix_.path()) + " >/dev/null");
        EXPECT_EQ(run.status, 0) << run.err;
    }
    std::string lgdb() const { return prefix_.file("bin/lgdb"); }

  private:
    TempDir prefix_;
};

TEST(LgdbPipeline, TheInstalledCommandsGiveWhatTheLibraryGives) {
    DemoCopy demo;
    Installed installed;
    const std::string lgdb = quoted(installed.lgdb());
    // The condition is quoted because the shell would otherwise read < as a redirection. The - of
    // the last three commands stands for the view on standard input.
    const Outcome run = shell(lgdb + " join " + quoted(demo.db() + ".origin") + " assoc arrival | " + lgdb +
                              " subset - 'delta < 30' | " + lgdb + " sort - delta | " + lgdb +
                              " show - sta iphase delta");
    ASSERT_EQ(run.status, 0) << run.err;
    // The stages share standard error, so this holds for the whole pipeline.
    EXPECT_EQ(run.err, "");

    Dbptr db;
    ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0);
    // Repeats the pipeline's steps through the library, in the same order and again with no join
    // keys named.
    Dbptr view = dbjoin(dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr),
                        dblookup(db, nullptr, const_cast<char *>("assoc"), nullptr, nullptr), nullptr, nullptr, 0,
                        nullptr, nullptr);
    view = dbjoin(view, dblookup(db, nullptr, const_cast<char *>("arrival"), nullptr, nullptr), nullptr, nullptr, 0,
                  nullptr, nullptr);
    view = dbsubset(view, const_cast<char *>("delta < 30"), nullptr);
    Tbl *keys = newtbl(1);
    pushtbl(keys, const_cast<char *>("delta"));
    view = dbsort(view, keys, 0, nullptr);
    freetbl(keys, nullptr);
    ASSERT_GE(view.table, 0);
    // sta is assoc's and arrival's: the header names the one shown.
    const auto expected = rows_of(view, {"assoc.sta", "iphase", "delta"});
    // The expected rows are strings of their own by now and outlive the database.
    dbclose(db);
    // A pipeline that lost or reordered rows would still print a header.
    ASSERT_GT(expected.size(), 10u);
    EXPECT_EQ(rows_of(run), expected);
}

TEST(LgdbPipeline, EachViewCommandReadsAndWritesViewsAndShowAndCountRead) {
    DemoCopy demo;
    const std::string lgdb = quoted(LG_TEST_LGDB);
    const std::string origin = quoted(demo.db() + ".origin"), arrival = quoted(demo.db() + ".arrival");

    // A table joined with its own kind of view: count - counts the rows.
    const Outcome joined = shell(lgdb + " join " + origin + " assoc | " + lgdb + " count -");
    ASSERT_EQ(joined.status, 0) << joined.err;
    // An association belongs to one origin, so the join has as many rows as assoc has records.
    const Outcome assocs = lgdb_count(demo, "assoc");
    EXPECT_EQ(joined.out, assocs.out);

    const Outcome sorted = shell(lgdb + " sort " + arrival + " sta --unique --reverse | " + lgdb + " show - sta");
    ASSERT_EQ(sorted.status, 0) << sorted.err;
    const auto stations = rows_of(sorted);
    ASSERT_GT(stations.size(), 3u);
    // Row 0 is the header and row 1 has no station before it, so the pairs start at 2. The
    // comparison is strict: a station listed twice breaks --unique, a rising pair --reverse.
    for (size_t i = 2; i < stations.size(); i++) EXPECT_GT(stations[i - 1][0], stations[i][0]) << i;

    const Outcome kept =
        shell(lgdb + " subset " + arrival + " 'iphase == \"S\"' | " + lgdb + " subset - 'sta == \"ST06\"' | " + lgdb +
              " show - sta iphase");
    ASSERT_EQ(kept.status, 0) << kept.err;
    const auto s = rows_of(kept);
    // With the header alone the loop below would check nothing and pass.
    ASSERT_GT(s.size(), 1u);
    for (size_t i = 1; i < s.size(); i++) EXPECT_EQ(s[i], (std::vector<std::string>{"ST06", "S"}));

    // Outer: an origin without associations stays, beside the null
    // record, and the view holding it reads back; the null record's arid
    // is a null through the view too.
    Dbptr db;
    // Opened for writing on the demo's copy, to add an origin that no association refers to, and
    // closed again before the pipelines read it.
    ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r+"), &db), 0);
    Dbptr table = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    ASSERT_GE(dbaddv(table, nullptr, "orid", 999L, "lat", 1.0, "lon", 2.0, "depth", 10.0, "time", 1.0e9, nullptr), 0)
        << elog_string(0);
    dbclose(db);
    const Outcome outer =
        shell(lgdb + " join " + origin + " assoc --outer | " + lgdb + " subset - 'orid == 999' | " + lgdb + " show - orid arid");
    ASSERT_EQ(outer.status, 0) << outer.err;
    // orid is in both joined tables, so its header names the one shown; arid is in assoc alone and
    // needs no table's name.
    EXPECT_EQ(rows_of(outer), (std::vector<std::vector<std::string>>{{"origin.orid", "arid"}, {"999", "-"}}));
    // The same join without --outer drops the new origin, so the row above is the option's doing.
    const Outcome inner = shell(lgdb + " join " + origin + " assoc | " + lgdb + " subset - 'orid == 999' | " + lgdb + " count -");
    EXPECT_EQ(inner.out, "0\n") << inner.err;
}

// The join of origin, assoc and arrival, made through the library in the
// database db, kept where expression (0: all) is true.
Dbptr demo_join(Dbptr db, const char *expression) {
    // The condition is applied after both joins, so it can use fields of any of the three tables,
    // such as origin's mb or assoc's delta. The view belongs to db, which must stay open while the
    // view is read.
    Dbptr view = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    for (const char *t : {"assoc", "arrival"})
        view = dbjoin(view, dblookup(db, nullptr, const_cast<char *>(t), nullptr, nullptr), nullptr, nullptr, 0,
                      nullptr, nullptr);
    return expression ? dbsubset(view, const_cast<char *>(expression), nullptr) : view;
}

TEST(LgdbPipeline, TakingViewsApartGivesWhatTheLibraryGives) {
    DemoCopy demo;
    const std::string lgdb = quoted(LG_TEST_LGDB);
    const std::string join = lgdb + " join " + quoted(demo.db() + ".origin") + " assoc arrival | ";
    Dbptr db;
    ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0);

    const Outcome separated = shell(join + lgdb + " subset - 'delta < 10' | " + lgdb + " separate - arrival | " + lgdb +
                                    " show - arid");
    ASSERT_EQ(separated.status, 0) << separated.err;
    EXPECT_EQ(rows_of(separated), rows_of(dbseparate(demo_join(db, "delta < 10"), const_cast<char *>("arrival")), {"arid"}));

    // With assoc gone, origin is the one table left that has an orid, so the header is plain orid
    // and not origin.orid.
    const Outcome severed = shell(join + lgdb + " sever - assoc | " + lgdb + " show - orid arid");
    ASSERT_EQ(severed.status, 0) << severed.err;
    EXPECT_EQ(rows_of(severed), rows_of(dbsever(demo_join(db, nullptr), const_cast<char *>("assoc"), nullptr), {"orid", "arid"}));

    const Outcome missing = shell(join + lgdb + " separate - site");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("lgdb: site is not one of the tables the view is made of\n"), std::string::npos) << missing.err;

    // unjoin: the records the view uses, table by table, and a second
    // time only with --overwrite.
    const std::string target = demo.dir().file("strong");
    // Kept as one string to run three times: into a new database, again without leave to
    // overwrite, and with --overwrite added at the end, where it reaches unjoin as the last
    // command.
    const std::string unjoin = join + lgdb + " subset - 'mb > 4' | " + lgdb + " unjoin - " + quoted(target);
    const Outcome first = shell(unjoin);
    ASSERT_EQ(first.status, 0) << first.err;
    Arr *used = nullptr;
    // dbuntangle gathers, under a table's name, the set of its records that the view uses. A
    // record counts once however many rows hold it: an origin joined to ten arrivals makes ten
    // rows but adds 1.
    ASSERT_EQ(dbuntangle(demo_join(db, "mb > 4"), &used), 0);
    std::string expected;
    // The names follow the order of unjoin's report, which is compared whole.
    for (const char *t : {"arrival", "assoc", "origin"}) {
        const long n = maxstbl(static_cast<Stbl *>(getarr(used, t)));
        EXPECT_GT(n, 0) << t;
        expected += target + "." + t + "  " + std::to_string(n) + " records\n";
        // Counts the new database's table as well, so the report is checked against what was
        // written.
        const Outcome count = lgdb_count_in(target, t);
        EXPECT_EQ(count.out, std::to_string(n) + "\n") << t << count.err;
    }
    dbfree_untangle(used);
    EXPECT_EQ(first.out, expected);
    const Outcome again = shell(unjoin);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("lgdb: "), std::string::npos);
    const Outcome overwritten = shell(unjoin + " --overwrite");
    EXPECT_EQ(overwritten.status, 0) << overwritten.err;
    EXPECT_EQ(overwritten.out, expected);
    dbclose(db);
}

TEST(LgdbPipeline, AScriptRunsFromADatabaseOrFromAViewAndHandsOnItsLastView) {
    DemoCopy demo;
    const std::string lgdb = quoted(LG_TEST_LGDB);
    const std::string script = demo.dir().file("strong.script");
    // The empty line is to be passed over: the library's list below has the same five steps
    // without it.
    write_file(script, "dbopen origin\ndbsubset mb > 4\n\ndbjoin assoc\ndbjoin arrival\ndbsort delta\n");
    const Outcome run = shell(lgdb + " process " + quoted(demo.db()) + " " + quoted(script) + " | " + lgdb +
                              " show - orid sta delta");
    ASSERT_EQ(run.status, 0) << run.err;
    Dbptr db;
    ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0);
    Tbl *lines = newtbl(4);
    for (const char *line : {"dbopen origin", "dbsubset mb > 4", "dbjoin assoc", "dbjoin arrival", "dbsort delta"})
        pushtbl(lines, const_cast<char *>(line));
    const Dbptr expected = dbprocess(db, lines, nullptr);
    freetbl(lines, nullptr);
    ASSERT_GE(expected.table, 0);
    EXPECT_EQ(rows_of(run), rows_of(expected, {"origin.orid", "assoc.sta", "delta"}));
    dbclose(db);

    // From a view on standard input; a grouped result can't be handed on.
    write_file(script, "dbsubset delta < 10\ndbsort sta\n");
    // The view on standard input takes the place of the database, so this script has no dbopen.
    const Outcome from_view = shell(lgdb + " join " + quoted(demo.db() + ".origin") + " assoc arrival | " + lgdb +
                                    " process - " + quoted(script) + " | " + lgdb + " show - sta delta");
    ASSERT_EQ(from_view.status, 0) << from_view.err;
    const auto rows = rows_of(from_view);
    ASSERT_GT(rows.size(), 2u);
    // delta is compared as a number, since as text 9.5 would come after 10.
    for (size_t i = 1; i < rows.size(); i++) EXPECT_LT(std::strtod(rows[i][1].c_str(), nullptr), 10.0) << i;
    // Stations may repeat here, unlike under --unique, so equal neighbours are in order.
    for (size_t i = 2; i < rows.size(); i++) EXPECT_LE(rows[i - 1][0], rows[i][0]) << i;
    write_file(script, "dbopen arrival\ndbsort sta\ndbgroup sta\n");
    // No pipe follows, so the status is that of lgdb process itself.
    const Outcome grouped = shell(lgdb + " process " + quoted(demo.db()) + " " + quoted(script) + " > /dev/null");
    EXPECT_EQ(grouped.status, 1);
    EXPECT_NE(grouped.err.find("lgdb: a grouped table lives only in the process that made it"), std::string::npos)
        << grouped.err;
    // The local string lgdb hides the function of that name, hence the qualified call.
    const Outcome unreadable = lgtest::lgdb({"process", demo.db(), demo.dir().file("no-such-script")});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find("lgdb: can't read the script"), std::string::npos) << unreadable.err;
}

TEST(LgdbPipeline, AViewSavedWhereATableWouldBeIsShownByName) {
    DemoCopy demo;
    const std::string lgdb = quoted(LG_TEST_LGDB);
    // The view is saved under the file name that a table called linked would have in this
    // database, so it can be asked for as one.
    const Outcome saved = shell(lgdb + " join " + quoted(demo.db() + ".origin") + " assoc > " + quoted(demo.db() + ".linked"));
    ASSERT_EQ(saved.status, 0) << saved.err;
    const Outcome counted = lgdb_count(demo, "linked");
    ASSERT_EQ(counted.status, 0) << counted.err;
    EXPECT_EQ(counted.out, lgdb_count(demo, "assoc").out);
    const Outcome shown = lgtest::lgdb({"show", demo.db() + ".linked", "orid", "arid", "--limit", "2"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(rows_of(shown).size(), 3u);
}

TEST(LgdbPipeline, OnATerminalAViewIsPrintedAsShowPrintsIt) {
    if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to give the command a terminal";
    DemoCopy demo;
    const std::string lgdb = quoted(LG_TEST_LGDB);
    const std::string sort = lgdb + " sort " + quoted(demo.db() + ".origin") + " mb --reverse";
    // script runs the command on a terminal of its own.
    Outcome on_terminal = shell("script -qec " + quoted(sort) + " /dev/null");
    ASSERT_EQ(on_terminal.status, 0) << on_terminal.err;
    // The terminal turns newlines into \r\n; the \r are dropped so that the lines compare with
    // those of the piped run.
    std::string text;
    for (char c : on_terminal.out)
        if (c != '\r') text += c;
    on_terminal.out = text;
    // In its first-look fields (origin's keys and descriptive fields), then
    // the line that says how to see the rest.
    const Outcome piped = shell(sort + " | " + lgdb + " show - lat lon depth time orid mb");
    ASSERT_EQ(piped.status, 0) << piped.err;
    std::vector<std::vector<std::string>> shown = rows_of(on_terminal);
    ASSERT_FALSE(shown.empty());
    // The note is the last line on the terminal. It is taken off so that the rest can be compared
    // with the piped listing, which has none.
    const std::vector<std::string> note = shown.back();
    shown.pop_back();
    EXPECT_EQ(shown, rows_of(piped));
    EXPECT_EQ(rows_of(piped).size(), 13u);
    const std::vector<std::string> said = words_of("lgdb: 6 of the view's 25 fields shown; pipe the view into lgdb show - "
                                                   "to see every field, or into lgdb show - FIELD... for those you name");
    EXPECT_EQ(note, said);
}

TEST(LgdbPipeline, ABadViewOnStandardInputIsAnOrdinaryFailure) {
    DemoCopy demo;
    const std::string lgdb = quoted(LG_TEST_LGDB);
    // input is a shell command that writes the broken view, and command the lgdb command that
    // reads it. The cases are a text that is no view, nothing at all, a view that lists no tables,
    // and a real view cut off after 300 bytes.
    struct Case {
        std::string input, command, message;
    } cases[] = {
        {"printf 'not a view\\n'", "show -", "lgdb: input does not appear to be a view: its first line is not '#View NAME'\n"},
        {"printf ''", "count -", "lgdb: Can't read input view\n"},
        {"printf '#View v\\n#Database " + demo.db() + " 0\\n#\\n'", "subset - 'orid > 1'", "lgdb: No tables in view.\n"},
        {lgdb + " join " + quoted(demo.db() + ".origin") + " assoc | head -c 300", "sort - orid",
         "lgdb: Extra garbage at end of input view\n"},
    };
    for (const Case &c : cases) {
        const Outcome run = shell(c.input + " | " + lgdb + " " + c.command);
        EXPECT_EQ(run.status, 1) << c.command;
        // Nothing goes to standard output, so a next stage would not be handed half a view.
        EXPECT_EQ(run.out, "") << c.command;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("lgdb: standard input holds no saved view that can be read\n"), std::string::npos)
            << run.err;
    }
}

}  // namespace
}  // namespace lgtest
