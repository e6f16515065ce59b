// The crash harness's checks find what they are there to find: a torn or
// unterminated table file, a zero byte, tables in neither state, a change
// mixed from two, acknowledged appends missing, doubled or altered, names
// a change left behind, a reader's wrong count or mixed row (told from a
// record caught while it was marked).  A small
// made-up table stands for the real ones.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "crash_check.h"
#include "reader_states.h"
#include "temp_dir.h"

namespace {

using crash::Ack;
using crash::State;
using crash::Table;

// Records of 24 bytes: sta(4) time(6) auth(6) lddate(4), each field
// followed by one separator byte, the last by the newline.
std::string rec(const char *sta, const char *time, const char *auth, const char *lddate) {
    // The widths make 4+1+6+1+6+1+4 bytes and the newline, 24 in all, and the closing zero makes
    // 25, which fits in 32. They are least widths: a longer text, say an auth of seven letters,
    // would make the record 25 bytes and shift the fields after it, so the texts given must fit
    // their fields.
    char out[32];
    std::snprintf(out, sizeof out, "%-4s %6s %-6s %4s\n", sta, time, auth, lddate);
    return out;
}

// The layout here is written by hand and must agree with the format in rec; the first test holds
// the two together. The path and the records stay unset, for each test to fill in if it needs
// them.
Table small_table() {
    Table t;
    t.size = 24;
    // Each pair is an offset and a width, and an offset is the one before it plus its width and
    // one separator: 0+4+1 = 5, 5+6+1 = 12, 12+6+1 = 19. The load date ends at 23, where the
    // newline stands.
    t.fields = {{"sta", {0, 4}}, {"time", {5, 6}}, {"auth", {12, 6}}, {"lddate", {19, 4}}};
    t.null = rec("-", "-1.0", "-", "-1");
    return t;
}

// The other tests rest on this one: if a width or an offset were off, their failures would point
// at the checks and not at the table. Texts padded on the right (sta, auth) and on the left (time,
// lddate) must both come back without their blanks.
TEST(CrashCheck, TheSmallTableIsLaidOutAsItsFieldsSay) {
    const Table t = small_table();
    ASSERT_EQ(t.null.size(), 24u);
    const std::string r = rec("AB", "12.5", "ap1.3", "99");
    ASSERT_EQ(r.size(), 24u);
    EXPECT_EQ(crash::field_text(t, r, "sta"), "AB");
    EXPECT_EQ(crash::field_text(t, r, "time"), "12.5");
    EXPECT_EQ(crash::field_text(t, r, "auth"), "ap1.3");
    EXPECT_EQ(crash::field_text(t, r, "lddate"), "99");
    EXPECT_EQ(crash::field_text(t, t.null, "auth"), "-");
}

TEST(CrashCheck, FileProblemsFindTornUnterminatedAndZeroFilledFiles) {
    lgtest::TempDir dir;
    const std::string good = rec("AB", "1.0", "x", "1") + rec("CD", "2.0", "x", "1");
    std::string unterminated = good;
    // Byte 23 is the newline of the first record. The length stays at 48, two whole records, so
    // only the check of the newline can object.
    unterminated[23] = ' ';
    std::string zeroed = good;
    // Offset 30 is byte 6 of the second record (24 + 6), a blank of its time field. Both newlines
    // and the length stay right, so the zero byte is the one problem.
    zeroed[30] = '\0';
    const struct {
        const char *what;
        std::string bytes;
        const char *problem;  // a part of the one problem expected; "" for none
    } cases[] = {
        {"sound", good, ""},
        {"empty", "", ""},
        {"torn", good + "EF  ", "no whole number"},
        {"unterminated", unterminated, "does not end in its newline"},
        {"zero byte", zeroed, "zero byte at offset 30"},
    };
    // The torn case is 48 + 4 = 52 bytes, two records and a piece of four. Each case must give
    // exactly one problem, so a check that also fires on another's fault fails here too.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Table t = small_table();
        t.path = dir.file(c.what);
        lgtest::write_file(t.path, c.bytes);
        const std::vector<std::string> problems = crash::file_problems({{"db.t", t}});
        // The front of the list is asked for only when the expectation fails, and then the list is
        // not empty.
        if (*c.problem == '\0') {
            EXPECT_TRUE(problems.empty()) << problems.front();
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        }
    }
}

