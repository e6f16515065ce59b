// The schema and database of the view operator tests and their helpers
// (contracts in views_fixture.h).
#include "views_fixture.h"

#include <cstdint>

namespace viewstest {

// Holds the schema the view tests share and the helpers that open a database on it, fill it and
// read it back. Opening writes the schema and a descriptor naming it into the test's directory,
// and databases opened this way are remembered and closed in TearDown. The readers take a Dbptr by
// value, so they can set its record and field without changing the caller's, and they return plain
// strings and numbers that compare with ==.
const char *const kSchema = R"(Schema views
	Description ( "views and relational operators" )
	;
Attribute sta String ( 6 ) Format ( "%-6s" ) Null ( "-" ) ;
Attribute k String ( 4 ) Format ( "%-4s" ) Null ( "-" ) ;
Attribute time Time ( 17 ) Format ( "%17.5f" ) Null ( "-9999999999.99900" ) ;
Attribute endtime Time ( 17 ) Format ( "%17.5f" ) Null ( "9999999999.99900" ) ;
Attribute ondate YearDay ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute offdate YearDay ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute arid Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute orid Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute n Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute a Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute b Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute x Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute y Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Relation arrival Fields ( sta time arid ) Primary ( sta time ) Alternate ( arid ) ;
Relation assoc Fields ( arid orid ) Primary ( arid orid ) Foreign ( arid orid ) ;
Relation origin Fields ( orid time ) Primary ( time ) Alternate ( orid ) ;
Relation site Fields ( sta ondate offdate ) Primary ( sta ondate::offdate ) ;
Relation left Fields ( k n time ) Primary ( k n ) ;
Relation right Fields ( k n time endtime ) Primary ( k time::endtime ) ;
Relation ka Fields ( a x y ) Primary ( a x::y ) ;
Relation kb Fields ( b a ) Primary ( b a ) ;
Relation word Fields ( k n ) ;
)";

void ViewsTest::SetUp() {
    // These are members and not locals, so the settings last for the whole test and not just for
    // SetUp. They must be in place before the first dbopen.
    locks_.emplace("DBLOCKS", std::nullopt);
    schema_dir_.emplace("SCHEMA_DIR", std::nullopt);
    schema_default_.emplace("SCHEMA_DEFAULT", std::nullopt);
    nothreads_.emplace("DBNOTHREADS", std::nullopt);
    elog_clear_register(0);
}

void ViewsTest::TearDown() {
    // Closing comes before the register is cleared, so that messages from closing do not reach the
    // next test. The directory, a member, is still there at this point.
    for (Dbptr db : opened_) dbclose(db);
    opened_.clear();
    elog_clear_register(0);
}

Dbptr ViewsTest::open(const std::string &name, const char *mode) {
    lgtest::write_file(dir.file("views"), kSchema);
    lgtest::write_file(dir.file(name), "views\n");
    std::string path = dir.file(name);
    Dbptr db{};
    const int status = dbopen(path.data(), const_cast<char *>(mode), &db);
    EXPECT_EQ(status, 0) << take_messages();
    // Only a database that did open is remembered, so TearDown never closes a failed one.
    if (status == 0) opened_.push_back(db);
    return db;
}

Tbl *names(std::initializer_list<const char *> texts) {
    Tbl *t = newtbl(static_cast<long>(texts.size()));
    for (const char *s : texts) pushtbl(t, const_cast<char *>(s));
    return t;
}

void add_linked_arrivals(Dbptr arrival, Dbptr assoc) {
    for (long i = 0; i < 4; i++)
        ASSERT_GE(dbaddv(arrival, nullptr, "sta", "AAK", "time", 100.0 + i, "arid", 10 + i, nullptr), 0) << take_messages();
    // Arid 13 has two associations while 10 and 12 have none, which gives joins both a repeated
    // and an unmatched key.
    const long links[][2] = {{13, 1}, {11, 2}, {13, 3}};
    for (auto &l : links) ASSERT_GE(dbaddv(assoc, nullptr, "arid", l[0], "orid", l[1], nullptr), 0);
}

long count_of(Dbptr db) {
    db.field = db.record = dbALL;
    // The query's status is not checked: if it leaves n alone the result is -1, and loops that run
    // up to the count do nothing.
    long n = -1;
    dbquery(db, dbRECORD_COUNT, &n);
    return n;
}

std::string history_of(Dbptr db) {
    db.field = db.record = dbALL;
    char *text = nullptr;
    if (dbquery(db, dbTABLE_CREATION, &text) != 0 || !text) return "(none)";
    return text;
}

// For views only: the row is read as an array of Dbptr, with dbsize taken as the number of them.
// Row i must exist.
std::vector<long> row_records(Dbptr view, long i) {
    view.record = i;
    const int n = dbsize(view);
    Dbptr *row = dbref(&view);
    std::vector<long> out;
    for (int j = 0; j < n; j++) out.push_back(row[j].record);
    return out;
}

std::vector<std::vector<long>> rows_of(Dbptr view) {
    std::vector<std::vector<long>> out;
    for (long i = 0; i < count_of(view); i++) out.push_back(row_records(view, i));
    return out;
}

std::vector<std::string> texts_of(Dbptr db, const char *field) {
    std::vector<std::string> out;
    for (long i = 0; i < count_of(db); i++) {
        Dbptr f = dblookup(db, nullptr, nullptr, const_cast<char *>(field), nullptr);
        f.record = i;
        char buf[256] = "";
        // Fetching a single field gives its text at full width, padded with blanks, which the next
        // lines strip from both ends: "      11" becomes "11".
        dbget(f, buf);
        std::string s = buf;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        // A text of blanks only is already empty here, and the npos case then erases nothing.
        s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
        out.push_back(s);
    }
    return out;
}

std::vector<long> numbers(Tbl *list) {
    std::vector<long> out;
    // The number is the pointer's own value, so it is cast and never followed.
    for (long i = 0; i < maxtbl(list); i++) out.push_back(static_cast<long>(reinterpret_cast<intptr_t>(gettbl(list, i))));
    return out;
}

}  // namespace viewstest
