// lgdb fixids: the ids of one name renumbered compactly from 1 in the table
// that defines it, every field of that name in every table of the database
// rewritten to match, and the lastid record set.  Each table is written to
// a temporary file and renamed into place, so a crash leaves each table
// either as it was or renumbered whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

namespace {

// One table file holding a field of the name, read whole, locked.
struct Holder {
    std::string table, path;
    // All three are in bytes: record r holds the field at r * record_size + offset, so with
    // 40-byte records and offset 7 record 2 has it at byte 87.
    long record_size = 0, offset = 0, width = 0;
    std::string text;
    int fd = -1;
    ~Holder() {
        if (fd >= 0) close(fd);
    }
};

// Where field lies in table db's records: the fields are laid out in order,
// one separator byte after each.
bool field_place(Dbptr table, const char *field, long *offset, long *width) {
    Tbl *fields = nullptr;
    if (dbquery(table, dbTABLE_FIELDS, &fields) < 0 || !fields) return false;
    // Each field starts one byte past the end of the one before: widths 6 and 8 put the first
    // three fields at 0, 7 and 16.
    long at = 0;
    for (long i = 0; i < maxtbl(fields); i++) {
        const char *name = static_cast<const char *>(gettbl(fields, i));
        Dbptr f = dblookup(table, nullptr, nullptr, const_cast<char *>(name), nullptr);
        long size = 0;
        if (dbquery(f, dbFIELD_SIZE, &size) < 0) return false;
        if (std::strcmp(name, field) == 0) {
            *offset = at;
            *width = size;
            return true;
        }
        at += size + 1;
    }
    return false;
}

// Tests by trying: on success the lock is taken and not given back here. lockf counts from the
// file position and length 0 reaches past the end, hence the seek to 0. Any failure counts as
// locked.
bool locked_by_another(int fd) {
    if (lseek(fd, 0, SEEK_SET) < 0) return true;
    return lockf(fd, F_TLOCK, 0) != 0;
}

bool read_all(int fd, std::string &text) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// The cell is copied out first so that strtol cannot run on into the next field. Spaces around the
// number are accepted, so " 12 " gives 12, while trailing letters give false. An all-blank cell
// also reaches the terminator, and only the last test rejects it.
bool value_at(const Holder &h, long r, long *value) {
    const std::string cell = h.text.substr(static_cast<size_t>(r * h.record_size + h.offset), static_cast<size_t>(h.width));
    char *end = nullptr;
    *value = std::strtol(cell.c_str(), &end, 10);
    while (end && *end == ' ') end++;
    return end && *end == '\0' && cell.find_first_not_of(' ') != std::string::npos;
}

// The new text goes to a file beside the old one, since rename replaces in one step only within a
// file system. It is synced before the rename, so that the name does not come to point at contents
// not yet on disk.
bool write_replacing(const Holder &h, const std::string &text) {
    const std::string temporary = h.path + ".fixids";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    struct stat st;
    // The mode given to open is cut by the umask; this restores the permission bits of the file
    // being replaced.
    if (ok && fstat(h.fd, &st) == 0) fchmod(fd, st.st_mode & 07777);
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), h.path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    std::string dir = h.path.substr(0, h.path.find_last_of('/') == std::string::npos ? 0 : h.path.find_last_of('/'));
    const int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        // Makes the rename itself last through a crash; a failure here is not reported, as the new
        // file is already in place.
        fsync(dfd);
        close(dfd);
    }
    return true;
}

}  // namespace

