// Fuzz target for saved views: whatever a view file holds, dbread_view and
// the lookup of a saved view by name must refuse it or build a view whose
// every row points at records and fields its tables have, and reading
// each of its values must work.
//
// The first byte of an input chooses its use: even, the rest follows a
// header prologue naming the fuzz database (so that table lines and rows
// are explored); odd, the rest is the whole file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lg/db.h"

namespace {

const char *const kSchema = R"(Schema fuzz ;
Attribute sta String ( 6 ) Format ( "%-6s" ) Null ( "-" ) ;
Attribute arid Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute orid Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Relation arrival Fields ( sta arid ) Primary ( arid ) ;
Relation assoc Fields ( arid orid ) Primary ( arid orid ) ;
)";

std::string dir;
Dbptr db{};

void remove_dir() {
    if (dir.empty()) return;
    dbclose(db);
    const std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

void write_bytes(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

void set_up() {
    if (!dir.empty()) return;
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/lgfuzz_view.XXXXXX";
    if (!mkdtemp(templ.data())) std::abort();
    dir = templ;
    std::atexit(remove_dir);
    write_bytes(dir + "/fuzz", kSchema);
    write_bytes(dir + "/db", "fuzz\n");
    std::string path = dir + "/db";
    if (dbopen(path.data(), const_cast<char *>("r+"), &db) != 0) std::abort();
    const char *stas[] = {"AA", "BB", "CC", "DD", "EE"};
    for (long i = 0; i < 5; i++)
        if (dbaddv(db, const_cast<char *>("arrival"), "sta", stas[i], "arid", i + 1, nullptr) != i) std::abort();
    for (long i = 0; i < 3; i++)
        if (dbaddv(db, const_cast<char *>("assoc"), "arid", 2 * i + 1, "orid", 7L, nullptr) != i) std::abort();
}

// Every value of every row of view can be read, and every row points where
// its tables have records and fields.
void check_view(Dbptr view) {
    long count = 0, fields = 0;
    if (dbquery(view, dbRECORD_COUNT, &count) < 0) std::abort();
    if (dbquery(view, dbFIELD_COUNT, &fields) < 0) std::abort();
    for (view.record = 0; view.record < count; view.record++) {
        const int n = dbsize(view);
        const Dbptr *row = dbref(&view);
        if (n <= 0 || !row) std::abort();
        for (int i = 0; i < n; i++) {
            Dbptr p = row[i];
            if (p.database != view.database) std::abort();
            long records = 0, table_fields = 0;
            p.field = dbALL;
            p.record = dbALL;
            if (dbquery(p, dbRECORD_COUNT, &records) < 0 || dbquery(p, dbFIELD_COUNT, &table_fields) < 0)
                std::abort();
            if (row[i].record != dbNULL && (row[i].record < 0 || row[i].record >= records)) std::abort();
            if (row[i].field != dbALL && (row[i].field < 0 || row[i].field >= table_fields)) std::abort();
        }
        for (long f = 0; f < fields; f++) {
            Dbptr p = view;
            p.field = f;
            char buf[64];
            if (dbget(p, buf) != 0) std::abort();
        }
    }
}

void try_read(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) std::abort();
    Dbptr view;
    const long status = dbread_view(f, &view, nullptr);
    std::fclose(f);
    if (status == 0 && view.table < 0) std::abort();
    if (view.database >= 0 && view.table >= 0) {
        check_view(view);
        dbfree(view);
    }
}

void try_lookup(const std::string &bytes) {
    write_bytes(dir + "/db.saved", bytes);
    Dbptr view = dblookup(db, nullptr, const_cast<char *>("saved"), nullptr, nullptr);
    if (view.table >= 0) {
        check_view(view);
        dbfree(view);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    set_up();
    if (size == 0) return 0;
    std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    if (data[0] % 2 == 0) bytes = "#View v\n#Database " + dir + "/db 0\n" + bytes;
    const std::string path = dir + "/input";
    write_bytes(path, bytes);
    try_read(path);
    try_lookup(bytes);
    elog_clear_register(0);
    return 0;
}
