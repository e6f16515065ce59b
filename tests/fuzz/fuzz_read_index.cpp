// Fuzz target for saved index files: whatever a file beside a table holds,
// dbget_index must either refuse it (and build the index from the table)
// or read an index that holds the table's records once each, in key
// order, through which every record finds itself.
//
// An input is a record size byte, a label up to a NUL byte, and entry
// bytes: the target saves them as a record list (so that the checksums
// are right and the reading behind them is explored), and also writes the
// input as it is as the file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lg/db.h"

namespace {

const char *const kSchema = R"(Schema fuzz ;
Attribute sta String ( 6 ) Format ( "%-6s" ) Null ( "-" ) ;
Attribute time Time ( 17 ) Format ( "%17.5f" ) Null ( "-9999999999.99900" ) ;
Attribute n Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Relation arrival Fields ( sta time n ) ;
)";

constexpr long kRecords = 5;

std::string dir;
Dbptr arrival{};
Tbl *pattern = nullptr;

void remove_dir() {
    if (dir.empty()) return;
    dbclose(arrival);
    const std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

void write_text(const std::string &path, const char *text) {
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) std::abort();
    std::fputs(text, f);
    std::fclose(f);
}

void set_up() {
    if (!dir.empty()) return;
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/lgfuzz_index.XXXXXX";
    if (!mkdtemp(templ.data())) std::abort();
    dir = templ;
    std::atexit(remove_dir);
    write_text(dir + "/fuzz", kSchema);
    write_text(dir + "/db", "fuzz\n");
    Dbptr db;
    std::string path = dir + "/db";
    if (dbopen(path.data(), const_cast<char *>("r+"), &db) != 0) std::abort();
    const char *stas[kRecords] = {"CC", "AA", "BB", "AA", "DD"};
    for (long i = 0; i < kRecords; i++)
        if (dbaddv(db, const_cast<char *>("arrival"), "sta", stas[i], "time", 10.0 - i, "n", i, nullptr) != i)
            std::abort();
    arrival = dblookup(db, nullptr, const_cast<char *>("arrival"), nullptr, nullptr);
    pattern = newtbl(2);
    pushtbl(pattern, const_cast<char *>("sta"));
    pushtbl(pattern, const_cast<char *>("time"));
    // Index files written from now on are never older than the table.
    sleep(0);
}

std::string index_file() { return dir + "/db.arrival#0#1"; }

void check_index() {
    Dbindex *index = nullptr;
    const int got = dbget_index(arrival, pattern, &index);
    if (got < 0 || !index) std::abort();  // the table can always be indexed
    const long n = maxtbl(index->index);
    if (n > kRecords || index->nold != n) std::abort();
    if (got == 0 && n != kRecords) std::abort();
    bool seen[kRecords] = {};
    for (long i = 0; i < n; i++) {
        const long r = dbrecord(index, i);
        if (r < 0 || r >= n || seen[r]) std::abort();
        seen[r] = true;
        if (i > 0 && dbcmp_sort(dbkey(index, i - 1) - 8, dbkey(index, i) - 8, index) > 0) std::abort();
    }
    // Bring it up to date: every record then finds itself, once.
    if (dbupdate_index(index) != 0 || maxtbl(index->index) != kRecords) std::abort();
    Hook *hook = nullptr;
    for (long r = 0; r < kRecords; r++) {
        Dbptr key = arrival;
        key.record = r;
        Tbl *list = nullptr;
        if (dbmatches(key, arrival, &pattern, &pattern, &hook, &list) != 1) std::abort();
        if (reinterpret_cast<intptr_t>(gettbl(list, 0)) != r) std::abort();
        freetbl(list, nullptr);
    }
    free_hook(&hook);
    dbflush_indexes(arrival);
    unlink(index_file().c_str());
    elog_clear_register(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    set_up();
    if (size == 0) return 0;
    // As a saved record list.
    const long record_size = 1 + data[0] % 64;
    const uint8_t *end = static_cast<const uint8_t *>(std::memchr(data + 1, 0, size - 1));
    const size_t label_end = end ? static_cast<size_t>(end - data) : size;
    std::string label(reinterpret_cast<const char *>(data + 1), label_end - 1);
    const size_t body = end ? size - label_end - 1 : 0;
    Tbl *entries = inittbl(nullptr, 1, 1, nullptr, record_size);
    for (size_t at = 0; at + static_cast<size_t>(record_size) <= body; at += static_cast<size_t>(record_size))
        pushtbl(entries, const_cast<uint8_t *>(data + label_end + 1 + at));
    if (savetbl(entries, index_file().c_str(), label.c_str()) != 0) std::abort();
    freetbl(entries, nullptr);
    check_index();

    // As the file itself.
    int fd = open(index_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    if (write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    close(fd);
    check_index();
    return 0;
}
