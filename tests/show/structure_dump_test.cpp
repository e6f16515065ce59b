// The dumps of the schema, the database, its tables and fields, and of keys
// with range and text elements, on the small database of show_fixture.h:
// the exact text of each, the traced comparison's lines and results, and
// the end of the process on a key element of no known type.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "keys/p_sort.h"
#include "messages.h"
#include "p_resolve.h"
#include "show_fixture.h"

namespace {

using namespace showtest;

// A key of jig for one record, 8-byte aligned as keys are.
struct Key {
    // Storage in 64-bit words gives the alignment. Sizes are rounded up, so 16 bytes take 2 words
    // and 17 would take 3.
    std::vector<int64_t> words;
    Key(Dbptr record, Dbjig *jig) : words(static_cast<size_t>(jig->size + 7) / 8) { dbmake_key(record, jig, data()); }
    // Copies a finished key, so that a test can alter it without touching the index entry it came
    // from.
    explicit Key(const char *copy, long size) : words(static_cast<size_t>(size + 7) / 8) {
        std::memcpy(data(), copy, static_cast<size_t>(size));
    }
    char *data() { return reinterpret_cast<char *>(words.data()); }
};

// strtime returns an allocated string that the caller frees. Expected texts built with this check
// where a dump puts its times, not how strtime converts them.
std::string time_text(double t) {
    char *s = strtime(t);
    std::string out = s;
    std::free(s);
    return out;
}

// What body writes on a standard stream (1 or 2, the other one dropped) in
// a forked child, and
// how the child ended: a dump that ends the process, or one that must be
// the first of its kind in a process.
struct ChildRun {
    // What body's process ended with: 0 when body returned normally, 99 when the streams could not
    // be set up, otherwise the status of a body that ended the process itself.
    int status;
    std::string text;
};
// The text goes through a file in dir because the child's memory is lost to the parent. The file
// is read after the child has ended, and a later run on the same stream truncates it.
ChildRun in_child_writing(const lgtest::TempDir &dir, int stream, const std::function<void()> &body) {
    const std::string file = dir.file("stream." + std::to_string(stream));
    const int status = lgtest::in_child([&] {
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int quiet = open("/dev/null", O_WRONLY);
        // 3 - stream is the other standard stream: 2 for 1 and 1 for 2. It goes to /dev/null so
        // that it cannot mix with the test's own output.
        if (fd < 0 || quiet < 0 || dup2(fd, stream) < 0 || dup2(quiet, 3 - stream) < 0) return 99;
        // Drops messages inherited from the parent, so that the captured text holds what body
        // itself causes.
        elog_clear_register(0);
        body();
        // Pushes out what stdio still buffers before the child returns its status. A body that
        // ends the process does not get this far.
        std::fflush(nullptr);
        return 0;
    });
    return {status, lgtest::read_file(file)};
}

// Adds to ShowTest the internal Database structure, shorthands for making jigs and indexes, and
// the freeing of those jigs.
class StructureDumpTest : public ShowTest {
  protected:
    void SetUp() override {
        ShowTest::SetUp();
        // Every table opened, so that the database dump lists all three.
        for (Dbptr t : {pick_, place_, span_}) {
            // The count itself is not used; the query is made because it opens the table.
            long n = 0;
            dbquery(t, dbRECORD_COUNT, &n);
        }
        database_ = lg_resolve::database_at(db_.database);
        ASSERT_NE(database_, nullptr);
    }
    Table *table(long id) { return lg_resolve::table_at(database_, id); }
    // Makes a jig from a pattern of one element. The fixture owns the result and frees it in
    // TearDown, so a test must not free it itself. A failure is recorded by EXPECT and does not
    // stop the test.
    Dbjig *jig(Dbptr table, const char *text) {
        Tbl *p = pattern(text);
        Dbjig *j = nullptr;
        EXPECT_EQ(dbmake_jig(table, p, &j), 0);
        freetbl(p, nullptr);
        jigs_.push_back(j);
        return j;
    }
    // Gets the index on a pattern of one element. Unlike a jig it is not kept for freeing here: it
    // belongs to the table, whose index_arr lists it.
    Dbindex *index(Dbptr table, const char *text) {
        Tbl *p = pattern(text);
        Dbindex *i = nullptr;
        EXPECT_EQ(dbget_index(table, p, &i), 0);
        freetbl(p, nullptr);
        return i;
    }
    // The jigs go first, while the database whose tables they were made from is still open; the
    // base class then closes it.
    void TearDown() override {
        for (Dbjig *j : jigs_) dbfree_jig(j);
        ShowTest::TearDown();
    }
    // The lines show_table prints for a table without indexes. The descriptor and maxsize are read
    // from the live table because they depend on the run. The id, count and size are passed in, so
    // that they are really checked.
    std::string table_lines(long id, const char *name, long count, long size) {
        Table *t = table(id);
        const std::string path = dir_.path();
        return std::string("Table ") + name + "\n\tpath " + path + "/db." + name + "\n\tcreation: dbopen " + name +
               "\n\tdir " + path + "\n\tfd   " + std::to_string(t->fd) + "\n\tid   " + std::to_string(id) +
               "\n\tcount " + std::to_string(count) + "\n\tsize  " + std::to_string(size) + "\n\tmaxsize " +
               std::to_string(t->maxsize) + "\n\twriteable 0\n\tRelation name " + name + "\n";
    }

