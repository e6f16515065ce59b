// Record listings: the range a pointer designates, field texts at their
// widths, the renderings of expression values by type, the marks of
// unknown names and failed expressions, and the heading line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "views_fixture.h"

namespace viewstest {
namespace {

// What a listing call writes to its stream, and what it returns.
struct Written {
    std::string text;
    // In the row listings tested here it is 0 when each item could be written and -1 when one had
    // to be marked as unknown or bad.
    int status = 0;
};

// Runs the call on a stream that grows in memory, so a listing can be compared as a string without
// a file on disk.
Written written(const std::function<int(FILE *)> &call) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    Written w;
    w.status = call(f);
    // The stream has to be closed before buf and len are read, since they are only brought up to
    // date by a flush or a close. The buffer is then the caller's to free.
    std::fclose(f);
    w.text.assign(buf, len);
    std::free(buf);
    return w;
}

class SelectTest : public ViewsTest {
  protected:
    // This override replaces the fixture's SetUp, which runs only because it is called here.
    void SetUp() override {
        ViewsTest::SetUp();
        db = open();
        arrival = table(db, "arrival");
        word = table(db, "word");
    }
    void arrivals() {
        // dbaddv takes variadic arguments and can't convert them, so the struct fixes their types:
        // 101 is passed as a double and 10 as a long. BBKXYZ fills the six characters of sta,
        // while AAK leaves padding to be seen.
        const struct {
            const char *sta;
            double time;
            long arid;
        } rows[] = {{"AAK", 100.5, 10}, {"BBKXYZ", 101, 11}, {"AAK", 102, 12}};
        for (auto &r : rows)
            ASSERT_GE(dbaddv(arrival, nullptr, "sta", r.sta, "time", r.time, "arid", r.arid, nullptr), 0) << take_messages();
    }
    Written list(Dbptr at, std::initializer_list<const char *> items) {
        // The owner stays alive until written has returned, so the list of names is there for the
        // whole call.
        ListOwner t{names(items)};
        return written([&](FILE *f) { return dbselect(at, t.t, f); });
    }
    Written heading(Dbptr at, std::initializer_list<const char *> items) {
        ListOwner t{names(items)};
        return written([&](FILE *f) { return dbselect_hdr(at, t.t, f); });
    }
    // The records [s, e) of db, as a bundle names them.
    static Dbptr range(Dbptr db, long s, long e) {
        // The field holds the end, one past the last record, so range(word, 4, 5) designates
        // record 4 alone.
        db.record = s;
        db.field = e;
        return db;
    }
    Dbptr db{}, arrival{}, word{};
};

// With no rows, even the unknown name goes unmarked and the status stays 0. The heading is left
// out completely, without so much as a newline.
TEST_F(SelectTest, AnEmptyTableWritesNothingAtAll) {
    const Written rows = list(arrival, {"sta", "arid + 1", "nosuch"});
    EXPECT_EQ(rows.text, "");
    EXPECT_EQ(rows.status, 0);
    const Written head = heading(arrival, {"sta", "arid + 1"});
    EXPECT_EQ(head.text, "");
    EXPECT_EQ(head.status, 0);
}

TEST_F(SelectTest, TheRangeIsTheTableABundleOrOneRecord) {
    // n counts up with the records, so the numbers in a listing show which records it reached.
    long n = 0;
    for (const char *k : {"a", "a", "b", "b", "b", "c"})
        ASSERT_GE(dbaddv(word, nullptr, "k", k, "n", n++, nullptr), 0) << take_messages();
    Dbptr g = dbgroup(word, ListOwner{names({"k"})}.t, nullptr, 0);
    ASSERT_GE(g.table, 0) << take_messages();
    Dbptr bundle{};
    // Row 1 of the grouping is the second key, b, whose bundle covers records 2 to 4.
    ASSERT_EQ(dbgetv(at(g, 1), nullptr, "bundle", &bundle, nullptr), 0) << take_messages();
    Dbptr scratch = at(word, dbSCRATCH);
    // The scratch record is filled before any case runs, so the whole-table case also shows that
    // it isn't listed among the table's records.
    ASSERT_EQ(dbputv(scratch, nullptr, "k", "z", "n", 77L, nullptr), 0) << take_messages();
    struct Case {
        const char *what;
        Dbptr at;
        std::string text;
    } cases[] = {
        {"whole table", word, "a           0\na           1\nb           2\nb           3\nb           4\nc           5\n"},
        {"one bundle", bundle, "b           2\nb           3\nb           4\n"},
        {"one record", range(word, 4, 5), "b           4\n"},
        {"scratch record", scratch, "z          77\n"},
    };
    for (const Case &c : cases) {
        const Written w = list(c.at, {"k", "n"});
        EXPECT_EQ(w.text, c.text) << c.what;
        EXPECT_EQ(w.status, 0) << c.what;
    }
}

// An unknown name doesn't end the row: it is marked on every line, the arid column still follows,
// and only the status tells of the failure.
TEST_F(SelectTest, AFieldListsAtItsWidthAndAnUnknownNameIsMarked) {
    arrivals();
    const Written w = list(arrival, {"sta", "nosuch", "arid"});
    EXPECT_EQ(w.text,
              "AAK     *no 'nosuch'*       10\n"
              "BBKXYZ  *no 'nosuch'*       11\n"
              "AAK     *no 'nosuch'*       12\n");
    EXPECT_EQ(w.status, -1);
}

TEST_F(SelectTest, ExpressionValuesAreRenderedByTheirType) {
    arrivals();
    char real[32];
    // The string is freed through std::free and has to outlive the table below, which uses its
    // text and length.
    std::unique_ptr<char, void (*)(void *)> time(strtime(100.75), std::free);
    struct Case {
        const char *expr;
        std::string first;  // the text for record 0
    } cases[] = {
        {"sta == \"AAK\"", "true "},
        {"sta != \"AAK\"", "false"},
        {"\"abc\"", "abc       "},
        {"sta . \"-\" . sta", "AAK-AAK   "},
        {"arid * 3", "      30"},
        {"arid / 4.0", std::string(15 - std::strlen(strdbl(2.5, real)), ' ') + strdbl(2.5, real)},
        {"time + 0.25", time.get() + std::string(24 - std::strlen(time.get()), ' ')},
    };
    for (const Case &c : cases) {
        // Only record 0 is listed, with arid 10 and time 100.5. So arid * 3 is 30 in eight
        // columns, arid / 4.0 is 2.5 set right in 15, and time + 0.25 is 100.75 set left in 24.
        const Written w = list(range(arrival, 0, 1), {c.expr});
        EXPECT_EQ(w.text, c.first + "\n") << c.expr;
        EXPECT_EQ(w.status, 0) << c.expr << take_messages();
    }
}

TEST_F(SelectTest, AnExpressionThatFailsIsMarkedAndTheListingGoesOn) {
    arrivals();
    // The first text is incomplete and the second names an unknown field. Both get the same mark,
    // and arid is still listed beside it.
    for (const char *bad : {"sta ==", "nosuch + 1"}) {
        const Written w = list(arrival, {"arid", bad});
        EXPECT_EQ(w.text,
                  "      10 ***Bad Expression***\n"
                  "      11 ***Bad Expression***\n"
                  "      12 ***Bad Expression***\n")
            << bad;
        EXPECT_EQ(w.status, -1) << bad;
        take_messages();
    }
    // A range running past the table's end: the record that is not there
    // reads as nothing, its field keeping the column.
    const Written w = list(range(arrival, 2, 4), {"sta", "arid + 1"});
    // The range covers record 2, whose arid of 12 gives 13, and record 3, although the table ends
    // at record 2.
    EXPECT_EQ(w.text,
              "AAK          13\n"
              "       ***Bad Expression***\n");
    EXPECT_EQ(w.status, -1);
}

TEST_F(SelectTest, TheHeadingGivesEachItemTheWidthOfItsColumn) {
    arrivals();
    const Written w = heading(arrival, {"sta", "arid", "sta == \"AAK\"", "arid * 3", "arid / 4.0", "time + 0.25",
                                        "sta . \"-long-\"", "\"ab\"", "nosuch"});
    // Names are set right in their columns: arid in 8, time + 0.25 in 24. An item longer than its
    // values, such as the comparison with its 12 characters, takes its own length. The unknown
    // name gets 13, the length of the mark *no 'nosuch'* that the rows show.
    EXPECT_EQ(w.text,
              "   sta "
              "    arid "
              "sta == \"AAK\" "
              "arid * 3 "
              "arid / 4.0 "
              "             time + 0.25 "
              "sta . \"-long-\" "
              "\"ab\" "
              "       nosuch "
              "\n");
    // The heading succeeds although nosuch is unknown, whereas listing the rows with such a name
    // returns -1.
    EXPECT_EQ(w.status, 0);
    // A text value longer than the item widens its column.
    EXPECT_EQ(heading(range(arrival, 1, 3), {"sta . sta"}).text, "   sta . sta \n");
}

TEST_F(SelectTest, AHeadingOfAnExpressionThatDoesNotCompileSaysSo) {
    arrivals();
    std::string text;
    // The complaint goes to stderr, so the heading is made inside the capture and its text handed
    // out through the reference.
    const std::string complaint = lgtest::stderr_of([&] { text = heading(arrival, {"arid", "arid +"}).text; });
    EXPECT_EQ(text, "    arid **arid +** \n");
    EXPECT_NE(complaint.find("Can't compile 'arid +'"), std::string::npos) << complaint;
}

}  // namespace
}  // namespace viewstest
