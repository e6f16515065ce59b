// What lgdb does for a person at a terminal and not for a pipe or a file:
// show's lines format and its turn to lines for rows wider than the
// terminal, the first-look fields of a view printed on a terminal, and the
// progress line of long work.  Run on pseudo-terminals of chosen widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo_copy.h"
#include "temp_dir.h"
#include "terminal_run.h"

namespace lgtest {
namespace {

const char kTooWide[] = "wider than the terminal";
const char kFirstLook[] = "fields shown; pipe the view into lgdb show - to see every field";

std::string q(const std::string &s) { return "'" + s + "'"; }

// Whether text is a listing in the lines format: its first line "NAME = VALUE"
// with NAME flushed right, and no header line of names.
bool in_lines(const std::string &text, const std::string &first_field) {
    const std::vector<std::string> lines = lines_of(text);
    if (lines.empty()) return false;
    const size_t at = lines[0].find(first_field + " = ");
    return at != std::string::npos && lines[0].find_first_not_of(' ') == at;
}

size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(LgdbLines, OneFieldPerLineNamesFlushedRight) {
    DemoCopy demo;
    const std::string origin = demo.db() + ".origin";
    struct Case {
        const char *what;
        std::vector<std::string> args;
        const char *out;
    };
    const Case cases[] = {
        {"two records, a blank line between", {"show", origin, "orid", "mb", "--limit", "2", "--format", "lines"},
         "orid = 1\n  mb = 3.92\n\norid = 2\n  mb = 4.18\n"},
        {"a null as a dash", {"show", origin, "orid", "ms", "--limit", "1", "--format", "lines"}, "orid = 1\n  ms = -\n"},
        {"--null", {"show", origin, "ms", "--limit", "1", "--format", "lines", "--null", "NULL"}, "ms = NULL\n"},
        {"an expression named as written",
         {"show", origin, "orid", "mb*2", "--limit", "1", "--format", "lines"}, "orid = 1\nmb*2 = 7.84\n"},
        {"no records: nothing", {"show", origin, "orid", "--where", "mb > 100", "--format", "lines"}, ""},
    };
    for (const Case &c : cases) {
        const Outcome run = lgdb(c.args);
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.err, "") << c.what;
    }
}

// Columns wider than the terminal turn into lines, unless asked for, and
// never when the listing goes elsewhere than a terminal.
TEST(LgdbLines, RowsWiderThanTheTerminalShowAsLines) {
    DemoCopy demo;
    const std::string origin = q(demo.db() + ".origin");
    struct Case {
        const char *what;
        std::string command;
        OnTerminal which;
        unsigned short columns;
        std::vector<std::pair<std::string, std::string>> env;
        bool lines;  // shown as lines, with the note
    };
    const Case cases[] = {
        {"every field of origin, 80 columns", "\"$LGDB\" show " + origin, OnTerminal::kBoth, 80, {}, true},
        {"--format columns keeps columns", "\"$LGDB\" show " + origin + " --format columns", OnTerminal::kBoth, 80, {},
         false},
        {"two fields fit", "\"$LGDB\" show " + origin + " orid mb", OnTerminal::kBoth, 80, {}, false},
        {"a terminal wide enough", "\"$LGDB\" show " + origin, OnTerminal::kBoth, 400, {}, false},
        {"no size told: COLUMNS narrow", "\"$LGDB\" show " + origin, OnTerminal::kBoth, 0, {{"COLUMNS", "80"}}, true},
        {"no size told: COLUMNS wide", "\"$LGDB\" show " + origin, OnTerminal::kBoth, 0, {{"COLUMNS", "400"}}, false},
        {"the terminal's size before COLUMNS", "\"$LGDB\" show " + origin, OnTerminal::kBoth, 80,
         {{"COLUMNS", "400"}}, true},
        {"output to a file, errors on the terminal", "\"$LGDB\" show " + origin, OnTerminal::kErrors, 80, {}, false},
        {"output into a pipe", "\"$LGDB\" show " + origin + " | cat", OnTerminal::kBoth, 80, {}, false},
    };
    for (const Case &c : cases) {
        const TerminalOutcome run = shell_on_terminal(c.command, c.which, c.columns, c.env);
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.shown;
        const std::string &listing = c.which == OnTerminal::kErrors ? run.file : run.shown;
        // On the terminal the note comes first: the listing is what follows it.
        const size_t note_end = run.shown.find(kTooWide) == std::string::npos ? 0 : run.shown.find('\n') + 1;
        const std::string records = c.which == OnTerminal::kErrors ? listing : listing.substr(note_end);
        EXPECT_EQ(count_of(run.shown, kTooWide), c.lines ? 1u : 0u) << c.what << ":\n" << run.shown;
        EXPECT_EQ(in_lines(records, "lat"), c.lines) << c.what << ":\n" << records.substr(0, 400);
        if (c.lines) {
            EXPECT_NE(run.shown.find("--format columns"), std::string::npos) << c.what;
            // Every record, each its 25 fields and a blank line.
            EXPECT_EQ(lines_of(records).size(), 12u * 25 + 11) << c.what;
        } else {
            EXPECT_EQ(lines_of(records).size(), 13u) << c.what;
        }
    }
}

TEST(LgdbFirstLook, AViewOnATerminalShowsItsKeysAndDescriptiveFields) {
    DemoCopy demo;
    const std::string origin = q(demo.db() + ".origin");
    const TerminalOutcome run =
        shell_on_terminal("\"$LGDB\" join " + origin + " assoc arrival", OnTerminal::kBoth, 400);
    ASSERT_EQ(run.status, 0) << run.shown;
    const std::vector<std::string> lines = lines_of(run.shown);
    ASSERT_GE(lines.size(), 3u) << run.shown;
    const std::vector<std::string> header = words_of(lines[0]);
    // Headed as lgdb show heads them: a name two tables hold by the one meant.
    for (const char *wanted : {"origin.time", "arrival.time", "origin.orid", "assoc.arid", "assoc.sta", "phase", "iphase",
                               "delta", "mb", "lat", "lon", "depth"})
        EXPECT_NE(std::find(header.begin(), header.end(), wanted), header.end()) << wanted << " in: " << lines[0];
    // A field the tables are joined on, once; no field that is neither key nor of the few.
    for (const char *joined : {"orid", "arid", "sta"}) {
        const auto is = [&](const std::string &h) { return h == joined || h.substr(h.find('.') + 1) == joined; };
        EXPECT_EQ(std::count_if(header.begin(), header.end(), is), 1) << joined << " in: " << lines[0];
    }
    for (const std::string &h : header)
        for (const char *unwanted : {"lddate", "auth", "commid", "nass", "azres", "chan"})
            EXPECT_NE(h.substr(h.find('.') + 1), unwanted) << lines[0];
    EXPECT_EQ(lines.size(), 1u + 120 + 1) << run.shown;
    EXPECT_NE(lines.back().find(kFirstLook), std::string::npos) << lines.back();

    // What the last line says works: every field of the view.
    const TerminalOutcome all = shell_on_terminal(
        "\"$LGDB\" join " + origin + " assoc arrival | \"$LGDB\" show - --format columns", OnTerminal::kBoth, 80);
    ASSERT_EQ(all.status, 0) << all.shown;
    const std::vector<std::string> every = words_of(lines_of(all.shown)[0]);
    EXPECT_GT(every.size(), header.size() + 20) << lines_of(all.shown)[0];
    EXPECT_EQ(all.shown.find(kFirstLook), std::string::npos);
}

TEST(LgdbFirstLook, OnlyOnATerminalAndOnlyWhenFieldsAreLeftOut) {
    DemoCopy demo;
    const std::string origin = q(demo.db() + ".origin"), site = q(demo.db() + ".site");
    struct Case {
        const char *what;
        std::string command;
        OnTerminal which;
        bool note;
    };
    const Case cases[] = {
        {"subset of one table", "\"$LGDB\" subset " + origin + " 'mb > 4'", OnTerminal::kBoth, true},
        {"sort", "\"$LGDB\" sort " + origin + " mb", OnTerminal::kBoth, true},
        {"a saved view into a file", "\"$LGDB\" join " + origin + " assoc", OnTerminal::kErrors, false},
        {"show - prints every field", "\"$LGDB\" join " + origin + " assoc | \"$LGDB\" show -", OnTerminal::kBoth,
         false},
    };
    for (const Case &c : cases) {
        const TerminalOutcome run = shell_on_terminal(c.command, c.which, 400);
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.shown;
        EXPECT_EQ(count_of(run.shown, kFirstLook), c.note ? 1u : 0u) << c.what << ":\n" << run.shown;
        if (c.which == OnTerminal::kErrors) {
            EXPECT_EQ(run.file.rfind("#", 0), 0u) << c.what << ": no saved view";
        }
    }
}

// The progress line is drawn on standard error only when it is a terminal,
// and taken away at the end: after the last line drawn, the line is cleared.
TEST(LgdbProgress, LongWorkShowsALineOnATerminalOnly) {
    DemoCopy demo;
    const std::string db = q(demo.db()), dir = demo.dir().path();
    struct Case {
        const char *what;
        std::string command;
        const char *line;  // how the progress line starts
    };
    const Case cases[] = {
        {"verify", "\"$LGDB\" verify " + db, "\r\033[Karrival: "},
        {"index --save", "\"$LGDB\" index " + q(demo.db() + ".arrival") + " sta --save", "\r\033[Kindexing "},
        {"copy", "\"$LGDB\" create " + q(dir + "/picks") + " --schema css3.0 >/dev/null && \"$LGDB\" copy " +
                     q(demo.db() + ".origin") + " " + q(dir + "/picks.origin"),
         "\r\033[Kcopying to "},
        {"merge", "\"$LGDB\" create " + q(dir + "/into") + " --schema css3.0 >/dev/null && \"$LGDB\" merge " + db +
                      " " + q(dir + "/into") + " --tables origin",
         "\r\033[Kmerging origin: "},
        {"unjoin", "\"$LGDB\" join " + q(demo.db() + ".origin") + " assoc | \"$LGDB\" unjoin - " + q(dir + "/apart"),
         "\r\033[Kunjoining into "},
    };
    for (const Case &c : cases) {
        // Each command runs twice: what it wrote the first time goes first.
        const std::string command =
            "rm -rf " + q(dir + "/picks") + "* " + q(dir + "/into") + "* " + q(dir + "/apart") + "*; " + c.command;
        const TerminalOutcome on = shell_on_terminal(command, OnTerminal::kBoth, 200);
        EXPECT_EQ(on.status, 0) << c.what << ": " << on.shown;
        const size_t drawn = on.shown.rfind(c.line);
        ASSERT_NE(drawn, std::string::npos) << c.what << ": no progress line in\n" << on.shown;
        EXPECT_NE(on.shown.find("\r\033[K", drawn + 1), std::string::npos) << c.what << ": the line is left standing";
        // Errors into a file: nothing of it there.
        const TerminalOutcome off = shell_on_terminal(command, OnTerminal::kOutput, 200);
        EXPECT_EQ(off.status, 0) << c.what << ": " << off.file;
        EXPECT_EQ(off.file.find('\r'), std::string::npos) << c.what << ": " << off.file;
        EXPECT_EQ(off.shown.find('\r'), std::string::npos) << c.what << ": " << off.shown;
    }
}

}  // namespace
}  // namespace lgtest