    // Borrowed from the library, and valid until ShowTest::TearDown closes the database.
    Database *database_ = nullptr;
    std::vector<Dbjig *> jigs_;
};

// A null time is shown both as its text and as a date. The date lies 9999999999.999 seconds before
// 1970: 115740 whole days and 63999.999 seconds, which leaves 22400.001 seconds into the day, or
// 06:13:20.001.
const char *const kNullTime = "'-9999999999.99900' => 1653-02-10 (041) 06:13:20.001";

// The size is the length of a record line: 6 + 17 + 8 for the fields, two separators and the
// newline, 34 in all. The record separator is printed raw, so its closing quote falls on the next
// line. All_Fields_count is one more than the number of declared fields.
std::string relation_pick() {
    return std::string(
               "\nRelation pick\n"
               "\tid          0\n"
               "\tfield sep  ' '\n"
               "\trecord sep '\n'\n"
               "\tSize        34\n"
               "\tNull Record:\n"
               "\t    sta             : -     \n"
               "\t    time            : ") +
           kNullTime +
           "\n"
           "\t    n               :       -1\n"
           "\tFields_count 3\n"
           "\tAll_Fields_count 4\n"
           "\tRelations: \n"
           "\tFields:  sta time n\n"
           "\tPrimary Key:  sta time\n"
           "\tAlternate Key: \n"
           "\tForeign Keys: \n";
}

// The id is the attribute's place in the schema text counted from 0: sta, time, n, val, spid. As
// span defines spid, the dump has the extra lines naming that relation.
std::string attribute_spid() {
    return "\nAttribute spid\n"
           "\tid          4\n"
           "\tType        dbINTEGER\n"
           "\tDefined by relation span\n"
           "\tLength      8\n"
           "\tNull value '-1'\n"
           "\tFormat     '%8ld'\n"
           "\tRange      'spid > 0'\n"
           "\tIndexes     'span'\n"
           "\tUsed in Relations:  span\n";
}

// Attributes come out in name order, endtime to val, while their ids keep the order of
// declaration. The record sizes add up as for pick: place 6 + 9 + 2 = 17, and span 8 + 17 + 17 + 8
// + 8 + 5 = 63. The path and id of the schema are taken from the live structure.
TEST_F(StructureDumpTest, SchemaWithEveryAttributeAndRelation) {
    const Schema *schema = database_->schema;
    const std::string expected =
        "Schema dumps\n"
        "\tpath " +
        std::string(schema->path) +
        "\n"
        "\tDescription 'tables to dump'\n"
        "\tDetail      'a few fields of each type '\n"
        "\tid " +
        std::to_string(schema->id) +
        "\n"
        "\t 7 attributes\n"
        "\t 3 relations\n"
        "\t 1 databases\n"
        "\tLink fields: \t\tspid (span)\n"
        "\nAttribute endtime\n"
        "\tid          5\n"
        "\tType        dbTIME\n"
        "\tLength      17\n"
        "\tNull value '9999999999.99900'\n"
        "\tFormat     '%17.5f'\n"
        "\tUnits      'Seconds'\n"
        "\tUsed in Relations:  span\n"
        "\nAttribute n\n"
        "\tid          2\n"
        "\tType        dbINTEGER\n"
        "\tLength      8\n"
        "\tNull value '-1'\n"
        "\tFormat     '%8ld'\n"
        "\tUsed in Relations:  pick span\n"
        "\nAttribute nend\n"
        "\tid          6\n"
        "\tType        dbINTEGER\n"
        "\tLength      8\n"
        "\tNull value '-1'\n"
        "\tFormat     '%8ld'\n"
        "\tUsed in Relations:  span\n" +
        attribute_spid() + kAttributeSta +
        "\nAttribute time\n"
        "\tid          1\n"
        "\tType        dbTIME\n"
        "\tLength      17\n"
        "\tNull value '-9999999999.99900'\n"
        "\tFormat     '%17.5f'\n"
        "\tUsed in Relations:  pick span\n"
        "\nAttribute val\n"
        "\tid          3\n"
        "\tType        dbREAL\n"
        "\tLength      9\n"
        "\tNull value '-999.000'\n"
        "\tFormat     '%9.3f'\n"
        "\tUsed in Relations:  place\n" +
        relation_pick() +
        "\nRelation place\n"
        "\tid          1\n"
        "\tfield sep  ' '\n"
        "\trecord sep '\n'\n"
        "\tSize        17\n"
        "\tNull Record:\n"
        "\t    sta             : -     \n"
        "\t    val             :  -999.000\n"
        "\tFields_count 2\n"
        "\tAll_Fields_count 3\n"
        "\tRelations: \n"
        "\tFields:  sta val\n"
        "\tPrimary Key:  sta\n"
        "\tAlternate Key: \n"
        "\tForeign Keys: \n"
        "\nRelation span\n"
        "\tid          2\n"
        "\tfield sep  ' '\n"
        "\trecord sep '\n'\n"
        "\tSize        63\n"
        "\tNull Record:\n"
        "\t    spid            :       -1\n"
        "\t    time            : " +
        kNullTime +
        "\n"
        "\t    endtime         : ' 9999999999.99900' => 2286-11-20 (324) 17:46:39.999\n"
        "\t    n               :       -1\n"
        "\t    nend            :       -1\n"
        "\tFields_count 5\n"
        "\tAll_Fields_count 6\n"
        "\tRelations: \n"
        "\tFields:  spid time endtime n nend\n"
        "\tPrimary Key:  time::endtime\n"
        "\tAlternate Key:  n::nend\n"
        "\tForeign Keys: \n"
        "\tDefines attribute spid\n"
        "\tDescription 'intervals'\n";
    EXPECT_EQ(stdout_of([&] { show_schema(db_); }), expected);
    // Any pointer into the database names its schema.
    EXPECT_EQ(stdout_of([&] { show_schema(at(pick_, 3)); }), expected);
    // For a pointer that does not resolve, the complaint is part of the dump on stdout.
    EXPECT_EQ(stdout_of([&] { show_schema(dbinvalid()); }), "Can't resolve bad db pointer\n");
}

TEST_F(StructureDumpTest, DatabaseAndItsTables) {
    const std::string path = dir_.path();
    const std::string head = "Database " + path + "/db\n\tPath " + path + "/db\n\tId " + std::to_string(db_.database) +
                             "\n\tSchema_list dumps\n\tDirectory " + path + "\n\tSchema dumps\n\tOpen Permissions r\n";
    // The size is the whole file's: 25 records of 34 bytes make 850, 2 of 17 make 34 and 4 of 63
    // make 252.
    const std::string tables = table_lines(0, "pick", 25, 850) + table_lines(1, "place", 2, 34) +
                               table_lines(2, "span", 4, 252);
    const std::string database = stdout_of([&] { show_database(db_, database_); });
    EXPECT_EQ(database, head + tables);
    EXPECT_EQ(stdout_of([&] { show_table(span_, table(2)); }), table_lines(2, "span", 4, 252));

    const Schema *schema = database_->schema;
    // dbshow_database accepts a pointer to a record and gives a shorter text than show_database
    // with show_schema: no tables, no Detail, no link fields and no attribute or relation dumps.
    EXPECT_EQ(stdout_of([&] { dbshow_database(at(pick_, 0)); }),
              head + "Schema dumps\n\tpath " + schema->path + "\n\tDescription 'tables to dump'\n\tid " +
                  std::to_string(schema->id) + "\n\t 7 attributes\n\t 3 relations\n\t 1 databases\n");
    // The number 999 belongs to no open database, and the dump is then empty.
    Dbptr closed = db_;
    closed.database = 999;
    EXPECT_EQ(stdout_of([&] { dbshow_database(closed); }), "");

    // A database: its schema, then itself.
    const std::string schema_text = stdout_of([&] { show_schema(db_); });
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(dbshow(db_), 0); }), schema_text + database);
}