int cmd_fixids(const Args &args) {
    const char *database_name = args.positional[0].c_str();
    const char *name = args.positional[1].c_str();
    Dbptr db;
    if (open_for_update(database_name, &db) != 0) return kBadData;
    char *server = nullptr;
    if (dbquery(db, dbIDSERVER, &server) >= 0 && server && *server) {
        elog_log(0, "database %s takes its ids from the id server at %s: renumbering here would disagree with the "
                 "server's counters\n", database_name, server);
        dbclose(db);
        return kBadData;
    }
    Arr *links = nullptr;
    std::string defining;
    if (dbquery(db, dbLINK_FIELDS, &links) >= 0 && links && getarr(links, name))
        defining = static_cast<const char *>(getarr(links, name));
    if (defining.empty()) {
        elog_log(0, "no table of database %s defines the id %s\n", database_name, name);
        dbclose(db);
        return kBadData;
    }

    Tbl *tables = nullptr;
    dbquery(db, dbSCHEMA_TABLES, &tables);
    // The holders are all opened, locked and read before any table is written, so a refusal in
    // this loop leaves the files untouched.
    std::vector<std::unique_ptr<Holder>> holders;
    const Holder *definer = nullptr;
    for (long i = 0; i < maxtbl(tables); i++) {
        const char *table = static_cast<const char *>(gettbl(tables, i));
        Dbptr t = dblookup(db, nullptr, const_cast<char *>(table), nullptr, nullptr);
        long view = 0;
        dbquery(t, dbTABLE_IS_VIEW, &view);
        char *path = nullptr;
        auto h = std::make_unique<Holder>();
        if (view || !field_place(t, name, &h->offset, &h->width) || dbquery(t, dbTABLE_FILENAME, &path) < 0 || !path ||
            !is_file(path))
            continue;
        h->table = table;
        h->path = path;
        dbquery(t, dbRECORD_SIZE, &h->record_size);
        h->fd = open(path, O_RDWR | O_CLOEXEC);
        if (h->fd < 0) {
            elog_log(1, "can't open %s for renumbering\n", path);
            dbclose(db);
            return kBadData;
        }
        if (locked_by_another(h->fd)) {
            elog_log(0, "table %s is locked by another process: nothing renumbered\n", path);
            dbclose(db);
            return kBadData;
        }
        if (!read_all(h->fd, h->text) || h->record_size <= 0 ||
            h->text.size() % static_cast<size_t>(h->record_size) != 0) {
            elog_log(0, "%s is no whole number of records: nothing renumbered\n", path);
            dbclose(db);
            return kBadData;
        }
        if (h->table == defining) definer = h.get();
        holders.push_back(std::move(h));
    }

    // New numbers: the defining table's ids in their order, then any id a
    // table refers to that the defining table lacks, so none collide.
    std::set<long> defined, referred;
    for (const auto &h : holders) {
        const long count = static_cast<long>(h->text.size()) / h->record_size;
        for (long r = 0; r < count; r++) {
            long v = 0;
            // Blank, malformed, zero and negative cells take no part here and are left as they
            // stand when the tables are rewritten.
            if (value_at(*h, r, &v) && v > 0) (h.get() == definer ? defined : referred).insert(v);
        }
    }
    // Sets iterate in ascending order, so with ids 3, 7 and 12 defined and 7 and 20 referred to,
    // 3, 7 and 12 become 1, 2 and 3, and 20 becomes 4; last is then 3 and next 4.
    std::map<long, long> renumber;
    long next = 0;
    for (long v : defined) renumber[v] = ++next;
    const long last = next;
    long dangling = 0;
    for (long v : referred)
        if (!renumber.count(v)) {
            renumber[v] = ++next;
            dangling++;
        }
    if (dangling > 0)
        std::fprintf(stderr, "lgdb: %ld %s values are not in table %s; they are numbered after its ids\n", dangling,
                     name, defining.c_str());

    for (const auto &h : holders) {
        // Works on a copy: old values are still read from h->text, and the comparison below skips
        // rewriting a table whose ids did not change.
        std::string text = h->text;
        const long count = static_cast<long>(text.size()) / h->record_size;
        for (long r = 0; r < count; r++) {
            long v = 0;
            if (!value_at(*h, r, &v) || v <= 0) continue;
            char cell[64];
            // Right-aligned to the field's width: 7 in a width of 8 gives seven spaces and the
            // digit. Only width bytes are copied, so the terminating null does not overwrite the
            // separator.
            std::snprintf(cell, sizeof cell, "%*ld", static_cast<int>(h->width), renumber[v]);
            std::memcpy(text.data() + r * h->record_size + h->offset, cell, static_cast<size_t>(h->width));
        }
        if (text != h->text && !write_replacing(*h, text)) {
            elog_log(1, "can't write the renumbered %s\n", h->path.c_str());
            dbclose(db);
            return kBadData;
        }
    }
    // Closes the descriptors and frees the texts. The database is then closed and opened again
    // because the renames put new files at the old paths, and a descriptor opened earlier still
    // refers to the replaced file.
    holders.clear();
    dbclose(db);

    // The counter follows the new numbers.
    if (open_for_update(database_name, &db) != 0) return kBadData;
    Dbptr lastid = dblookup(db, nullptr, const_cast<char *>("lastid"), const_cast<char *>("keyname"),
                            const_cast<char *>(name));
    int status = 0;
    if (lastid.table < 0) {
        elog_log(0, "database %s has no lastid table\n", database_name);
        status = 1;
    } else if (lastid.record >= 0) {
        lastid.field = dbALL;
        // Stores next, not last: dangling ids were numbered above last, and a counter at last
        // would hand their numbers out again.
        status = dbputv(lastid, nullptr, "keyvalue", next, nullptr) == 0 ? 0 : 1;
    } else {
        status = dbaddv(db, const_cast<char *>("lastid"), "keyname", name, "keyvalue", next, nullptr) >= 0 ? 0 : 1;
    }
    dbclose(db);
    if (status == 0) std::printf("%s: %ld ids in %s renumbered 1 to %ld; lastid %ld\n", name, last, defining.c_str(), last, next);
    return status;
}

}  // namespace lgdb
