// The small views database of the lookup and base-record tests (contract in
// views_database.h).
#include "views_database.h"

#include <cstdio>

#include "storage/p_storage.h"

namespace lgtest {

// Builds the database on disk, opens it read-only and then fills its views in memory. SetUp writes
// the schema, the descriptor and the two data files before dbopen, and add_row then appends rows
// of stored pointers to the transient views. The free functions compare and print a Dbptr for the
// tests.
bool same(Dbptr x, Dbptr y) {
    return x.database == y.database && x.table == y.table && x.field == y.field && x.record == y.record;
}

std::string show(Dbptr p) {
    return '{' + std::to_string(p.database) + ", " + std::to_string(p.table) + ", " + std::to_string(p.field) +
           ", " + std::to_string(p.record) + "}";
}

namespace {

// Formats one data line. The longest in use is a row of b, 8 + 1 + 17 + 1 + 8 + 1 = 36 bytes, and
// snprintf would cut a line that exceeds the buffer.
template <typename... Values>
std::string record(const char *format, Values... values) {
    char text[128];
    snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

// The field formats must agree with those passed to record(), because records are found by their
// fixed size. The relations stand in the order of the constants kA to kG, so a new one belongs at
// the end.
const char *const ViewsDatabase::kSchema =
    "Attribute sta String (6) Format ( \"%-6s\" ) Null ( \"-\" ) ;\n"
    "Attribute time Time (17) Format ( \"%17.5f\" ) Null ( \"-9999999999.99900\" ) ;\n"
    "Attribute chan String (8) Format ( \"%-8s\" ) Null ( \"-\" ) ;\n"
    "Attribute arid Integer (8) Format ( \"%8ld\" ) Null ( \"-1\" ) ;\n"
    "Attribute wide String (1024) Format ( \"%-1024s\" ) Null ( \"-\" ) ;\n"
    "Attribute bundle Dbptr (32) ;\n"
    "Relation a Fields ( sta time ) ;\n"
    "Relation b Fields ( chan time arid ) ;\n"
    "Relation ab Fields ( a b ) Transient ;\n"
    "Relation ao Fields ( a ) Transient ;\n"
    "Relation w Fields ( wide ) ;\n"
    "Relation g Fields ( sta bundle ) Transient ;\n";

void ViewsDatabase::SetUp() {
    elog_clear_register(0);
    write_file(dir.file("lkschema"), kSchema);
    write_file(dir.file("lk"), "lkschema\n");
    write_file(dir.file("lk.a"), record("%-6s %17.5f\n", "AAK", 100.0) + record("%-6s %17.5f\n", "BBB", 200.0) +
                                     record("%-6s %17.5f\n", "CCC", 300.0));
    write_file(dir.file("lk.b"),
               record("%-8s %17.5f %8ld\n", "BHZ", 150.0, 1L) + record("%-8s %17.5f %8ld\n", "BHN", 250.0, 2L));
    name = dir.file("lk");
    ASSERT_EQ(dbopen(name.data(), const_cast<char *>("r"), &db), 0) << take_messages();
    // add_row builds its pointers from d, so d has to be set before the first row.
    d = db.database;
    // A row lists its pointers in the order of the view's fields, here a and then b.
    add_row(kAb, {{d, kA, dbALL, 0}, {d, kB, dbALL, 1}});
    add_row(kAb, {{d, kA, dbALL, 2}, {d, kB, dbALL, 0}});
    add_row(kAo, {{d, kA, dbALL, 1}});
    add_row(kAo, {{d, kA, dbALL, 0}});
    // A fatal assertion inside add_row leaves only add_row, so SetUp would go on; this check also
    // stops on messages from those calls.
    ASSERT_EQ(registered(), "");
}

void ViewsDatabase::TearDown() { dbclose(db); }

// The caller gives one pointer for each table of the view.
void ViewsDatabase::add_row(long view, std::initializer_list<Dbptr> row) {
    Table *table = nullptr;
    ASSERT_EQ(dbresolve(Dbptr{d, view, dbALL, dbALL}, nullptr, nullptr, &table, nullptr, nullptr, nullptr),
              dbTABLE_LEVEL);
    ASSERT_NE(table, nullptr);
    // The list is read-only, so its pointers are copied into a writable buffer: 64 bytes for a row
    // of ab, 32 for one of ao.
    std::string bytes(reinterpret_cast<const char *>(row.begin()), row.size() * sizeof(Dbptr));
    transient_append(table, bytes.data());
}

Dbptr ViewsDatabase::lookup(Dbptr from, const char *database, const char *table, const char *field,
                            const char *record) {
    // The casts only adapt the constant strings of the tests to the char * parameters of dblookup.
    return dblookup(from, const_cast<char *>(database), const_cast<char *>(table), const_cast<char *>(field),
                    const_cast<char *>(record));
}

}  // namespace lgtest