// A range key is 32 bytes: start at 8, end at 16 and envelope at 24, each 8 bytes long. The
// envelope is the largest end so far. Interval 1 ends at 400 but shows 500, because interval 0
// reaches that far; interval 2 raises it to 600.
TEST_F(StructureDumpTest, TableWithItsIndexesInAFreshProcess) {
    // Called for their effect: both indexes enter span's index_arr, which show_table then walks.
    index(span_, "time::endtime");
    index(span_, "n::nend");
    Tbl *names = keysarr(table(2)->index_arr);
    ASSERT_EQ(names->count, 2);
    // Index names are read back rather than assumed, and copied into strings before the table of
    // names is freed.
    const std::string by_time = static_cast<char *>(gettbl(names, 0)), by_n = static_cast<char *>(gettbl(names, 1));
    freetbl(names, nullptr);
    // Time sorts first: its fields come before n's.
    const std::string expected =
        table_lines(2, "span", 4, 252) + "\nIndex " + by_time +
        " (4 records)\n"
        "\t\tkey size is 32 bytes\n"
        "\t\tindex has range.\n"
        "\t\tIndex Pattern:  time::endtime\n"
        "\t\tIndex components\n"
        "\t\t\tid=1\n\t\t\ttype=(time)\n\t\t\tdisp = 8\n"
        "\t\t\tid=2\n\t\t\ttype=(time)\n\t\t\tdisp = 16\n\t\t\t component is end of range\n"
        "\t\tIndex elements\n"
        "\t\t\ttype=(real range)\n\t\t\tdisp = 8\n\t\t\tsize = 8\n"
        "   #  0 -> Record #    0\n   time::endtime :\t     100.0:     500.0:     500.0\n"
        "   #  1 -> Record #    1\n   time::endtime :\t     150.0:     400.0:     500.0\n"
        "   #  2 -> Record #    2\n   time::endtime :\t     500.0:     600.0:     600.0\n"
        "   #  3 -> Record #    3\n   time::endtime :\t     700.0:     800.0:     800.0\n"
        "\nIndex " +
        by_n +
        " (4 records)\n"
        "\t\tkey size is 32 bytes\n"
        "\t\tindex has range.\n"
        "\t\tIndex Pattern:  n::nend\n"
        "\t\tIndex components\n"
        "\t\t\tid=3\n\t\t\ttype=(integer)\n\t\t\tdisp = 8\n"
        "\t\t\tid=4\n\t\t\ttype=(integer)\n\t\t\tdisp = 16\n\t\t\t component is end of range\n"
        "\t\tIndex elements\n"
        "\t\t\ttype=(integer range)\n\t\t\tdisp = 8\n\t\t\tsize = 8\n"
        "   #  0 -> Record #    0\n   n::nend    :\t         1:        12:        12\n"
        "   #  1 -> Record #    1\n   n::nend    :\t         3:         8:        12\n"
        "   #  2 -> Record #    2\n   n::nend    :\t        20:        25:        25\n"
        "   #  3 -> Record #    3\n   n::nend    :\t        30:        31:        31\n";
    // The set of index names already detailed lives for the process.
    const ChildRun run = in_child_writing(dir_, 1, [&] { show_table(span_, table(2)); });
    // The fork copies the parent's set of names already detailed, so the details appear as long as
    // this process has not shown these names before. Showing them in the child leaves the parent's
    // set unchanged for later tests.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.text, expected);
}