// For a whole change the states are two, before at index 0 and after at index 1, and a state spans
// both tables: db.t as after with db.u as before is neither, though each table taken alone would
// pass.
TEST(CrashCheck, AWholeChangeMayLeaveOnlyBeforeOrAfter) {
    const std::string a = rec("A", "1", "x", "1"), b = rec("B", "2", "x", "1"), c = rec("C", "3", "x", "1");
    const State before{{"db.t", {a, b, c}}, {"db.u", {a}}}, after{{"db.t", {c, b, a}}, {"db.u", {b}}};
    std::string why;
    const std::vector<State> states = crash::possible_states(crash::Shape::whole, before, after, &why);
    ASSERT_EQ(states.size(), 2u) << why;
    const struct {
        const char *what;
        State seen;
        int index;
    } cases[] = {
        {"before", before, 0},
        {"after", after, 1},
        {"one table changed, not the other", {{"db.t", {c, b, a}}, {"db.u", {a}}}, -1},
        {"half the records reordered", {{"db.t", {c, b, c}}, {"db.u", {a}}}, -1},
        {"a record lost", {{"db.t", {a, b}}, {"db.u", {a}}}, -1},
        {"a table gone", {{"db.t", {a, b, c}}}, -1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(crash::state_index(k.seen, states), k.index);
        // What fits no state must also be explained, since the text of mismatch is what tells a
        // fault's reader which table went wrong.
        if (k.index < 0) {
            EXPECT_NE(crash::mismatch(k.seen, states), "");
        }
    }
    // A change that leaves everything as it was gives no states at all: before and after could not
    // be told apart, so a check against them would prove nothing.
    EXPECT_TRUE(crash::possible_states(crash::Shape::whole, before, before, &why).empty());
}

// With appends the index of a state is the number of appends done: {a} is 0, {a, b} is 1 and {a,
// b, c} is 2. The table db.u, which the run leaves alone, is the same in all three.
TEST(CrashCheck, AppendsMayStopAfterAnyOneButChangeNothingBefore) {
    const std::string a = rec("A", "1", "x", "1"), b = rec("B", "2", "x", "1"), c = rec("C", "3", "x", "1");
    std::string why;
    const State before{{"db.t", {a}}, {"db.u", {a}}};
    const std::vector<State> states =
        crash::possible_states(crash::Shape::prefixes, before, {{"db.t", {a, b, c}}, {"db.u", {a}}}, &why);
    ASSERT_EQ(states.size(), 3u) << why;
    EXPECT_EQ(crash::state_index({{"db.t", {a, b}}, {"db.u", {a}}}, states), 1);
    // The count is that of state 1, but b was skipped and c kept. Appends go in order, so a later
    // one without the earlier is no state.
    EXPECT_EQ(crash::state_index({{"db.t", {a, c}}, {"db.u", {a}}}, states), -1);
    // What is not a run of appends is refused as the change's shape.
    EXPECT_TRUE(crash::possible_states(crash::Shape::prefixes, before, {{"db.t", {b, c}}, {"db.u", {a}}}, &why).empty());
    // Growth in two tables is refused as well: a run of appends adds to one table.
    EXPECT_TRUE(crash::possible_states(crash::Shape::prefixes, before, {{"db.t", {a, b}}, {"db.u", {a, b}}}, &why).empty());
}

// The second argument of state_of picks the tables compared, the third those whose load date is
// left out. The records differ only there, 11 against 22, so db.t compares equal and db.u, not
// named as stamped, does not.
TEST(CrashCheck, TheLoadDateIsLeftOutOnlyOfTheStampedTables) {
    crash::Tables one{{"db.t", small_table()}, {"db.u", small_table()}};
    crash::Tables two = one;
    one.at("db.t").records = {rec("A", "1", "x", "11")};
    one.at("db.u").records = {rec("A", "1", "x", "11")};
    two.at("db.t").records = {rec("A", "1", "x", "22")};
    two.at("db.u").records = {rec("A", "1", "x", "22")};
    EXPECT_EQ(crash::state_of(one, {"db.t"}, {"db.t"}), crash::state_of(two, {"db.t"}, {"db.t"}));
    EXPECT_NE(crash::state_of(one, {"db.u"}, {"db.t"}), crash::state_of(two, {"db.u"}, {"db.t"}));
}

// An acknowledged append is found by the tag in its auth field and held against the acknowledged
// bytes. The base record's auth, lggen, is no such tag, so it must be left in the table whatever
// became of the appends.
TEST(CrashCheck, AcknowledgedAppendsMustBeThereOnceAndAsAcknowledged) {
    const Table t = small_table();
    const std::string base = rec("A", "1", "lggen", "1");
    const std::string a0 = rec("-", "2.0", "ap1.0", "9"), a1 = rec("-", "2.1", "ap1.1", "9"),
                      a2 = rec("-", "2.2", "ap1.2", "9");
    // The numbers are places in the table counted from 0: the base record has place 0, so a0 is
    // record 1. An append that is there but not listed here is allowed, as an appender may die
    // between adding a record and acknowledging it.
    const std::vector<Ack> acks{{"ap1.0", 1, a0}, {"ap1.1", 2, a1}, {"ap1.2", 3, a2}};
    const struct {
        const char *what;
        std::vector<std::string> records;
        bool may_be_gone;
        const char *problem;  // a part of the one problem expected; "" for none
    } cases[] = {
        {"all there", {base, a0, a1, a2}, false, ""},
        {"all there, and one more not yet acknowledged", {base, a0, a1, a2, rec("-", "2.3", "ap1.3", "9")}, false, ""},
        {"one missing", {base, a0, a2}, false, "ap1.1 (record 2) is missing"},
        {"one twice", {base, a0, a1, a1, a2}, false, "twice"},
        {"one altered", {base, a0, rec("-", "2.5", "ap1.1", "9"), a2}, false, "acknowledged as"},
        {"one of another form", {base, a0, a1, a2, rec("Z", "2.3", "ap1.3", "9")}, false, "not as appended"},
        {"the first ones removed on purpose", {base, a2}, true, ""},
        {"all removed on purpose", {base}, true, ""},
        {"a later one gone, an earlier kept", {base, a0, a2}, true, "though the earlier ap1.0 is there"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, because take_out_appends removes the appended records from
        // it in place.
        State seen{{"db.t", c.records}};
        const std::vector<std::string> problems = crash::take_out_appends(seen, "db.t", t, acks, c.may_be_gone);
        // The appends come out even when they are doubled, altered or malformed, so that what is
        // left can be compared with the states of the change and one fault is not told twice.
        EXPECT_EQ(seen.at("db.t"), std::vector<std::string>{base});
        if (*c.problem == '\0') {
            EXPECT_TRUE(problems.empty()) << problems.front();
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        }
    }
}

TEST(CrashCheck, AcknowledgementsReadBackAsWritten) {
    lgtest::TempDir dir;
    const Ack ack{"ap2.7", 41, rec("-", "2.0", "ap2.7", "9")};
    // A line cut short by a kill is no acknowledgement.
    lgtest::write_file(dir.file("acks"), crash::ack_line(ack) + "ap2.8 42");
    // The cut line gives its tag and number but no record, and must be dropped without harming the
    // whole line before it.
    const std::vector<Ack> read = crash::read_acks(dir.file("acks"));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].tag, ack.tag);
    EXPECT_EQ(read[0].number, ack.number);
    EXPECT_EQ(read[0].record, ack.record);
}

