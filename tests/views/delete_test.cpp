// Deleting, marking, crunching, truncating and destroying: the records
// and files left, the indexes kept right, the refusals of read-only
// tables and databases, and a crunch racing an appender in another
// process.
#include <sys/stat.h>

#include "views_fixture.h"

namespace viewstest {
namespace {

// Exercises the calls that remove records, and checks each result in up to three places: the
// values read through the library, the size of the table's file, and a lookup through an index.
// The fixture opens one writable database and keeps its word table; numbered fills a table so that
// n starts out equal to the record number, which makes every later shift visible. Further
// databases are opened beside it for the read-only, destroy and locking tests, the last of which
// forks a child that appends.
class DeleteTest : public ViewsTest {
  protected:
    void SetUp() override {
        ViewsTest::SetUp();
        db = open();
        word = table(db, "word");
    }
    void numbered(Dbptr t, long count, long from = 0) {
        for (long i = from; i < from + count; i++)
            ASSERT_GE(dbaddv(t, nullptr, "k", "w", "n", i, nullptr), 0) << take_messages();
    }
    std::vector<std::string> ns(Dbptr t) { return texts_of(t, "n"); }
    long file_records(const char *name = "word") {
        struct stat st {};
        if (stat(table_file(name).c_str(), &st) != 0) return -1;
        return static_cast<long>(st.st_size) / 9;  // "w    " + n + newline: 4 + 1 + 8 + 1
    }
    // Records found through an index on n, by value.
    long found(long n) {
        // The value sought is put into the scratch record, and dbmatches then looks for records of
        // word that agree with it on n.
        Dbptr key = word;
        key.record = dbSCRATCH;
        dbputv(key, nullptr, "n", n, nullptr);
        Tbl *list = nullptr;
        Hook *hook = nullptr;
        ListOwner p{names({"n"})};
        dbmatches(key, word, &p.t, &p.t, &hook, &list);
        ListOwner own{list};
        free_hook(&hook);
        // The list holds record numbers cast to pointers. One match gives its record number, none
        // gives -1 and two give -3, so a wrong number of matches can't pass for a record.
        return maxtbl(list) == 1 ? reinterpret_cast<long>(gettbl(list, 0)) : -maxtbl(list) - 1;
    }
    Dbptr db{}, word{};
};

TEST_F(DeleteTest, DeleteMovesLaterRecordsDownAndRenumbersIndexes) {
    numbered(word, 3);
    EXPECT_EQ(found(2), 2);  // builds the index
    // Record 0 goes, so the record with n 2 moves from number 2 to number 1, and the index must
    // follow it.
    ASSERT_EQ(dbdelete(at(word, 0)), 0) << take_messages();
    EXPECT_EQ(ns(word), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(lgtest::read_file(table_file("word")).size(), 2u * 14);
    EXPECT_EQ(found(2), 1);
    EXPECT_EQ(found(0), -1);
    // Two refusals: a record number past the end, and a pointer to the whole table instead of one
    // record.
    EXPECT_EQ(dbdelete(at(word, 5)), dbINVALID);
    EXPECT_EQ(dbdelete(word), dbINVALID);
    take_messages();
}

TEST_F(DeleteTest, MarkNullsARecordKeepingItsNumber) {
    numbered(word, 3);
    EXPECT_EQ(found(1), 1);
    ASSERT_EQ(dbmark(at(word, 1)), 0) << take_messages();
    // Marking doesn't shift anything: the count stays 3 and n 2 is still found at record 2. Only
    // the marked record's own index entry goes.
    EXPECT_EQ(count_of(word), 3);
    Dbptr n = dblookup(word, nullptr, nullptr, const_cast<char *>("n"), nullptr);
    n.record = 1;
    EXPECT_EQ(dbis_null(n), 1);
    EXPECT_EQ(found(1), -1) << "the marked record is still in the index";
    EXPECT_EQ(found(2), 2);
}

TEST_F(DeleteTest, CrunchSqueezesOutMarkedRecordsAndDropsIndexes) {
    numbered(word, 5);
    // With nothing marked, a crunch must leave every record in place.
    ASSERT_EQ(dbcrunch(word), 0);
    EXPECT_EQ(ns(word), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    // This lookup makes sure an index exists before the records move, so that a stale one would
    // show below.
    EXPECT_EQ(found(4), 4);
    ASSERT_EQ(dbmark(at(word, 1)), 0);
    ASSERT_EQ(dbmark(at(word, 3)), 0);
    ASSERT_EQ(dbcrunch(word), 0) << take_messages();
    // Records 1 and 3 are squeezed out, so n 2 moves to record 1 and n 4 to record 2.
    EXPECT_EQ(ns(word), (std::vector<std::string>{"0", "2", "4"}));
    EXPECT_EQ(lgtest::read_file(table_file("word")).size(), 3u * 14);
    // An index made before the crunch would give record 4 for n 4.
    EXPECT_EQ(found(4), 2);
    EXPECT_EQ(found(2), 1);
}

TEST_F(DeleteTest, TruncateCutsToTheFirstRecords) {
    numbered(word, 4);
    EXPECT_EQ(found(3), 3);
    struct Case {
        long n;
        std::vector<std::string> left;
    } cases[] = {{10, {"0", "1", "2", "3"}}, {4, {"0", "1", "2", "3"}}, {2, {"0", "1"}}, {0, {}}};
    // The cases share one table and so must run from the largest n down. A length past the end, 10
    // of 4 records, neither fails nor extends the file.
    for (const Case &c : cases) {
        ASSERT_EQ(dbtruncate(word, c.n), 0) << take_messages();
        EXPECT_EQ(ns(word), c.left) << c.n;
        EXPECT_EQ(lgtest::read_file(table_file("word")).size(), c.left.size() * 14);
    }
    // The table is empty now, so the new record with n 3 becomes record 0. An old index entry for
    // n 3 would still point to record 3 or add a second match.
    numbered(word, 1, 3);
    EXPECT_EQ(found(3), 0) << "an entry of a removed record survived";
    EXPECT_EQ(dbtruncate(at(word, 0), 1), dbINVALID);
    EXPECT_NE(take_messages().find("dbtruncate requires db pointer to table\n"), std::string::npos);
}

TEST_F(DeleteTest, ReadOnlyTablesAreRefused) {
    numbered(word, 3);
    const std::string before = lgtest::read_file(table_file("word"));
    // The read-only database gets a byte copy of the filled table before it is opened, so there
    // are three records that a call could damage.
    lgtest::write_file(table_file("word", "ro"), before);
    Dbptr ro = open("ro", "r");
    Dbptr rword = table(ro, "word");
    ASSERT_EQ(count_of(rword), 3);
    struct Case {
        const char *what;
        std::function<int()> call;
        const char *message;
    } cases[] = {
        {"delete", [&] { return dbdelete(at(rword, 0)); }, "dbdelete: Table word ("},
        {"mark", [&] { return dbmark(at(rword, 0)); }, "dbmark: Table word ("},
        {"crunch", [&] { return dbcrunch(rword); }, "dbcrunch : Table word ("},
        {"truncate", [&] { return dbtruncate(rword, 1); }, "dbtruncate: Table word ("},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), dbINVALID) << c.what;
        const std::string messages = take_messages();
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.what << ": " << messages;
        EXPECT_NE(messages.find("is opened read-only and can't be modified.\n"), std::string::npos) << c.what;
        // Comparing the whole file after each call also catches a change made before the refusal.
        EXPECT_EQ(lgtest::read_file(table_file("word", "ro")), before) << c.what;
    }
}

TEST_F(DeleteTest, DestroyRemovesEveryFileUnlessReadOnly) {
    numbered(word, 2);
    numbered(table(db, "left"), 1);
    lgtest::write_file(table_file("word", "ro"), lgtest::read_file(table_file("word")));
    lgtest::write_file(dir.file("ro"), "views\n");
    Dbptr ro{};
    // dbopen takes a char *, so the path is kept in a non-const string that outlives the call.
    std::string ro_path = dir.file("ro");
    ASSERT_EQ(dbopen(ro_path.data(), const_cast<char *>("r"), &ro), 0);
    EXPECT_NE(dbdestroy(ro), 0);
    EXPECT_NE(take_messages().find("Can't destroy a database opened read-only.\n"), std::string::npos);
    EXPECT_TRUE(is_file(table_file("word", "ro").c_str()));
    EXPECT_TRUE(is_file(dir.file("ro").c_str()));
    dbclose(ro);

    Dbptr other{};
    lgtest::write_file(dir.file("gone"), "views\n");
    std::string gone = dir.file("gone");
    ASSERT_EQ(dbopen(gone.data(), const_cast<char *>("r+"), &other), 0);
    numbered(table(other, "word"), 2);
    EXPECT_EQ(dbdestroy(other), 0) << take_messages();
    EXPECT_FALSE(is_file(table_file("word", "gone").c_str()));
    EXPECT_FALSE(is_file(dir.file("gone").c_str()));
    // The fixture's own word table has the same name as the destroyed one, in the same directory
    // tree.
    EXPECT_TRUE(is_file(table_file("word").c_str())) << "another database's table went too";
}

// A crunch shortens the file while another process appends to it: with
// the table lock held across the crunch no appended record is lost.
TEST_F(DeleteTest, CrunchRacingAnAppenderLosesNoRecord) {
    // Set before the database is opened, and kept until the test ends, so that parent and child
    // both work under the same locking mode.
    lgtest::ScopedEnv locks("DBLOCKS", std::string("local"));
    Dbptr ldb = open("locked");
    Dbptr lword = table(ldb, "word");
    // These records have n from 0 to 399 and the child's start at 1000, so the two kinds can be
    // told apart at the end.
    numbered(lword, 400);
    constexpr long kAppended = 300;
    const pid_t child = lgtest::start_child([&] {
        for (long i = 0; i < kAppended; i++)
            if (dbaddv(lword, nullptr, "k", "a", "n", 1000 + i, nullptr) < 0) return 1;
        return 0;
    });
    long marked = 0;
    for (long round = 0; round < 60; round++) {
        // Each crunch shifts the rest down, so round r marks the record with n 2r: 0, then 2, up
        // to 118. Those are all original records, never one of the child's.
        if (dbmark(at(lword, round)) == 0) marked++;
        ASSERT_EQ(dbcrunch(lword), 0) << take_messages();
    }
    ASSERT_EQ(lgtest::wait_child(child), 0);
    // The child has ended, so this last crunch runs alone before the records are counted.
    ASSERT_EQ(dbcrunch(lword), 0);
    const std::vector<std::string> left = texts_of(lword, "n");
    // If all 60 marks succeed, 400 - 60 + 300 = 640 records remain. Only marks that succeeded are
    // subtracted.
    EXPECT_EQ(static_cast<long>(left.size()), 400 - marked + kAppended);
    // Counted separately, because a lost appended record could be offset in the total by a marked
    // one that stayed.
    long appended = 0;
    for (const std::string &n : left)
        if (std::stol(n) >= 1000) appended++;
    EXPECT_EQ(appended, kAppended);
}

}  // namespace
}  // namespace viewstest