// Follows what dbshow picks for each kind of pointer: a field gives its attribute, a table its
// relation, and an invalid pointer gives no text and status 0.
TEST_F(StructureDumpTest, FieldsAndWhatDbshowNames) {
    Field *field = nullptr;
    Dbptr spid = dblookup(span_, nullptr, nullptr, const_cast<char *>("spid"), nullptr);
    ASSERT_EQ(dbresolve(spid, nullptr, nullptr, nullptr, &field, nullptr, nullptr), dbFIELD_LEVEL);
    // Its relation's id (2) is not its attribute's (4).
    EXPECT_EQ(stdout_of([&] { show_field(spid, field); }),
              "Field spid\n\tid          0\n\trelid       2\n\tdisplacement        0\n" + attribute_spid());
    Dbptr sta = dblookup(pick_, nullptr, nullptr, const_cast<char *>("sta"), nullptr);
    ASSERT_EQ(dbresolve(sta, nullptr, nullptr, nullptr, &field, nullptr, nullptr), dbFIELD_LEVEL);
    const std::string sta_text = stdout_of([&] { show_field(sta, field); });
    // The text is cut before the attribute dump that follows. For sta of pick, whose relation has
    // id 0, there is no relid line, unlike for spid of span.
    EXPECT_EQ(sta_text.substr(0, sta_text.find("\nAttribute")), "Field sta\n\tid          0\n\tdisplacement        0\n");

    int status = -1;
    // The record number does not matter when a field is named: the attribute is printed, not the
    // value in record 2.
    EXPECT_EQ(stdout_of([&] { status = dbshow(at(spid, 2)); }), attribute_spid());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stdout_of([&] { dbshow(at(pick_, 7)); }), relation_pick());
    EXPECT_EQ(stdout_of([&] { status = dbshow(dbinvalid()); }), "");
    EXPECT_EQ(status, 0);

    // A field of a view that stands for one of its tables: that table's
    // relation.
    Dbptr view = dbjoin(place_, pick_, nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_GE(view.table, 0);
    // Looking up a table's name as a field of the view gives a field pointer that stands for that
    // whole table, so a field number of at least 0 shows it was found.
    Dbptr constituent = dblookup(view, nullptr, nullptr, const_cast<char *>("pick"), nullptr);
    ASSERT_GE(constituent.field, 0) << lgtest::take_messages();
    EXPECT_EQ(stdout_of([&] { dbshow(constituent); }), relation_pick());
}

