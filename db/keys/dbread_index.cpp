// dbread_index: an index read back from its file beside the table file.
// A file older than the table is removed; one that does not hold an index
// of this table's records exactly (a damaged label, another table, another
// key size, record numbers or an order that are not the table's) is
// refused, so that the caller builds the index from the table instead.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keys/p_sort.h"
#include "p_host.h"

namespace {

bool older(const struct stat &a, const struct stat &b) {
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

// Entries whose keys are made again from their records when a file is read.
constexpr long kSampledKeys = 64;

struct Label {
    std::string name;
    int unique = 0, monotonic = 0;
    std::vector<std::string> pattern;
};

// "#Index TABLENAME UNIQUE MONOTONIC" and one pattern text a line.
bool parse_label(const char *text, const char *table_name, Label *out, std::string *why) {
    std::vector<std::string> lines;
    for (const char *p = text;;) {
        const char *end = std::strchr(p, '\n');
        if (!end) {
            if (*p) lines.emplace_back(p);
            break;
        }
        lines.emplace_back(p, static_cast<size_t>(end - p));
        p = end + 1;
    }
    if (lines.size() < 2) return false;
    char word[1024];
    char rest[2];
    if (lines[0].size() >= sizeof word ||
        std::sscanf(lines[0].c_str(), "#Index %1023s %d %d %1s", word, &out->unique, &out->monotonic, rest) != 3)
        return false;
    const char *hash = std::strchr(word, '#');
    if (!hash || hash == word) return false;
    if (std::string(word, static_cast<size_t>(hash - word)) != table_name) {
        *why = std::string(word, static_cast<size_t>(hash - word));
        return false;
    }
    out->name = hash;
    out->pattern.assign(lines.begin() + 1, lines.end());
    for (const std::string &p : out->pattern)
        if (p.empty()) return false;
    return true;
}

// Record numbers 0..n-1 each once, every one a record of the table, and the
// keys in sort order.
bool holds_table_records(Dbindex *dbindex, long records) {
    Tbl *entries = dbindex->index;
    const long n = entries->count, size = entries->size;
    if (n > records) return false;
    std::vector<unsigned char> seen(static_cast<size_t>(n), 0);
    char *entry = entries->data;
    for (long i = 0; i < n; i++, entry += size) {
        const int64_t r = lg_keys::key_long(entry, 0);
        if (r < 0 || r >= n || seen[static_cast<size_t>(r)]) return false;
        seen[static_cast<size_t>(r)] = 1;
        if (i > 0 && dbcmp_sort(entry - size, entry, dbindex) > 0) return false;
    }
    return true;
}

// Keys of a sample of entries, spread over the index, made again from
// their records: a file whose entries are sound in form but were not made
// from this table's records as they stand is refused.  Envelopes aside,
// a key is compared byte for byte.
bool keys_agree(Dbindex *dbindex, Dbptr db) {
    const Dbjig *jig = dbindex->index_jig;
    Tbl *entries = dbindex->index;
    const long n = entries->count, size = entries->size;
    std::vector<unsigned char> compared(static_cast<size_t>(size), 1);
    for (long k = 0; k < maxtbl(jig->key_element); k++) {
        const Dbkey_element *e = lg_keys::element(jig, k);
        if (lg_keys::is_range(e->type)) std::memset(compared.data() + e->disp + 16, 0, 8);
    }
    std::vector<char> key(static_cast<size_t>(size));
    const long samples = n < kSampledKeys ? n : kSampledKeys;
    for (long s = 0; s < samples; s++) {
        const long i = samples > 1 ? s * (n - 1) / (samples - 1) : 0;
        const char *entry = static_cast<char *>(addrtbl(entries, i));
        db.record = lg_keys::key_long(entry, 0);
        dbmake_key(db, dbindex->index_jig, key.data());
        for (long b = 0; b < size; b++)
            if (compared[static_cast<size_t>(b)] && key[static_cast<size_t>(b)] != entry[b]) return false;
    }
    return true;
}

}  // namespace

extern "C" {

Dbindex *dbread_index(Dbptr db, Table *table, char *filename) {
    db.field = dbALL;
    db.record = dbALL;
    struct stat index_stat, table_stat;
    if (stat(filename, &index_stat) != 0) {
        elog_log(1, "Can't read index file %s\n", filename);
        return nullptr;
    }
    if (table->path && stat(table->path, &table_stat) == 0 && older(index_stat, table_stat)) {
        if (unlink(filename) != 0) elog_complain(1, "Can't remove out of date index file %s\n", filename);
        return nullptr;
    }
    char *label_text = nullptr;
    Tbl *entries = readtbl(filename, &label_text, 1);
    if (!entries) return nullptr;

    Label label;
    std::string other_table;
    if (!parse_label(label_text, table->name, &label, &other_table)) {
        if (!other_table.empty())
            elog_log(0, "index file %s is an index of table %s, not of %s\n", filename, other_table.c_str(),
                     table->name);
        else
            elog_log(0, "index file %s has a damaged label\n", filename);
        std::free(label_text);
        freetbl(entries, nullptr);
        return nullptr;
    }
    std::free(label_text);
    if (table->path && std::string(filename) != std::string(table->path) + label.name) {
        elog_log(0, "index file %s is labelled as index %s of another file\n", filename, label.name.c_str());
        freetbl(entries, nullptr);
        return nullptr;
    }

    Tbl *pattern = newtbl(static_cast<long>(label.pattern.size()));
    for (std::string &text : label.pattern) pushtbl(pattern, text.data());
    Dbjig *jig = nullptr;
    const int compiled = dbmake_jig(db, pattern, &jig);
    freetbl(pattern, nullptr);
    if (compiled != 0) {
        dbfree_jig(jig);
        freetbl(entries, nullptr);
        return nullptr;
    }
    if (entries->size != jig->size) {
        elog_log(0, "index file %s holds entries of %ld bytes, but its pattern makes keys of %ld\n", filename,
                 entries->size, jig->size);
        dbfree_jig(jig);
        freetbl(entries, nullptr);
        return nullptr;
    }

    auto *dbindex = static_cast<Dbindex *>(lg_calloc(1, sizeof(Dbindex), "dbindex"));
    dbindex->index_jig = jig;
    dbindex->index = entries;
    dbindex->name = lg_strdup(label.name.c_str(), "dbindex->name");
    dbindex->path = lg_strdup(filename, "dbindex->path");
    dbindex->unique = label.unique ? 1 : 0;
    dbindex->monotonic = label.monotonic;
    const long records = dbquery(db, dbRECORD_COUNT, nullptr);
    if (records < 0 || !holds_table_records(dbindex, records)) {
        elog_log(0, "index file %s does not hold the records of table %s in order\n", filename, table->name);
        dbfree_index(dbindex);
        return nullptr;
    }
    if (!keys_agree(dbindex, db)) {
        elog_log(0, "index file %s holds keys that are not those of the records of table %s\n", filename,
                 table->name);
        dbfree_index(dbindex);
        return nullptr;
    }
    if (jig->range) dbfix_envelope(dbindex);
    // The file holds records 0 to count - 1; an update offers the rest.
    dbindex->nold = entries->count;
    dbfree_index(static_cast<Dbindex *>(setarr(table->index_arr, dbindex->name, dbindex)));
    return dbindex;
}

}  // extern "C"
