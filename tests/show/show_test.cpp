// The structure dumps on a small database: exact text of the record, null
// record, attribute, view, index and key printers, and the traced
// comparison's result.
#include "messages.h"
#include "show_fixture.h"

namespace {

using namespace showtest;

// Compares what the structure printers write with exact text, using the pick, place and span
// tables that ShowTest creates. Output is captured around a single call, from stdout for the
// printers and from stderr for the traced comparison and for errors reported at once. Expected
// values follow from the fixture's data: pick record i, for i below 24, has station AA when i is
// even and BB when odd, time 100 * i and n = 30 - i, while record 24 is all null. The later tests
// build views and an index over the same records and check both the rows chosen and their layout.
TEST_F(ShowTest, PrintersGiveTheirExactText) {
    struct Case {
        const char *what;
        std::function<void()> print;
        std::string expected;
    };
    Field *field = nullptr;
    Attribute *attr = nullptr;
    Dbptr sta = dblookup(place_, nullptr, nullptr, const_cast<char *>("sta"), nullptr);
    // Resolving a field-level pointer yields its Field, whose ref.attr leads to the attribute that
    // show_attribute needs.
    ASSERT_EQ(dbresolve(sta, nullptr, nullptr, nullptr, &field, nullptr, nullptr), dbFIELD_LEVEL);
    attr = field->ref.attr;
    // The lambdas run only in the loop below. Record 1 shows how the values arise: station BB,
    // time 100 s printed as 00:01:40 on day 001 of 1970, and n = 30 - 1 = 29. Record 24 is all
    // null, so only its heading appears.
    const Case cases[] = {
        {"record with values", [&] { dbshow_record(at(pick_, 1)); },
         "pick       #1\n"
         "   sta             : BB    \n"
         "   time            : 1970-01-01 (001) 00:01:40.000\n"
         "   n               :       29\n"},
        {"record whose fields are all null", [&] { dbshow_record(at(pick_, 24)); }, "pick       #24\n"},
        {"null record", [&] { dbshow_null(at(place_, dbNULL)); },
         "\tNull Record:\n"
         "\t    sta             : -     \n"
         "\t    val             :  -999.000\n"},
        {"attribute", [&] { show_attribute(sta, attr); }, kAttributeSta},
        {"list", [&] {
             // The entries are string literals, so freetbl is given no function to free them with.
             Tbl *t = pattern("a");
             pushtbl(t, const_cast<char *>("b"));
             show_tbl(const_cast<char *>("L:"), t);
             freetbl(t, nullptr);
         },
         "L: a b\n"},
        {"schema types", [&] {
             // 99 brings out the text for an unknown type. The bar separates the names, which are
             // printed without a newline.
             for (long type : {1L, 4L, 142L, 99L}) {
                 show_dbtype(type);
                 std::printf("|");
             }
         },
         "dbBOOLEAN|dbTIME|dbDBPTR|Unknown data type!!|"},
        {"key element types", [&] {
             for (long type : {1L, 6L, -357L, -999L, -358L, 7L}) show_index_type(type);
         },
         "(boolean)\n(string)\n(offdate)\n(real range)\n(envelope double)\n(**UNKNOWN**)"},
        {"one pointer", [&] { show_db(at(pick_, 3), stdout); }, " (    0,    0, -501,    3)"},
    };
    for (const Case &c : cases) EXPECT_EQ(stdout_of(c.print), c.expected) << c.what;
}

TEST_F(ShowTest, ShowViewPrintsRowsOfAViewAndRefusesTables) {
    std::string out;
    int status = 0;
    // A plain table is refused through the status alone, with nothing on stdout; the invalid
    // pointer below also gives a message.
    out = stdout_of([&] { status = show_view(pick_, stdout); });
    EXPECT_EQ(status, dbINVALID);
    EXPECT_EQ(out, "");
    std::string err = lgtest::stderr_of([&] { status = show_view(dbinvalid(), stdout); });
    EXPECT_EQ(status, dbINVALID);
    EXPECT_NE(err.find("show_view: db pointer is not to a table."), std::string::npos) << err;

    Dbptr view = dbjoin(place_, pick_, nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_GE(view.table, 0);
    long rows = 0;
    dbquery(view, dbRECORD_COUNT, &rows);
    // The two tables share only the field sta. Of pick's 25 records, 12 match AA and 12 match BB,
    // and the all-null one matches neither.
    ASSERT_EQ(rows, 24);
    out = stdout_of([&] { status = show_view(view, stdout); });
    EXPECT_EQ(status, 0);
    // The first row: place record 0 with pick record 0 (both AA).
    std::string first = out.substr(0, out.find('\n') + 1);
    char expected[128];
    // The database number is taken from db_, while the table numbers follow the schema's order,
    // pick being 0 and place 1.
    const long d = static_cast<long>(db_.database);
    std::snprintf(expected, sizeof expected, " (%5ld,    1, -501,    0) (%5ld,    0, -501,    0)\n", d, d);
    EXPECT_EQ(first, expected);
    out = stdout_of([&] { dbshow_record(at(view, 1)); });
    // View row 1 pairs place record 0 with pick record 2, the second AA, because pick's odd
    // records are BB.
    std::snprintf(expected, sizeof expected, "\t(%2ld,  1, -501,  0) = place\n\t(%2ld,  0, -501,  2) = pick\n", d, d);
    EXPECT_EQ(out, expected);
}

TEST_F(ShowTest, AViewRowWhosePointerCantBeReadShowsTheOthers) {
    // A table named n, as pick's field is: the row's pointer to it, read by
    // that name, is pick's field n, reached through the row's pointer to
    // pick, which is made to name a record pick lacks.
    ASSERT_EQ(dbcompile(db_, const_cast<char *>("Relation n Fields ( sta ) Primary ( sta ) Transient ;\n")), 0)
        << lgtest::take_messages();
    const Dbptr n = dblookup(db_, nullptr, const_cast<char *>("n"), nullptr, nullptr);
    ASSERT_GE(dbaddv(n, nullptr, "sta", "AA", nullptr), 0) << lgtest::take_messages();
    const Dbptr view = dbjoin(pick_, n, nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_GE(view.table, 0) << lgtest::take_messages();
    Dbptr row = at(view, 0);
    // dbref gives access to the row's own pointers, so the change below alters the view itself and
    // not a copy.
    Dbptr *pointers = dbref(&row);
    ASSERT_NE(pointers, nullptr);
    // pick was the first table joined, so its pointer is entry 0. Its records run from 0 to 24,
    // and 999 therefore names none.
    pointers[0].record = 999;
    // Clearing the register here means that a message found afterwards comes from printing the row
    // and not from the setup.
    elog_clear_register(0);

    const std::string out = stdout_of([&] { dbshow_record(row); });
    char expected[64];
    const long d = static_cast<long>(db_.database);
    std::snprintf(expected, sizeof expected, "\t(%2ld, %2ld, -501, 999) = pick\n", d, static_cast<long>(pick_.table));
    // The pointer to pick is printed even though its record doesn't exist. Only the line for n is
    // left out, and its failure goes to the message register.
    EXPECT_EQ(out, expected);
    char message[128];
    std::snprintf(message, sizeof message, "failed reading dbptr for table n from db=(%ld,%ld,%ld,0)\n", d,
                  static_cast<long>(view.table), static_cast<long>(row.field));
    EXPECT_NE(lgtest::registered().find(message), std::string::npos) << lgtest::registered();
}

TEST_F(ShowTest, IndexListingsAndTracedComparison) {
    Dbindex *index = nullptr;
    Tbl *keys = pattern("n");
    ASSERT_EQ(dbget_index(pick_, keys, &index), 0);
    freetbl(keys, nullptr);
    ASSERT_NE(index, nullptr);

    // Sorted on n: the null record (-1) first, then n = 7, 8, ... from the
    // last records backwards.
    std::string out = stdout_of([&] { dbprt_index(index); });
    std::string expected = "\nIndex on table pick :\nIndex #  0 Record #   24\n\t        -1\n";
    // Entry i holds record 24 - i with n = 6 + i, so entry 1 is record 23 with n = 7. The listing
    // is expected to end after ten entries although the index has 25.
    for (long i = 1; i < 10; i++) {
        char line[80];
        std::snprintf(line, sizeof line, "Index #%3ld Record #%5ld\n\t%10ld\n", i, 24 - i, 6 + i);
        expected += line;
    }
    EXPECT_EQ(out, expected);

    const std::string details =
        "\t\tkey size is 16 bytes\n"
        "\t\tIndex Pattern:  n\n"
        "\t\tIndex components\n"
        "\t\t\tid=2\n\t\t\ttype=(integer)\n\t\t\tdisp = 8\n"
        "\t\tIndex elements\n"
        "\t\t\ttype=(integer)\n\t\t\tdisp = 8\n\t\t\tsize = 8\n";
    // The order of these two calls matters: the first prints the key details, and the second, with
    // the same arguments, gives only the heading before its entries. Cutting at "   #" drops the
    // entries from both comparisons.
    std::string first = stdout_of([&] { dbshow_index(const_cast<char *>("byn"), index, nullptr); });
    std::string second = stdout_of([&] { dbshow_index(const_cast<char *>("byn"), index, nullptr); });
    EXPECT_EQ(first.substr(0, first.find("   #")), "\nIndex byn (25 records)\n" + details);
    EXPECT_EQ(second.substr(0, second.find("   #")), "\nIndex byn (25 records)\n");
    EXPECT_NE(second.find("   #  1 -> Record #   23\n   n          :\t         7\n"), std::string::npos) << second;

    struct Case {
        long a, b;
        int result;
        std::string trace;
    };
    // Entries 1 and 3 hold n = 7 and n = 9, giving 7 - 9 = -2, and their heading names records 23
    // and 21.
    const Case cases[] = {
        {0, 0, 0, "\t        -1\t\t        -1\nMatch!!\n"},
        {1, 3, -2, "\t         7\t\t         9\n\tResult = -2\n"},
    };
    // Both sides compared are entries of this index, so the search side can use the index's own
    // layout. The borrowed pointer is cleared after the loop.
    index->search_jig = index->index_jig;
    for (const Case &c : cases) {
        // 99 is neither expected result, so a comparison that never assigned one would fail the
        // check.
        int result = 99;
        std::string err = lgtest::stderr_of(
            [&] { result = dbcmp_debug_search(entry(index, c.a), entry(index, c.b), index); });
        EXPECT_EQ(result, c.result);
        char head[64];
        std::snprintf(head, sizeof head, "Records #%5ld\t\t%5ld\n", 24 - c.a, 24 - c.b);
        EXPECT_EQ(err, head + c.trace);
    }
    index->search_jig = nullptr;
}

}  // namespace
