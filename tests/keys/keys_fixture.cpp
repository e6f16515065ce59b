// The schema and database of the keys tests and their small helpers
// (contracts in keys_fixture.h).
#include "keys_fixture.h"

#include <cstdint>

namespace keystest {

// Sets up what each keys test runs on: this schema text, written to a file beside a descriptor
// that names it, and a database opened from the two. SetUp clears the ground before a test opens
// anything, open remembers each database it could open, and TearDown closes those. The other
// functions add records through dbaddv or turn the library's lists and indexes into vectors that
// can be compared.
const char *const kSchema = R"(Schema keys
	Description ( "keys, indexes and searching" )
	;
Attribute sta String ( 6 ) Format ( "%-6s" ) Null ( "-" ) ;
Attribute chan String ( 8 ) Format ( "%-8s" ) Null ( "-" ) ;
Attribute time Time ( 17 ) Format ( "%17.5f" ) Null ( "-9999999999.99900" ) ;
Attribute endtime Time ( 17 ) Format ( "%17.5f" ) Null ( "9999999999.99900" ) ;
Attribute ondate YearDay ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute offdate YearDay ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute n Integer ( 11 ) Format ( "%11ld" ) Null ( "-1" ) ;
Attribute m Integer ( 11 ) Format ( "%11ld" ) Null ( "-1" ) ;
Attribute value Real ( 10 ) Format ( "%10.3f" ) Null ( "-999.000" ) ;
Attribute raw Bint ( 4 ) ;
Attribute wide String ( 2100 ) Format ( "%-2100s" ) Null ( "-" ) ;
Relation arrival Fields ( sta time n value ) Primary ( sta time ) Alternate ( n ) ;
Relation wfdisc Fields ( sta chan time endtime n ) Primary ( sta chan time::endtime ) Alternate ( n ) ;
Relation site Fields ( sta ondate offdate ) Primary ( sta ondate::offdate ) ;
Relation span Fields ( sta n m ) Primary ( sta n::m ) ;
Relation bits Fields ( sta raw ) ;
Relation notes Fields ( sta wide ) ;
Relation pair Fields ( arrival site ) Transient ;
)";

void KeysTest::SetUp() {
    // Given no value, so that settings in the caller's environment don't reach the tests. The
    // optionals live until the fixture is destroyed, which is after TearDown has closed the
    // databases.
    locks_.emplace("DBLOCKS", std::nullopt);
    schema_dir_.emplace("SCHEMA_DIR", std::nullopt);
    schema_default_.emplace("SCHEMA_DEFAULT", std::nullopt);
    elog_clear_register(0);
}

void KeysTest::TearDown() {
    for (Dbptr db : opened_) dbclose(db);
    opened_.clear();
    elog_clear_register(0);
}

// Databases opened under different names share the directory and its one schema file, which is
// rewritten with the same text each time. A database can't be called "keys", as its descriptor
// would then overwrite the schema.
Dbptr KeysTest::open(const std::string &name) {
    lgtest::write_file(dir.file("keys"), kSchema);
    lgtest::write_file(dir.file(name), "keys\n");
    std::string path = dir.file(name);
    Dbptr db{};
    const int status = dbopen(path.data(), const_cast<char *>("r+"), &db);
    EXPECT_EQ(status, 0) << take_messages();
    // Only databases that opened are recorded, so TearDown never closes a failed one.
    if (status == 0) opened_.push_back(db);
    return db;
}

// dbaddv takes a variable list of name and value pairs ended by a null pointer, so the compiler
// converts nothing there. The typed parameters do that work: a caller's plain 50 becomes a double
// for time and a plain 1 a long for n.
long KeysTest::add_arrival(Dbptr db, const char *sta, double time, long n) {
    return dbaddv(db, const_cast<char *>("arrival"), "sta", sta, "time", time, "n", n, nullptr);
}

long KeysTest::add_wfdisc(Dbptr db, const char *sta, const char *chan, double time, double endtime, long n) {
    return dbaddv(db, const_cast<char *>("wfdisc"), "sta", sta, "chan", chan, "time", time, "endtime", endtime, "n",
                  n, nullptr);
}

long KeysTest::add_site(Dbptr db, const char *sta, long ondate, long offdate) {
    return dbaddv(db, const_cast<char *>("site"), "sta", sta, "ondate", ondate, "offdate", offdate, nullptr);
}

long KeysTest::add_span(Dbptr db, const char *sta, long n, long m) {
    return dbaddv(db, const_cast<char *>("span"), "sta", sta, "n", n, "m", m, nullptr);
}

Tbl *pattern(std::initializer_list<const char *> texts) {
    Tbl *t = newtbl(static_cast<long>(texts.size()));
    for (const char *s : texts) pushtbl(t, const_cast<char *>(s));
    return t;
}

std::vector<long> records(Tbl *list) {
    std::vector<long> out;
    // The entries are the record numbers themselves, stored in the pointer values, and must not be
    // dereferenced.
    for (long i = 0; i < maxtbl(list); i++) out.push_back(static_cast<long>(reinterpret_cast<intptr_t>(gettbl(list, i))));
    return out;
}

std::vector<long> index_records(Dbindex *dbindex) {
    std::vector<long> out;
    for (long i = 0; i < maxtbl(dbindex->index); i++) out.push_back(dbrecord(dbindex, i));
    return out;
}

}  // namespace keystest
