// Remarks: lines cut to the remark field, numbered on from the last one,
// read back in table order, and numbered once each when several processes
// add to one remark at once.
#include <cstdlib>
#include <cstring>
#include <set>

#include "services_fixture.h"
#include "unchecked_add.h"

namespace servicestest {
namespace {

using lgtest::take_messages;

// Checks how dbadd_remark splits text into numbered rows of the remark table and how dbget_remark
// joins the rows of one comment id again. remark_lines shows the stored rows, remark_of the text a
// caller gets, and the defaulted equality lets whole rows be compared. RemarkTest opens a database
// with two origin records and points origin at the first. The line cutter cplin is also tested
// alone, without a database. The forking tests close the database, let each child open its own,
// and reopen it to inspect the result.
struct RemarkLine {
    long commid, lineno;
    std::string text;
    bool operator==(const RemarkLine &) const = default;
};

// Rows come in record order, not sorted by lineno, so back() on the result is the row added last.
std::vector<RemarkLine> remark_lines(Dbptr db) {
    Dbptr r = dblookup(db, nullptr, const_cast<char *>("remark"), nullptr, nullptr);
    long count = 0;
    dbquery(r, dbRECORD_COUNT, &count);
    std::vector<RemarkLine> out;
    for (r.record = 0; r.record < count; r.record++) {
        RemarkLine line{};
        char text[256];
        dbgetv(r, nullptr, "commid", &line.commid, "lineno", &line.lineno, "remark", text, nullptr);
        line.text = text;
        out.push_back(line);
    }
    return out;
}

// Folds the three outcomes into one string: a failure, success with the pointer still null, and
// text. The text belongs to the caller, so it is copied and then freed.
std::string remark_of(Dbptr record) {
    char *text = nullptr;
    if (dbget_remark(record, &text) != 0) return "(failed)";
    if (!text) return "(none)";
    std::string s = text;
    std::free(text);
    return s;
}

class RemarkTest : public ServicesTest {
  protected:
    // The base SetUp runs first because it clears the environment settings that could change how
    // open_db behaves.
    void SetUp() override {
        ServicesTest::SetUp();
        db = open_db();
        add_origins(db, {1, 2});
        origin = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
        origin.record = 0;
    }
    Dbptr db{}, origin{};
};

TEST_F(RemarkTest, TwoLinesGetANewCommentIdAndComeBackWithTheirNewlines) {
    EXPECT_EQ(remark_of(origin), "(none)");
    char text[] = "first line\nsecond line";
    ASSERT_EQ(dbadd_remark(origin, text), 0) << take_messages();
    long commid = 0;
    // The new comment id must also have been written back into the origin record, since that is
    // the link by which the remark is found again.
    ASSERT_EQ(dbgetv(origin, nullptr, "commid", &commid, nullptr), 0);
    EXPECT_EQ(commid, 1);
    EXPECT_EQ(remark_lines(db), (std::vector<RemarkLine>{{1, 1, "first line"}, {1, 2, "second line"}}));
    // Each stored line comes back with a newline, even the last, which had none in the input.
    EXPECT_EQ(remark_of(origin), "first line\nsecond line\n");
    // More text numbers on; the other record's remark is its own.
    char more[] = "third";
    ASSERT_EQ(dbadd_remark(origin, more), 0);
    EXPECT_EQ(remark_lines(db).back(), (RemarkLine{1, 3, "third"}));
    // Dbptr is a plain value, so moving the copy to record 1 leaves origin on record 0.
    Dbptr second = origin;
    second.record = 1;
    char other[] = "other";
    ASSERT_EQ(dbadd_remark(second, other), 0);
    EXPECT_EQ(remark_of(second), "other\n");
    EXPECT_EQ(remark_of(origin), "first line\nsecond line\nthird\n");
}

TEST_F(RemarkTest, LinesComeBackInTableOrderAndNumberOnFromTheLargest) {
    // Setting commid by hand ties the rows added below to this record. They go in with lineno 3, 1
    // and 2, and a row of comment 6 stands among them.
    ASSERT_EQ(dbputv(origin, nullptr, "commid", 5L, nullptr), 0);
    ASSERT_GE(lgtest::add_unchecked(db, "remark", "commid", 5L, "lineno", 3L, "remark", "c", nullptr), 0);
    ASSERT_GE(lgtest::add_unchecked(db, "remark", "commid", 5L, "lineno", 1L, "remark", "a", nullptr), 0);
    ASSERT_GE(lgtest::add_unchecked(db, "remark", "commid", 6L, "lineno", 9L, "remark", "x", nullptr), 0);
    ASSERT_GE(lgtest::add_unchecked(db, "remark", "commid", 5L, "lineno", 2L, "remark", "b", nullptr), 0);
    EXPECT_EQ(remark_of(origin), "c\na\nb\n");
    char text[] = "d";
    ASSERT_EQ(dbadd_remark(origin, text), 0);
    // The next number is one above the largest lineno of comment 5, so 3 gives 4. Counting from
    // the last row of that comment would give 3 again, and counting over the whole table would
    // give 10.
    EXPECT_EQ(remark_lines(db).back(), (RemarkLine{5, 4, "d"}));
}

TEST_F(RemarkTest, LongLinesBreakAtTheirLastBlankWithinTheWidth) {
    Dbptr r = dblookup(db, nullptr, const_cast<char *>("remark"), const_cast<char *>("remark"), nullptr);
    long width = 0;
    ASSERT_GE(dbquery(r, dbFIELD_SIZE, &width), 0);
    // The word plus " tail end" comes to one character less than the width, so "of" no longer fits
    // and the cut falls on the blank before it. The second line has no blank, so it is cut at the
    // full width and leaves five characters.
    const std::string word(static_cast<size_t>(width) - 10, 'w');
    const std::string unbroken(static_cast<size_t>(width) + 5, 'u');
    std::string text = word + " tail end of it\n" + unbroken;
    ASSERT_EQ(dbadd_remark(origin, text.data()), 0) << take_messages();
    std::vector<std::string> lines;
    for (const RemarkLine &l : remark_lines(db)) lines.push_back(l.text);
    EXPECT_EQ(lines, (std::vector<std::string>{word + " tail end", "of it", unbroken.substr(0, width), "uuuuu"}));
}

TEST(Cplin, CutsAtNewlinesBlanksOrTheWidth) {
    struct Case {
        const char *text;
        int lmax;
        std::vector<std::string> lines;
    };
    // The blank or newline at a cut is dropped. In "aaa bbb ccc ddd" with width 8 the last blank
    // within reach is the eighth character, giving "aaa bbb" and "ccc ddd". A newline just after a
    // full line makes no empty line of its own, and a blank at the very start is not used as a
    // cut, so " leading" with width 4 begins with " lea".
    const Case cases[] = {
        {"one\ntwo", 10, {"one", "two"}},
        {"exactly10!\nnext", 10, {"exactly10!", "next"}},
        {"exactly10!", 10, {"exactly10!"}},
        {"aaa bbb ccc ddd", 8, {"aaa bbb", "ccc ddd"}},
        {"aaaaaaaa bbb", 8, {"aaaaaaaa", "bbb"}},
        {"aaaaaaaaaaaa", 5, {"aaaaa", "aaaaa", "aa"}},
        {"\n\nx", 5, {"", "", "x"}},
        {" leading", 4, {" lea", "ding"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        char *rest = text.data();
        std::vector<std::string> lines;
        // The cap of ten lines ends the loop even if rest stops moving forward.
        while (*rest && lines.size() < 10) {
            char *line = nullptr;
            cplin(&line, &rest, c.lmax);
            // Reading at most lmax characters means a line of full width needs no zero byte after
            // it.
            lines.emplace_back(line, strnlen(line, static_cast<size_t>(c.lmax)));
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(RemarkTest, ForkedWritersNumberTheLinesOfOneRemarkOnce) {
    ASSERT_EQ(dbputv(origin, nullptr, "commid", 7L, nullptr), 0);
    // Closed before forking, so that the children share the files but not an open handle.
    dbclose(db);
    constexpr int kChildren = 6, kEach = 20;
    std::vector<pid_t> pids;
    for (int c = 0; c < kChildren; c++)
        pids.push_back(lgtest::start_child([&, c] {
            Dbptr mine{};
            std::string p = path();
            if (dbopen(p.data(), const_cast<char *>("r+"), &mine) != 0) return 2;
            Dbptr record = dblookup(mine, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
            record.record = 0;
            for (int k = 0; k < kEach; k++) {
                // Two lines to a call, so numbers would collide if another writer could slip in
                // between finding the largest lineno and adding the rows.
                std::string text = "child " + std::to_string(c) + " line " + std::to_string(k) + "\nsecond";
                if (dbadd_remark(record, text.data()) != 0) return 3;
            }
            return 0;
        }));
    for (pid_t pid : pids) EXPECT_EQ(lgtest::wait_child(pid), 0);
    db = open_db();
    std::set<long> numbers;
    for (const RemarkLine &l : remark_lines(db)) {
        EXPECT_EQ(l.commid, 7);
        EXPECT_TRUE(numbers.insert(l.lineno).second) << "line " << l.lineno << " numbered twice";
    }
    // Six children with 20 calls of two lines each make 240 distinct numbers.
    EXPECT_EQ(numbers.size(), size_t{kChildren * kEach * 2});
}

TEST_F(RemarkTest, ForkedWritersGivingRecordsTheirFirstRemarkShareOneCommentId) {
    constexpr long kRecords = 20;
    constexpr int kChildren = 6;
    std::vector<long> orids;
    // These are orids 3 to 22. SetUp already added two origins, so the new ones are records 2 to
    // 21.
    for (long i = 3; i < 3 + kRecords; i++) orids.push_back(i);
    add_origins(db, orids);
    dbclose(db);
    std::vector<pid_t> pids;
    for (int c = 0; c < kChildren; c++)
        pids.push_back(lgtest::start_child([&, c] {
            Dbptr mine{};
            std::string p = path();
            if (dbopen(p.data(), const_cast<char *>("r+"), &mine) != 0) return 2;
            Dbptr record = dblookup(mine, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
            // All children walk the records in the same order, which makes them compete to give
            // each one its first comment id.
            for (record.record = 2; record.record < 2 + kRecords; record.record++) {
                std::string text = "child " + std::to_string(c);
                if (dbadd_remark(record, text.data()) != 0) return 3;
            }
            return 0;
        }));
    for (pid_t pid : pids) EXPECT_EQ(lgtest::wait_child(pid), 0);
    db = open_db();
    Dbptr record = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    for (record.record = 2; record.record < 2 + kRecords; record.record++) {
        // Every child's line is in the remark the record names: none was
        // left behind under a comment id that another writer overwrote.
        const std::string text = remark_of(record);
        for (int c = 0; c < kChildren; c++)
            EXPECT_NE(text.find("child " + std::to_string(c) + "\n"), std::string::npos)
                << "record " << record.record << ": " << text;
    }
    // Twenty records with one line from each of six children make 120 rows, so no line was lost or
    // stored twice.
    EXPECT_EQ(remark_lines(db).size(), size_t{kRecords * kChildren});
}

}  // namespace
}  // namespace servicestest