TEST(CrashCheck, NamesLeftBesideTheTablesAreDebris) {
    lgtest::TempDir dir;
    const std::vector<std::string> kept = {"demo", "demo.arrival", "dst.origin", "new", ".%demo.arrival", "view.a",
                                           "view.b"};
    // The name demo.arrival.torn-1 is expected here while dst.origin.torn-1 below is not: this one
    // is written empty, that one holds part of a record.
    const std::vector<std::string> left = {".demo.arrival.rewrite", ".demo.change",        ".demo.arrival.after",
                                           ".new.arrival.12.0.new", "demo.arrival.fixids", "demo.arrival.torn-1"};
    for (const auto &names : {kept, left})
        for (const std::string &name : names) lgtest::write_file(dir.file(name), "");
    // A piece of one record moved out of a table by the healing of a torn
    // append is how that is kept; a whole record or more is not.
    lgtest::write_file(dir.file("dst.origin.torn-1"), "   12.5  ");
    lgtest::write_file(dir.file("dst.origin.torn-2"), "whole record\n");
    // The content would do as a piece, but the ending is no number, so the name is not one the
    // healing gives.
    lgtest::write_file(dir.file("dst.origin.torn-x"), "piece");
    std::vector<std::string> expected = left;
    expected.push_back("dst.origin.torn-2");
    expected.push_back("dst.origin.torn-x");
    // The lists are compared element by element, so the expected names must be in sorted order, as
    // debris returns them.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(crash::debris(dir.path()), expected);
}

