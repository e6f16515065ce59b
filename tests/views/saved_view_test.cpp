// Saved views: the bytes written for views and base tables, reading back in
// another process, the staleness rule and standard input, the lookup of a
// saved view by name, and the refusal of damaged or foreign files.
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "views/p_saved_views.h"
#include "views_fixture.h"

namespace viewstest {
namespace {

// Writes views to files and reads them back, checking the exact bytes, the rows recovered and the
// message for each refusal. A saved view is a text header naming the view, its database and its
// tables, followed by raw Dbptr structures, one per table for each row. Tests either let
// dbwrite_view produce such a file or assemble one from header() and bytes_of(), so that a single
// detail can be wrong. SetUp must open the database and add the linked rows first, because the
// expected headers use its path and ids and the expected rows its record counts. Cases that
// replace standard input or close the database run in a child process, whose exit code tells which
// check failed.
class SavedViewTest : public ViewsTest {
  protected:
    void SetUp() override {
        ViewsTest::SetUp();
        db = open();
        arrival = table(db, "arrival");
        assoc = table(db, "assoc");
        // An ASSERT inside the helper leaves only the helper. This wrapper stops SetUp as well, so
        // no test goes on with half the rows.
        ASSERT_NO_FATAL_FAILURE(add_linked_arrivals(arrival, assoc));
        database_path = dir.file("db");
    }

    // The join of arrival and assoc: three rows over two tables.
    Dbptr join() {
        // No join keys are given, so dbjoin picks them itself. The name "joined" matters: it
        // appears in the written header, and a test below uses it as a table name that must be
        // refused.
        Dbptr view = dbjoin(arrival, assoc, nullptr, nullptr, 0, nullptr, const_cast<char *>("joined"));
        EXPECT_GE(view.table, 0) << take_messages();
        return view;
    }

    // What dbwrite_view writes for db.
    std::string written(Dbptr of) {
        // Each call overwrites the same file, so only the returned bytes last. The file is closed
        // before it is read back, since buffered output may not have reached it until then.
        const std::string path = dir.file("written");
        FILE *f = std::fopen(path.c_str(), "w");
        EXPECT_EQ(dbwrite_view(of, f), 0) << take_messages();
        std::fclose(f);
        return lgtest::read_file(path);
    }

    std::string header(const char *view, std::initializer_list<const char *> tables) {
        // The ids are those of the writing process. List the tables in the order of the view's
        // columns, because the pointers in each row follow that order. The lone "#" line ends the
        // header, and the rows start at the very next byte.
        std::string h = std::string("#View ") + view + "\n#Database " + database_path + " " +
                        std::to_string(db.database) + "\n";
        for (const char *t : tables) h += std::string("#Table ") + t + " " + std::to_string(table(db, t).table) + "\n";
        return h + "#\n";
    }

    static std::string bytes_of(std::initializer_list<Dbptr> rows) {
        std::string out;
        // The structure is copied as it lies in memory, 32 bytes in the order database, table,
        // field, record. For a view of two tables, two consecutive pointers make one row.
        for (const Dbptr &p : rows) out.append(reinterpret_cast<const char *>(&p), sizeof p);
        return out;
    }

    // dbread_view of the file at path: its status, *view set.
    static long read_from(const std::string &path, Dbptr *view, const char *name = nullptr) {
        FILE *f = std::fopen(path.c_str(), "r");
        // -1 means that the file could not be opened; *view is then left as it was.
        if (!f) return -1;
        const long status = dbread_view(f, view, const_cast<char *>(name));
        std::fclose(f);
        return status;
    }

    // Sets the file's modification time `seconds` from now.
    static void touch(const std::string &path, long seconds) {
        struct timeval now;
        gettimeofday(&now, nullptr);
        // Sets access and modification time alike, in whole seconds. A time in the future makes a
        // table file newer than a view written just before, with no need to sleep.
        struct timeval times[2] = {{now.tv_sec + seconds, 0}, {now.tv_sec + seconds, 0}};
        ASSERT_EQ(utimes(path.c_str(), times), 0);
    }

    // The relations the schema holds now (views included).
    long relations() const {
        // The table count is a count of slots, and a slot may hold no relation, so only those that
        // give a name are counted. Comparing the result before and after a read shows whether a
        // refused view was left behind.
        long slots = 0, n = 0;
        dbquery(db, dbTABLE_COUNT, &slots);
        for (long t = 0; t < slots; t++) {
            char *name = nullptr;
            if (dbquery(Dbptr{db.database, t, dbALL, dbALL}, dbTABLE_NAME, &name) == 0 && name) n++;
        }
        return n;
    }

