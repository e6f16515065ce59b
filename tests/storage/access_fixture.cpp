// The schema and database of the record access tests, record texts laid
// out by hand as the schema formats them, forked children and captured
// standard error.
#include "access_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace accesstest {

// Each text format is as wide as the size declared for its attribute, and one separator byte
// follows every field, the last one being the newline. A reading record is therefore
// 6+15+8+8+8+17+17 = 79 bytes of fields plus 7 separators, 86 in all.
const char *const kSchema = R"(
Schema access
	Description ( "records read, written and added by the tests" )
	Timedate lddate
	;
Attribute sta String (6) Format ( "%-6s" ) Null ( "-" ) ;
Attribute name String (15) Format ( "%-15s" ) Null ( "-" ) ;
Attribute count Integer (8) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute day YearDay (8) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute value Real (8) Format ( "%8.3f" ) Null ( "-999.000" ) ;
Attribute time Time (17) Format ( "%17.5f" ) Null ( "-9999999999.99900" ) ;
Attribute lddate Time (17) Format ( "%17.5f" ) Null ( "-9999999999.99900" ) ;
Attribute ref Dbptr (32) ;
Attribute wide String (1100) Format ( "%-1100s" ) Null ( "-" ) ;
Attribute raw Bint (4) ;

Relation reading Fields ( sta name count day value time lddate ) ;
Relation plain Fields ( sta value ) ;
Relation link Fields ( sta ref ) ;
Relation memo Fields ( sta value lddate ) Transient ;
Relation notes Fields ( sta wide ) ;
Relation binary Fields ( sta raw ) ;
Relation pipes Fields ( sta value ) Separator ( "|" ";" ) ;
Relation both Fields ( reading plain ) ;
)";

// The printf widths are minimums, so each argument has to fit its field: a longer one moves
// everything after it and the record is no longer 86 bytes.
std::string reading_record(const char *sta, const char *name, long count, long day, double value, double time,
                           double lddate) {
    char text[128];
    int n = std::snprintf(text, sizeof text, "%-6s %-15s %8ld %8ld %8.3f %17.5f %17.5f\n", sta, name, count, day,
                          value, time, lddate);
    return std::string(text, static_cast<size_t>(n));
}

std::string plain_record(const char *sta, double value) {
    char text[64];
    int n = std::snprintf(text, sizeof text, "%-6s %8.3f\n", sta, value);
    return std::string(text, static_cast<size_t>(n));
}

void AccessTest::SetUp() {
    locks_.emplace("DBLOCKS", std::nullopt);
    schema_default_.emplace("SCHEMA_DEFAULT", std::nullopt);
    elog_clear_register(0);
}

// Closes what open() handed out; a database that a test opens with dbopen itself is not in the
// list. The register is cleared after the closing, so that nothing logged there reaches the next
// test.
void AccessTest::TearDown() {
    for (Dbptr db : opened_) dbclose(db);
    opened_.clear();
    elog_clear_register(0);
}

Dbptr AccessTest::open(const std::string &mode, const std::string &name, std::optional<std::string> dblocks) {
    lgtest::write_file(dir.file("access"), kSchema);
    std::string descriptor = "# descriptor\nschema access\n";
    if (dblocks) descriptor += "dblocks " + *dblocks + "\n";
    lgtest::write_file(dir.file(name), descriptor);
    Dbptr db;
    std::string path = dir.file(name);
    if (dbopen(path.data(), const_cast<char *>(mode.c_str()), &db) != 0) {
        ADD_FAILURE() << "dbopen " << path << " failed: " << lgtest::take_messages();
        // A database that failed to open is not put in opened_, so TearDown does not close it.
        return db;
    }
    opened_.push_back(db);
    return db;
}

Dbptr AccessTest::table(Dbptr db, const char *name) const {
    Dbptr t = dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr);
    // The check does not stop the test, so a missing table still yields a pointer, with a negative
    // table id.
    EXPECT_GE(t.table, 0) << "no table " << name;
    t.field = dbALL;
    t.record = dbALL;
    return t;
}

Table *AccessTest::table_record(Dbptr db, const char *name) const {
    Table *t = nullptr;
    dbresolve(table(db, name), nullptr, nullptr, &t, nullptr, nullptr, nullptr);
    return t;
}

std::string complaint(const std::string &message) {
    std::string line = std::string(program_invocation_short_name) + ": " + message;
    // The message may come with or without its newline; one is added only when it is not there.
    if (line.back() != '\n') line += '\n';
    return line;
}

}  // namespace accesstest