TEST(CrashCheck, SnapshotsReadBackAsWritten) {
    Table t = small_table();
    t.path = "/x/db.t";
    t.records = {rec("A", "1", "x", "1"), rec("B", "2", "x", "1")};
    // The second table has no path and no records, so the empty values must survive the trip as
    // well.
    crash::Tables tables{{"db.t", t}, {"db.u", small_table()}}, read;
    std::string why;
    ASSERT_TRUE(crash::parse_snapshot(crash::snapshot_text(tables), &read, &why)) << why;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.at("db.t").records, t.records);
    EXPECT_EQ(read.at("db.t").path, t.path);
    EXPECT_EQ(read.at("db.t").null, t.null);
    EXPECT_EQ(read.at("db.t").fields.at("auth").offset, 12);
    EXPECT_TRUE(read.at("db.u").path.empty());
    const std::string text = crash::snapshot_text(tables);
    // A snapshot cut short, here by its last 30 bytes, must be refused and not taken for a smaller
    // set of tables.
    EXPECT_FALSE(crash::parse_snapshot(text.substr(0, text.size() - 30), &read, &why));
}

TEST(CrashCheck, AReadFitsAStateWholeOrIsAWrongCountOrAMixedRow) {
    const std::string a = rec("A", "1", "x", "1"), b = rec("B", "2", "x", "1"), c = rec("C", "3", "x", "1"),
                      d = rec("D", "4", "x", "1");
    crash::ReaderStates states;
    states.null = small_table().null;
    // Two states share the count of three, so {b, c, b} fits each of them in part and neither
    // whole. With a stride of 2 the marking places are 0 and 2, hence the null records allowed in
    // place of a and c but not of b.
    states.states = {{a, b, c, d}, {b, c, d}, {d, c, b}};
    // Records caught part way through a copy over them: of the null
    // record, and of another record.
    const std::string a_marking = states.null.substr(0, 10) + a.substr(10), b_moving = c.substr(0, 10) + b.substr(10);
    const struct {
        const char *what;
        long stride;
        std::vector<std::string> read;
        crash::Fit fit;
    } cases[] = {
        {"the first state", 0, {a, b, c, d}, crash::Fit::whole},
        {"a later state", 0, {d, c, b}, crash::Fit::whole},
        {"a count no state has", 0, {a, b}, crash::Fit::wrong_count},
        {"rows of two states", 0, {b, c, b}, crash::Fit::mixed_row},
        {"a row of none", 0, {b, c, rec("E", "5", "x", "1")}, crash::Fit::mixed_row},
        {"marks being made", 2, {states.null, b, states.null, d}, crash::Fit::whole},
        {"a null record where none is marked", 2, {a, states.null, c, d}, crash::Fit::mixed_row},
        {"a null record with no crunches", 0, {states.null, b, c, d}, crash::Fit::mixed_row},
        {"a record caught while marked", 2, {a_marking, b, c, d}, crash::Fit::half_marked},
        {"a record caught while marked where none is marked", 2, {states.null, states.null.substr(0, 10) + b.substr(10), c, d},
         crash::Fit::mixed_row},
        {"a record caught while another was copied over it", 2, {b_moving, c, d}, crash::Fit::mixed_row},
    };
    lgtest::TempDir dir;
    // In a_marking the null record's first ten bytes meet the rest of a, giving a time of -1.1
    // that neither has; still each byte is from one of the two, at marking place 0. In b_moving
    // the leading C is neither b's nor the null record's, so the same place does not excuse it.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        states.stride = k.stride;
        // Through the file the readers read.
        crash::ReaderStates read;
        std::string why;
        ASSERT_TRUE(crash::write_reader_states(dir.file("states"), states));
        ASSERT_TRUE(crash::read_reader_states(dir.file("states"), &read, &why)) << why;
        EXPECT_EQ(crash::fit_states(k.read, read, &why), k.fit) << why;
    }
}

}  // namespace
