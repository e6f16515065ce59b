// Fuzz target for processing scripts: the input's lines, run by dbprocess
// over a small database of arrivals, associations, origins and keyed
// tables opened afresh for each input (so that the views a script leaves
// go with it).  A first line "handler" gives the script an unknown-command
// handler.  Whatever the lines, the script must end with a pointer that
// is either invalid or one whose records can be counted and listed.
//
// Lines that would reach outside the fixture are left out: dbopen of
// anything but a plain table name (a dotted name opens another database,
// "-" reads standard input), and dbunjoin, which writes databases.
// Expressions may neither run programs nor read files.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lg/db.h"

namespace {

void check(bool ok) {
    if (ok) return;
    elog_print(stderr, 0);
    __builtin_trap();
}

const char *const kSchema = R"(Schema fuzz ;
Attribute sta String ( 6 ) Format ( "%-6s" ) Null ( "-" ) ;
Attribute time Time ( 17 ) Format ( "%17.5f" ) Null ( "-9999999999.99900" ) ;
Attribute endtime Time ( 17 ) Format ( "%17.5f" ) Null ( "9999999999.99900" ) ;
Attribute arid Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute orid Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute a Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute b Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute amp Real ( 10 ) Format ( "%10.3f" ) Null ( "-1.0" ) ;
Relation arrival Fields ( sta time arid amp ) Primary ( sta time ) Alternate ( arid ) ;
Relation assoc Fields ( arid orid ) Primary ( arid orid ) Foreign ( arid orid ) ;
Relation origin Fields ( orid time endtime ) Primary ( time::endtime ) Alternate ( orid ) ;
Relation ka Fields ( a b ) Primary ( a ) ;
Relation kb Fields ( b a ) Primary ( b a ) ;
)";

// At most this many lines run, so that a chain of joins of every pair
// stays small: three records a table.
constexpr size_t kMaxLines = 8;
constexpr size_t kMaxLine = 512;

std::string workdir;
const char *const kFiles[] = {"fuzz", "db", "db.arrival", "db.assoc", "db.origin", "db.ka", "db.kb"};

void remove_workdir() {
    for (const char *f : kFiles) unlink((workdir + "/" + f).c_str());
    rmdir(workdir.c_str());
}

void write(const std::string &name, const char *text) {
    FILE *f = std::fopen((workdir + "/" + name).c_str(), "w");
    check(f != nullptr);
    std::fputs(text, f);
    std::fclose(f);
}

void set_up() {
    if (!workdir.empty()) return;
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/lgfuzz_process.XXXXXX";
    check(mkdtemp(templ.data()) != nullptr);
    workdir = templ;
    std::atexit(remove_workdir);
    unsetenv("SCHEMA_DIR");
    unsetenv("SCHEMA_DEFAULT");
    unsetenv("DBLOCKS");
    write("fuzz", kSchema);
    write("db", "fuzz\n");
    // The records go in through the library, so that their layout is
    // the schema's.
    Dbptr db{};
    std::string path = workdir + "/db";
    check(dbopen(path.data(), const_cast<char *>("r+"), &db) == 0);
    const char *stas[] = {"AAK", "BBK", "AAK"};
    for (long i = 0; i < 3; i++) {
        check(dbaddv(db, const_cast<char *>("arrival"), "sta", stas[i], "time", 1e9 + i, "arid", 10 + i, "amp",
                     1.5 * i, nullptr) == i);
        check(dbaddv(db, const_cast<char *>("assoc"), "arid", 12 - i % 2, "orid", i + 1, nullptr) == i);
        check(dbaddv(db, const_cast<char *>("origin"), "orid", i + 1, "time", 1e9 + 10 * i - 1, "endtime",
                     1e9 + 10 * i + 5, nullptr) == i);
        check(dbaddv(db, const_cast<char *>("ka"), "a", i + 1, "b", i + 2, nullptr) == i);
        check(dbaddv(db, const_cast<char *>("kb"), "b", 3 - i % 2, "a", i * 4 + 1, nullptr) == i);
    }
    check(dbclose(db) == 0);
    check(dbset(Dbptr{}, dbEXPR_NO_EXTERNAL, const_cast<char *>("on")) == 0);
}

bool plain_name(const char *s) {
    while (*s == ' ' || *s == '\t') s++;
    if (!*s) return true;  // a missing name is the script's to refuse
    for (; *s; s++)
        if (!std::isalnum(static_cast<unsigned char>(*s)) && *s != '_') return false;
    return true;
}

// Whether the script may run this line in the fixture.
bool allowed(const std::string &line) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return true;
    const size_t end = line.find_first_of(" \t", start);
    const std::string word = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (word == "dbunjoin") return false;
    if (word == "dbopen") return end == std::string::npos || plain_name(line.c_str() + end + 1);
    return true;
}

Dbptr keep_current(Dbptr db, char *line) {
    check(line != nullptr);
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    set_up();
    std::vector<std::string> lines;
    std::string text(reinterpret_cast<const char *>(data), size);
    for (size_t at = 0; at < text.size() && lines.size() <= kMaxLines;) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, std::min(nl - at, kMaxLine));
        // A script's lines are texts: a zero byte ends one.
        line = line.c_str();
        if (allowed(line)) lines.push_back(line);
        at = nl + 1;
    }
    const bool handler = !lines.empty() && lines[0] == "handler";
    if (handler) lines.erase(lines.begin());
    if (lines.size() > kMaxLines) lines.resize(kMaxLines);

    Dbptr db{};
    std::string path = workdir + "/db";
    check(dbopen(path.data(), const_cast<char *>("r"), &db) == 0);
    Tbl *script = newtbl(static_cast<long>(lines.size()) + 1);
    for (std::string &l : lines) pushtbl(script, l.data());
    const std::vector<std::string> before(lines);
    Dbptr start = dblookup(db, nullptr, const_cast<char *>("arrival"), nullptr, nullptr);
    Dbptr result = dbprocess(start, script, handler ? keep_current : nullptr);
    for (size_t i = 0; i < lines.size(); i++) check(lines[i] == before[i]);  // the lines are left alone
    freetbl(script, nullptr);

    if (result.table >= 0) {
        long n = -1;
        check(dbquery(result, dbRECORD_COUNT, &n) >= 0 && n >= 0);
        char *history = nullptr;
        check(dbquery(result, dbTABLE_CREATION, &history) == 0);
        Tbl *fields = nullptr;
        if (dbquery(result, dbTABLE_FIELDS, &fields) == 0) {
            FILE *sink = std::fopen("/dev/null", "w");
            check(sink != nullptr);
            dbselect_hdr(result, fields, sink);
            dbselect(result, fields, sink);
            std::fclose(sink);
        }
    }
    dbclose(db);
    elog_clear_register(0);
    return 0;
}