// Prints the same keys in two forms: dbshow_key labels every element with its field names, while
// dbprt_key gives bare values and adds the times of a real range as dates.
TEST_F(StructureDumpTest, KeysOfRangeAndTextElements) {
    Dbindex *by_time = index(span_, "time::endtime");
    Dbindex *by_n = index(span_, "n::nend");
    Dbjig *sta = jig(pick_, "sta");
    Tbl *two = pattern("sta");
    pushtbl(two, const_cast<char *>("time"));
    Dbjig *pair = nullptr;
    // Built by hand because the helper jig makes patterns of one element. Adding it to jigs_ hands
    // it to TearDown for freeing.
    ASSERT_EQ(dbmake_jig(pick_, two, &pair), 0);
    freetbl(two, nullptr);
    jigs_.push_back(pair);

    // Must come before the scratch key below is made, since the key takes its text from the
    // scratch record. The scratch record can be filled although the database is open for reading.
    ASSERT_EQ(dbputv(at(pick_, dbSCRATCH), nullptr, "sta", "CC", nullptr), 0);
    // The keys of the null and scratch records hold special record numbers, which dbshow_key
    // prints as the words NULL and SCRATCH.
    Key aa(at(pick_, 0), sta), null(at(pick_, dbNULL), sta), scratch(at(pick_, dbSCRATCH), sta), bb(at(pick_, 1), pair);
    // The second interval with both ends open, as an offdate of -1 keys.
    Key open(entry(by_time, 1), by_time->index_jig->size);
    // Offsets 16 and 24 are the end and the envelope of the range; the start at 8 stays 150.0. The
    // short dump then prints inf twice and gives a date for the start alone.
    lg_keys::set_key_double(open.data(), 16, HUGE_VAL);
    lg_keys::set_key_double(open.data(), 24, HUGE_VAL);

    struct Case {
        const char *what;
        std::function<void()> print;
        std::string expected;
    };
    const Case cases[] = {
        {"real range", [&] { dbshow_key(by_time->index_jig, entry(by_time, 1)); },
         "Record #    1\n   time::endtime :\t     150.0:     400.0:     500.0\n"},
        {"integer range", [&] { dbshow_key(by_n->index_jig, entry(by_n, 1)); },
         "Record #    1\n   n::nend    :\t         3:         8:        12\n"},
        {"text", [&] { dbshow_key(sta, aa.data()); }, "Record #    0\n   sta        :\tAA             \n"},
        {"null record", [&] { dbshow_key(sta, null.data()); }, "Record #NULL\n   sta        :\t-              \n"},
        {"scratch record", [&] { dbshow_key(sta, scratch.data()); },
         "Record #SCRATCH\n   sta        :\tCC             \n"},
        {"two elements", [&] { dbshow_key(pair, bb.data()); },
         "Record #    1\n   sta        :\tBB             \n   time       :\t     100.0\n"},
        {"short: real range", [&] { dbprt_key(entry(by_time, 1), by_time->index_jig); },
         "Record #    1\n\t          150.000 :           400.000 :           500.000\n\t" + time_text(150) + " " +
             time_text(400) + " " + time_text(500) + "\n"},
        {"short: open real range", [&] { dbprt_key(open.data(), by_time->index_jig); },
         "Record #    1\n\t          150.000 :               inf :               inf\n\t" + time_text(150) + " \n"},
        {"short: integer range", [&] { dbprt_key(entry(by_n, 1), by_n->index_jig); },
         "Record #    1\n\t         3 :          8 :         12\n"},
        {"short: text", [&] { dbprt_key(aa.data(), sta); }, "Record #    0\n\tAA\n"},
        {"short: two elements", [&] { dbprt_key(bb.data(), pair); }, "Record #    1\n\tBB\n\t     100.0\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(stdout_of(c.print), c.expected) << c.what;
}

// Compares a key laid out by one jig with a key laid out by another, for plain and range elements
// on either side, and checks the trace along with the result.
TEST_F(StructureDumpTest, TracedComparisonOfRangesAndTexts) {
    Dbindex *by_time = index(span_, "time::endtime");
    Dbindex *by_n = index(span_, "n::nend");
    Dbjig *time = jig(pick_, "time"), *n = jig(pick_, "n"), *sta = jig(pick_, "sta");
    // Borrowed from the indexes, so they are not added to jigs_.
    Dbjig *time_range = by_time->index_jig, *n_range = by_n->index_jig;

    struct Case {
        const char *what;
        // search describes key1 and indexed describes key2; swapping them would read a key with
        // the wrong layout.
        Dbjig *search, *indexed;
        std::function<char *()> key1, key2;
        int result;
        std::string trace;
    };
    std::vector<Key> keys;
    // keys owns the keys built from records, and the raw pointers given to the comparison point
    // into it. The cases build 12 in all, so the reserved room is enough and the vector does not
    // grow.
    keys.reserve(16);
    auto pick_key = [&](long r, Dbjig *j) {
        // r and j are copied because the lambda runs after pick_key has returned. The key is built
        // at that call, not while the table of cases is being filled.
        return [&, r, j] { return keys.emplace_back(at(pick_, r), j).data(); };
    };
    auto entry_of = [](Dbindex *i, long e) { return [i, e] { return entry(i, e); }; };
    // A match is judged by the envelope, not the end: 500 matches the range 150 to 400 because its
    // envelope is 500. Otherwise reals give -1 or 1, while integers give a difference of starting
    // values. For n = 30 against the range from 3 that is 30 - 3 = 27, and for the range from 1
    // against 30 it is 1 - 30 = -29. Two ranges match when the first starts inside the second's
    // envelope.
    const Case cases[] = {
        {"real within a range's envelope", time, time_range, pick_key(5, time), entry_of(by_time, 1), 0,
         "Records #    5\t\t    1\n\t     500.0\t\t     150.0:     400.0:     500.0\nMatch!!\n"},
        {"real before a range", time, time_range, pick_key(1, time), entry_of(by_time, 1), -1,
         "Records #    1\t\t    1\n\t     100.0\t\t     150.0:     400.0:     500.0\n\tResult = -1\n"},
        {"real range starting in another's envelope", time_range, time_range, entry_of(by_time, 2),
         entry_of(by_time, 1), 0,
         "Records #    2\t\t    1\n\t     500.0:     600.0:     600.0\t\t     150.0:     400.0:     500.0\nMatch!!\n"},
        {"real ranges apart", time_range, time_range, entry_of(by_time, 3), entry_of(by_time, 0), 1,
         "Records #    3\t\t    0\n\t     700.0:     800.0:     800.0\t\t     100.0:     500.0:     500.0\n"
         "\tResult = 1\n"},
        {"real range holding a real", time_range, time, entry_of(by_time, 0), pick_key(5, time), 0,
         "Records #    0\t\t    5\n\t     100.0:     500.0:     500.0\t\t     500.0\nMatch!!\n"},
        {"real range before a real", time_range, time, entry_of(by_time, 0), pick_key(6, time), -1,
         "Records #    0\t\t    6\n\t     100.0:     500.0:     500.0\t\t     600.0\n\tResult = -1\n"},
        {"integer within a range's envelope", n, n_range, pick_key(20, n), entry_of(by_n, 1), 0,
         "Records #   20\t\t    1\n\t        10\t\t         3:         8:        12\nMatch!!\n"},
        {"integer after a range", n, n_range, pick_key(0, n), entry_of(by_n, 1), 27,
         "Records #    0\t\t    1\n\t        30\t\t         3:         8:        12\n\tResult = 27\n"},
        {"integer range starting in another", n_range, n_range, entry_of(by_n, 1), entry_of(by_n, 0), 0,
         "Records #    1\t\t    0\n\t         3:         8:        12\t\t         1:        12:        12\nMatch!!\n"},
        {"integer ranges apart", n_range, n_range, entry_of(by_n, 2), entry_of(by_n, 1), 17,
         "Records #    2\t\t    1\n\t        20:        25:        25\t\t         3:         8:        12\n"
         "\tResult = 17\n"},
        {"integer range holding an integer", n_range, n, entry_of(by_n, 0), pick_key(20, n), 0,
         "Records #    0\t\t   20\n\t         1:        12:        12\t\t        10\nMatch!!\n"},
        {"integer range before an integer", n_range, n, entry_of(by_n, 0), pick_key(0, n), -29,
         "Records #    0\t\t    0\n\t         1:        12:        12\t\t        30\n\tResult = -29\n"},
        {"equal texts", sta, sta, pick_key(0, sta), pick_key(2, sta), 0,
         "Records #    0\t\t    2\n\tAA        \t\tAA        \nMatch!!\n"},
        {"texts that differ", sta, sta, pick_key(0, sta), pick_key(1, sta), 'A' - 'B',
         "Records #    0\t\t    1\n\tAA        \t\tBB        \n\tResult = -1\n"},
    };
    for (const Case &c : cases) {
        // A bare index, zeroed except for its two jigs, is enough for the comparison, so differing
        // layouts can be paired without changing a real index.
        Dbindex both{};
        both.search_jig = c.search;
        both.index_jig = c.indexed;
        // Both keys are made before stderr is captured, so that nothing from building them can
        // enter the trace.
        char *key1 = c.key1(), *key2 = c.key2();
        // No case expects 99, so a result that was not assigned would show up as a failure.
        int result = 99;
        const std::string trace = lgtest::stderr_of([&] { result = dbcmp_debug_search(key1, key2, &both); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(trace, c.trace) << c.what;
    }
}

// All three printers must stop the process with the same fatal message, so each runs in its own
// child.
TEST_F(StructureDumpTest, AKeyElementOfNoKnownTypeEndsTheProcess) {
    Dbjig *sta = jig(pick_, "sta");
    Key aa(at(pick_, 0), sta);
    Dbindex both{};
    // One jig describes both sides, because the key is compared with itself.
    both.search_jig = both.index_jig = sta;
    // The message starts with the program's short name, taken at run time so that the test does
    // not depend on what its binary is called.
    const std::string fatal = std::string(program_invocation_short_name) + " *fatal*: Bad data type in dbkeycmp\n";
    const std::function<void()> printers[] = {
        [&] { dbshow_key(sta, aa.data()); },
        [&] { dbprt_key(aa.data(), sta); },
        [&] { dbcmp_debug_search(aa.data(), aa.data(), &both); },
    };
    for (const auto &print : printers) {
        // The child's copy of the jig is changed, not this process's.
        const ChildRun run = in_child_writing(dir_, 2, [&] {
            // The key was built while the element still had its proper type, and the printers look
            // the type up when they run. Type 1 has a name in show_index_type but no form in which
            // a key element can be printed or compared.
            lg_keys::element(sta, 0)->type = 1;
            print();
        });
        // A printer that returned would make the child end with 0, so 1 shows that the process was
        // ended inside the printer.
        EXPECT_EQ(run.status, 1);
        // Searches instead of comparing whole texts, as a printer may write other lines to stderr
        // before it fails.
        EXPECT_NE(run.text.find(fatal), std::string::npos) << run.text;
    }
}

}  // namespace
