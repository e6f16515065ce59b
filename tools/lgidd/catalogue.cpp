// The catalogue as the id server sees it (catalogue.h).  Ids are also
// written by hand or by programs that give them explicitly; a value the
// server's counter has not reached yet would be handed out again, and
// every client would refuse it (and all after it) as taken.  So before
// each answer the server looks at what was added since its last look:
// the records appended are read, which costs what they cost, and the
// table is read whole only when its file was replaced, shrank, or was
// changed in place.
#include "catalogue.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>

namespace lgidd {

namespace {

// Past this a client's check ends the process (check_last_id).
constexpr long kClientLimit = 99999998;

bool same_time(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

bool Catalogue::open(const char *path) {
    if (dbopen(const_cast<char *>(path), const_cast<char *>("r"), &db_) != 0) return false;
    opened_ = true;
    Arr *links = nullptr;
    if (dbquery(db_, dbLINK_FIELDS, &links) < 0 || !links) return false;
    Tbl *ids = keysarr(links);
    for (long i = 0; i < maxtbl(ids); i++) {
        char *id = static_cast<char *>(gettbl(ids, i));
        char *defining = static_cast<char *>(getarr(links, id));
        Name name;
        name.table_name = defining ? defining : "";
        Dbptr field = dblookup(db_, nullptr, defining, id, nullptr);
        if (field.table >= 0 && field.field >= 0) {
            dbquery(field, dbFIELD_SIZE, &name.width);
            name.table = field;
            name.table.field = dbALL;
        } else {
            name.table.table = dbINVALID;
        }
        names_[id] = name;
    }
    freetbl(ids, nullptr);
    for (auto &[id, name] : names_) largest(id);
    elog_clear_register(0);
    return true;
}

Catalogue::~Catalogue() {
    if (opened_) dbclose(db_);
}

std::map<std::string, long> Catalogue::floors() const {
    std::map<std::string, long> out;
    for (const auto &[id, name] : names_) out[id] = std::max(name.largest, lastid_value(id));
    return out;
}

void Catalogue::rescan(const std::string &id, Name &name, long from, long count) {
    if (from == 0) name.largest = 0;
    Dbptr record = name.table;
    for (record.record = from; record.record < count; record.record++) {
        long value = 0;
        if (dbgetv(record, nullptr, id.c_str(), &value, nullptr) == 0 && value > name.largest) name.largest = value;
    }
    name.scanned = count;
}

long Catalogue::largest(const std::string &id) {
    const auto at = names_.find(id);
    if (at == names_.end()) return 0;
    Name &name = at->second;
    if (name.table.table >= 0) {
        long count = 0;
        char *file = nullptr;
        struct stat st{};
        // Counting brings the mapping up to date (and onto a file renamed
        // over the table); the file's state then tells how to read it.
        if (dbquery(name.table, dbRECORD_COUNT, &count) >= 0 && dbquery(name.table, dbTABLE_FILENAME, &file) >= 0 &&
            file && stat(file, &st) == 0) {
            const bool other_file = st.st_dev != name.device || st.st_ino != name.inode;
            const bool changed_in_place = count == name.scanned && !same_time(st.st_mtim, name.modified);
            if (other_file || count < name.scanned || changed_in_place)
                rescan(id, name, 0, count);
            else if (count > name.scanned)
                rescan(id, name, name.scanned, count);
            name.device = st.st_dev;
            name.inode = st.st_ino;
            name.modified = st.st_mtim;
        } else if (count == 0) {
            name.scanned = 0;  // no file (yet): nothing held
        }
    }
    elog_clear_register(0);
    return std::max(name.largest, lastid_value(id));
}

long Catalogue::lastid_value(const std::string &id) const {
    Dbptr lastid = dblookup(db_, nullptr, const_cast<char *>("lastid"), nullptr, nullptr);
    if (lastid.table < 0) return 0;
    long count = 0;
    if (dbquery(lastid, dbRECORD_COUNT, &count) < 0 || count == 0) return 0;
    Dbptr found = dblookup(db_, nullptr, const_cast<char *>("lastid"), const_cast<char *>("keyname"),
                           const_cast<char *>(id.c_str()));
    long value = 0;
    if (found.record < 0 || dbgetv(found, nullptr, "keyvalue", &value, nullptr) != 0) value = 0;
    elog_clear_register(0);
    return value;
}

Ceiling Catalogue::ceiling(const std::string &id) const {
    Ceiling c{kClientLimit, "the largest id a client takes (renumber with lgdb fixids)"};
    const auto at = names_.find(id);
    if (at == names_.end() || at->second.width <= 0 || at->second.width >= 18) return c;
    long widest = 1;
    for (long i = 0; i < at->second.width; i++) widest *= 10;
    widest -= 1;
    if (widest < c.value)
        c = {widest, "the largest value of the " + std::to_string(at->second.width) + " digits of field " + id +
                         " in table " + at->second.table_name + " (renumber with lgdb fixids)"};
    return c;
}

}  // namespace lgidd
