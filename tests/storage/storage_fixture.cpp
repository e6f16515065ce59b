// The table-storage fixture: schema text, opening and closing databases in
// a temporary directory, and forked-child and stderr helpers (contracts in
// storage_fixture.h).
#include "storage_fixture.h"

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace storagetest {

// Sets up a small database on disk for each test and gives direct access to the structures behind
// its pointers. open writes this schema and a descriptor side by side, opens the result and
// remembers it for TearDown to close. The lookups then go from the database number to
// Database_List, by name to a relation, and by the relation's id to its table, so they need a
// database that opened.
const char *const kSchema = R"(Schema store
	Description ( "storage tests" )
	;
Attribute sta String ( 6 ) Format ( "%-6s" ) Null ( "-" ) ;
Attribute time Time ( 17 ) Format ( "%17.5f" ) Null ( "-9999999999.99900" ) ;
Attribute nsamp Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute jdate YearDay ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute calib Real ( 16 ) Format ( "%16.6f" ) Null ( "0.0" ) ;
Attribute label String ( 10 ) ;
Attribute ref Dbptr ( 32 ) ;
Attribute where Dbptr ( 32 ) Null ( "1 2 3 4" ) ;
Relation site Fields ( sta time ) ;
Relation chan Fields ( sta nsamp jdate calib label ) ;
Relation ptrs Fields ( sta ref where ) ;
Relation pad Fields ( sta nsamp ) Transient ;
Relation both Fields ( site chan ) Transient ;
)";

// The environment overrides are kept in members, so they outlast SetUp and still hold while
// TearDown closes the databases.
void StorageTest::SetUp() {
    locks_.emplace("DBLOCKS", std::nullopt);
    schema_dir_.emplace("SCHEMA_DIR", std::nullopt);
    elog_clear_register(0);
}

// Closes only what open recorded; a test that calls dbopen itself must close that database itself.
void StorageTest::TearDown() {
    for (Dbptr db : opened_) dbclose(db);
    opened_.clear();
    elog_clear_register(0);
}

Dbptr StorageTest::open(const std::string &mode, const std::string &descriptor, const std::string &name) {
    lgtest::write_file(dir.file("store"), kSchema);
    lgtest::write_file(dir.file(name), descriptor);
    std::string path = dir.file(name);
    Dbptr db{};
    // dbopen takes a mutable char pointer, hence the local copy of the path. A failed open is
    // reported but does not end the test, and that db is not queued for closing.
    int status = dbopen(path.data(), const_cast<char *>(mode.c_str()), &db);
    EXPECT_EQ(status, 0) << lgtest::take_messages();
    if (status == 0) opened_.push_back(db);
    return db;
}

Database *StorageTest::database(Dbptr db) const { return Database_List[db.database]; }

Relation *StorageTest::relation(Dbptr db, const char *name) const {
    return static_cast<Relation *>(getarr(database(db)->schema->rels_root, name));
}

Table *StorageTest::table(Dbptr db, const char *name) const {
    return static_cast<Table *>(gettbl(database(db)->tables_tbl, relation(db, name)->id));
}

// The table is fetched after map_table, since its entry may be null before first use, and it is
// returned whatever the status was.
Table *StorageTest::map(Dbptr db, const char *name, int createflag, int *status) {
    int rc = map_table(database(db), relation(db, name), createflag);
    if (status) *status = rc;
    return table(db, name);
}

Dbptr StorageTest::ptr(Dbptr db, const char *name) const {
    return Dbptr{db.database, relation(db, name)->id, dbALL, dbALL};
}

// Gives 6+1+17+1 = 25 bytes only while sta has at most six characters; %-6s pads but does not cut.
std::string site_record(const char *sta, double time) {
    char record[64];
    std::snprintf(record, sizeof record, "%-6s %17.5f\n", sta, time);
    return record;
}

void age_file(const std::string &path, long seconds) {
    struct timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    utimes(path.c_str(), times);
}

}  // namespace storagetest