    Dbptr db{}, arrival{}, assoc{};
    std::string database_path;
};

TEST_F(SavedViewTest, AViewWritesItsHeaderAndEachRowAsOnePointerPerTable) {
    Dbptr view = join();
    ASSERT_EQ(count_of(view), 3);
    const std::string text = written(view);
    const std::string head = header("joined", {"arrival", "assoc"});
    // Three rows of two 32-byte pointers: 192 bytes after the header, with nothing between or
    // after them.
    ASSERT_EQ(text.size(), head.size() + 3 * 2 * 32);
    EXPECT_EQ(text.substr(0, head.size()), head);
    std::string rows;
    for (long i = 0; i < 3; i++) {
        view.record = i;
        // dbref gives the view's own pointers for the row set in view.record, two in sequence, so
        // the file must match memory byte for byte.
        rows.append(reinterpret_cast<const char *>(dbref(&view)), 2 * sizeof(Dbptr));
    }
    EXPECT_EQ(text.substr(head.size()), rows);
}

TEST_F(SavedViewTest, ABaseTableWritesView0AndAPointerToEachRecord) {
    // The fixture's arrival has four records. This makes a fifth, and the loop below expects
    // records 0 to 4.
    ASSERT_GE(dbaddv(arrival, nullptr, "sta", "BBK", "time", 200.0, "arid", 20, nullptr), 0);
    std::string expected = header("View0", {"arrival"});
    for (long r = 0; r < 5; r++) expected += bytes_of({Dbptr{db.database, arrival.table, dbALL, r}});
    EXPECT_EQ(written(arrival), expected);
}

TEST_F(SavedViewTest, WritingRefusesWhatIsNoTable) {
    FILE *f = std::fopen(dir.file("w").c_str(), "w");
    EXPECT_EQ(dbwrite_view(Dbptr{db.database, 999, dbALL, dbALL}, f), dbINVALID);
    std::fclose(f);
    EXPECT_NE(take_messages().find("Can't write view -- invalid db pointer.\n"), std::string::npos);
    // Saving a base table is refused without a message, unlike the invalid pointer above.
    EXPECT_EQ(dbsave_view(arrival), dbINVALID);
    EXPECT_EQ(take_messages(), "");
}

TEST_F(SavedViewTest, AViewReadInAnotherProcessHasItsRowsUnderTheReadersIds) {
    const std::string path = dir.file("saved");
    FILE *f = std::fopen(path.c_str(), "w");
    Dbptr view = join();
    ASSERT_EQ(dbwrite_view(view, f), 0);
    std::fclose(f);
    // Taken before the child starts, which then compares its own rows with this copy after closing
    // the database.
    const std::vector<std::vector<long>> rows = rows_of(view);
    const std::string other = dir.file("other");
    const int status = lgtest::in_child([&] {
        // A fresh registry: the view's database opens under another id.
        dbclose(db);
        Dbptr first;
        // Another database is opened first and takes an id, so the ids stored in the file cannot
        // match the reader's by chance.
        if (dbopen(const_cast<char *>(other.c_str()), const_cast<char *>("r"), &first) != 0) return 10;
        Dbptr got;
        if (read_from(path, &got, "again") != 0) return 11;
        if (got.database == db.database || got.database == first.database) return 12;
        if (rows_of(got) != rows) return 13;
        const long arrival_id = table(got, "arrival").table, assoc_id = table(got, "assoc").table;
        for (long i = 0; i < count_of(got); i++) {
            got.record = i;
            Dbptr *row = dbref(&got);
            // Each stored pointer must have been rewritten to the ids of this process. A row that
            // kept the writer's ids would point at the wrong database or table.
            if (row[0].database != got.database || row[0].table != arrival_id) return 14;
            if (row[1].database != got.database || row[1].table != assoc_id) return 15;
        }
        return history_of(got) == "(none)" ? 16 : 0;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(SavedViewTest, AViewIsRefusedOnceATableFileChangedButNotFromStandardInput) {
    const std::string path = dir.file("saved");
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_EQ(dbwrite_view(join(), f), 0);
    std::fclose(f);
    char *file = nullptr;
    ASSERT_EQ(dbquery(assoc, dbTABLE_FILENAME, &file), 0);
    const std::string assoc_file = file;
    // Puts the table file 100 seconds ahead of the view just written.
    touch(assoc_file, 100);
    Dbptr got;
    EXPECT_EQ(read_from(path, &got), dbINVALID);
    EXPECT_EQ(got.table, dbINVALID);
    EXPECT_NE(take_messages().find("Table assoc (" + assoc_file + ") has changed since the view was created.\n"),
              std::string::npos);
    // The same stale file is accepted when it arrives as standard input: "-" opens it as a view,
    // and the result is its row count, 3.
    const int status = lgtest::in_child([&] {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) return 10;
        Dbptr view;
        const long count = dbopen_database(const_cast<char *>("-"), const_cast<char *>("r"), &view);
        return count == 3 && view.table >= 0 ? 0 : 11;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(SavedViewTest, AnUnreadableViewOnStandardInputFailsTheOpen) {
    // Junk, and a whole view with bytes short of a row after it (which
    // dbread_view keeps as a view): either way the open fails, registers
    // why and keeps no view, and the process goes on.  In a child, which
    // can give standard input away; 1 there is the process ended.
    lgtest::write_file(dir.file("junk"), "not a view\n");
    lgtest::write_file(dir.file("cut"), written(join()) + std::string(5, 'x'));
    long next = 0;  // the table id a view kept would have
    // Ids count up from 0, so the number of slots is the next id to be given out. It is read after
    // join() above has registered its own view.
    dbquery(db, dbTABLE_COUNT, &next);
    for (const char *input : {"junk", "cut"}) {
        for (const bool whole_database : {true, false}) {
            SCOPED_TRACE(std::string(input) + (whole_database ? " dbopen_database" : " dbopen_table"));
            const std::string path = dir.file(input);
            const int status = lgtest::in_child([&] {
                const int fd = ::open(path.c_str(), O_RDONLY);
                if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) return 10;
                // Clears what was registered earlier, so that the message looked for below can
                // only come from this open.
                elog_clear_register(0);
                // Starts as a valid pointer to show what a failed open does to it: dbopen_database
                // sets the database to dbINVALID, while dbopen_table leaves the table as it was.
                Dbptr got = db;
                const long count = whole_database ? dbopen_database(const_cast<char *>("-"), nullptr, &got)
                                                  : dbopen_table(const_cast<char *>("-"), nullptr, &got);
                if (count != dbINVALID) return 11;
                if (whole_database ? got.database != dbINVALID : got.table != db.table) return 12;
                if (lgtest::registered().find("Error reading view from stdin\n") == std::string::npos) return 13;
                // A pointer to the table the failed open would have added. If it resolves at table
                // level, the view from the "cut" input was kept.
                const Dbptr kept{db.database, next, dbALL, dbALL};
                return dbresolve(kept, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == dbTABLE_LEVEL ? 14 : 0;
            });
            EXPECT_EQ(status, 0);
        }
    }
}

TEST_F(SavedViewTest, BytesShortOfARowAreRefusedAndTheWholeRowsKept) {
    const std::string path = dir.file("saved");
    Dbptr view = join();
    // Five bytes are less than the 64 of a row, so they cannot be taken for a fourth one.
    lgtest::write_file(path, written(view) + std::string(5, 'x'));
    Dbptr got;
    EXPECT_EQ(read_from(path, &got), dbINVALID);
    EXPECT_NE(take_messages().find("Extra garbage at end of input view\n"), std::string::npos);
    // The status is dbINVALID and yet the view is valid, so a caller that gives up on the status
    // must still free it.
    ASSERT_GE(got.table, 0);
    EXPECT_EQ(rows_of(got), rows_of(view));
}

TEST_F(SavedViewTest, ASavedViewIsFoundByNameWhereItsTableWouldBe) {
    Dbptr view = join();
    // The file of a table named after the view.
    Dbptr named = dbjoin(arrival, assoc, nullptr, nullptr, 0, nullptr, const_cast<char *>("kept"));
    ASSERT_EQ(dbsave_view(named), 0) << take_messages();
    EXPECT_EQ(lgtest::read_file(dir.file("db.kept")).substr(0, 10), "#View kept");
    // Frees the view in memory, so the lookup below has to find the rows in the file db.kept,
    // named by the database path, a dot and the view's name.
    ASSERT_EQ(dbfree(named), 0);
    Dbptr found = table(db, "kept");
    ASSERT_GE(found.table, 0) << take_messages();
    EXPECT_EQ(rows_of(found), rows_of(view));
    EXPECT_EQ(texts_of(found, "orid"), (std::vector<std::string>{"2", "1", "3"}));
    // A name with neither a table nor a saved view fails without a message.
    EXPECT_EQ(table(db, "nothing").table, dbINVALID);
    EXPECT_EQ(take_messages(), "");
}

TEST_F(SavedViewTest, RowsHoldingTheNullRecordAreValid) {
    const std::string path = dir.file("outer");
    // Both pointers carry database 0 and table 0, though they stand for different tables. The
    // reader goes by a pointer's place in the row, not by the ids stored in it. A record of dbNULL
    // marks a table with no match in that row, as an outer join leaves it.
    lgtest::write_file(path, header("outer", {"arrival", "assoc"}) +
                                 bytes_of({Dbptr{0, 0, dbALL, 0}, Dbptr{0, 0, dbALL, dbNULL}}));
    Dbptr got;
    ASSERT_EQ(read_from(path, &got), 0) << take_messages();
    EXPECT_EQ(rows_of(got), (std::vector<std::vector<long>>{{0, dbNULL}}));
}

// Files that are not whole, well-formed views of this database: each is
// refused with its reason and leaves no view.
TEST_F(SavedViewTest, DamagedAndForeignFilesAreRefusedWithTheirReason) {
    lgtest::write_file(dir.file("broken"), "noschema\n");
    const std::string two = header("v", {"arrival", "assoc"});
    // A header that is right up to its tables, so each case built on it fails at the table lines
    // or later. The fixed id 0 does no harm, as the database is found by its path.
    const std::string start = "#View v\n#Database " + database_path + " 0\n";
    // The row cases each break one bound. arrival has four records and assoc three, so record 3 is
    // valid in the first column and refused in the second. arrival has three fields, numbered 0 to
    // 2, so field 3 is refused. In the case of four pointers the third is the first column of row
    // 1. dbSCRATCH is refused although dbNULL, also a special record value, is accepted.
    struct Case {
        std::string content, message;
    } cases[] = {
        {"", "Can't read input view\n"},
        // What is no view is not quoted.
        {"hello\n", "input does not appear to be a view: its first line is not '#View NAME'\n"},
        {"root:x:0:0:root:/root:/bin/bash\nbin:x:1:1:bin:/bin:/sbin/nologin\n",
         "input does not appear to be a view: its first line is not '#View NAME'\n"},
        {"#View v\n", "Can't read 2nd line from input view\n"},
        {"#View v\n#Database\n", "Can't read database name from view input: its second line is not '#Database PATH ID'\n"},
        {"#View v\nroot:x:0:0:root:/root:/bin/bash\n",
         "Can't read database name from view input: its second line is not '#Database PATH ID'\n"},
        {start + "#\n", "No tables in view.\n"},
        {start + "#Table arrival 0\n", "Input view ends inside its header\n"},
        {start + "#Table arrival 0", "Line 3 of the input view ends without a newline\n"},
        {"#View " + std::string(2000, 'v') + "\n", "Line 1 of the input view is longer than 1022 characters\n"},
        {start + "#Table " + std::string(1100, 't') + " 0\n#\n", "Line 3 of the input view is longer than 1022 characters\n"},
        {start + "#Table arrival\n#\n", "Can't read table name -- bad view format\n"},
        {start + "#Table gone 7\n#\n", "Table gone of the input view is not a table of database " + database_path + "\n"},
        {start + "#Table joined 7\n#\n", "Table joined of the input view is not a table of database " + database_path + "\n"},
        {"#View v\n#Database " + dir.file("broken") + " 0\n#Table arrival 0\n#\n", "Can't open database " + dir.file("broken")},
        {two + bytes_of({Dbptr{0, 0, dbALL, 3}, Dbptr{0, 0, dbALL, 3}}),
         "Row 0 of the input view names record 3 of table assoc, which has 3 records\n"},
        {two + bytes_of({Dbptr{0, 0, dbALL, 0}, Dbptr{0, 0, dbALL, 0}, Dbptr{0, 0, dbALL, -1}, Dbptr{0, 0, dbALL, 0}}),
         "Row 1 of the input view names record -1 of table arrival, which has 4 records\n"},
        {two + bytes_of({Dbptr{0, 0, 3, 0}, Dbptr{0, 0, dbALL, 0}}),
         "Row 0 of the input view names field 3 of table arrival, which has 3 fields\n"},
        {two + bytes_of({Dbptr{0, 0, dbALL, dbSCRATCH}, Dbptr{0, 0, dbALL, 0}}),
         "Row 0 of the input view names record -504 of table arrival, which has 4 records\n"},
    };
    // Leaves a view named "joined" registered, so the case that lists it as a table shows that a
    // view's name is not taken for one. It must come before the relations are counted.
    join();
    take_messages();
    const long tables_before = relations();
    for (const Case &c : cases) {
        const std::string path = dir.file("bad");
        lgtest::write_file(path, c.content);
        Dbptr got;
        EXPECT_EQ(read_from(path, &got), dbINVALID) << c.message;
        EXPECT_EQ(got.database, dbINVALID) << c.message;
        EXPECT_EQ(got.table, dbINVALID) << c.message;
        const std::string messages = take_messages();
        // A search, because other messages may surround the expected one, and the case of the
        // database that can't be opened gives only the start of its text.
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.message << "\ngot: " << messages;
        EXPECT_EQ(relations(), tables_before) << c.message;
    }
}

TEST_F(SavedViewTest, RowsBeyondTheMemoryLimitAreRefused) {
    struct Limit {
        explicit Limit(size_t bytes) { lg_views::set_view_memory_limit(bytes); }
        ~Limit() { lg_views::set_view_memory_limit(0); }
    } limit(10 * 64);
    // Room for ten rows of two 32-byte pointers, 640 bytes. The header is not counted, since a
    // file with exactly that many bytes of rows is accepted. The destructor sets the limit back to
    // 0 even when an ASSERT leaves the test early, so later tests are not bound by it.
    std::string rows;
    // The remainders keep the records within the four of arrival and the three of assoc, so only
    // the limit can cause a refusal.
    for (int i = 0; i < 10; i++) rows += bytes_of({Dbptr{0, 0, dbALL, i % 4}, Dbptr{0, 0, dbALL, i % 3}});
    const std::string path = dir.file("big");
    // Exactly at the limit the rows are held; one more is refused.
    lgtest::write_file(path, header("v", {"arrival", "assoc"}) + rows);
    Dbptr got;
    ASSERT_EQ(read_from(path, &got), 0) << take_messages();
    EXPECT_EQ(count_of(got), 10);
    lgtest::write_file(path, header("v", {"arrival", "assoc"}) + rows + bytes_of({Dbptr{0, 0, dbALL, 0}, Dbptr{0, 0, dbALL, 0}}));
    EXPECT_EQ(read_from(path, &got), dbINVALID);
    EXPECT_EQ(got.table, dbINVALID);
    EXPECT_NE(take_messages().find("The rows of the input view do not fit in memory\n"), std::string::npos);
}

TEST_F(SavedViewTest, RowsThroughAPipeAreAllRead) {
    // More rows than the first room a pipe is given.
    std::string rows;
    // 40000 rows of 64 bytes are 2560000 bytes, and a pipe can't tell its length beforehand, so
    // the reader has to enlarge its room as the rows arrive.
    const long n = 40000;
    for (long i = 0; i < n; i++) rows += bytes_of({Dbptr{0, 0, dbALL, i % 4}, Dbptr{0, 0, dbALL, i % 3}});
    const std::string path = dir.file("many");
    lgtest::write_file(path, header("v", {"arrival", "assoc"}) + rows);
    FILE *pipe = popen(("cat '" + path + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    Dbptr got;
    const long status = dbread_view(pipe, &got, nullptr);
    // Closed before the assertions, so that the cat process is waited for even if one of them
    // fails.
    pclose(pipe);
    ASSERT_EQ(status, 0) << take_messages();
    ASSERT_EQ(count_of(got), n);
    // The last row is 39999, with records 3 and 0. Finding them there shows that rows kept their
    // place while the room grew.
    EXPECT_EQ(row_records(got, n - 1), (std::vector<long>{(n - 1) % 4, (n - 1) % 3}));
}

TEST_F(SavedViewTest, LookupRefusesASavedViewOfAnotherDatabase) {
    Dbptr other = open("other");
    Dbptr view = join();
    // The file lies where a table or saved view "stray" of the other database would be, but its
    // header names the first database.
    FILE *f = std::fopen(dir.file("other.stray").c_str(), "w");
    ASSERT_EQ(dbwrite_view(view, f), 0);
    std::fclose(f);
    EXPECT_EQ(table(other, "stray").table, dbINVALID);
    EXPECT_NE(take_messages().find("The saved view is of database " + database_path + ", not of " + dir.file("other")),
              std::string::npos);
    // A view cut short is not kept under the name either.
    lgtest::write_file(dir.file("db.cut"), written(view) + "x");
    // Looked up twice: had the first lookup kept the whole rows as a view named "cut", the second
    // would find it and succeed.
    EXPECT_EQ(table(db, "cut").table, dbINVALID);
    take_messages();
    EXPECT_EQ(table(db, "cut").table, dbINVALID);
}

}  // namespace
}  // namespace viewstest
