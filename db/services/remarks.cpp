// dbadd_remark and dbget_remark: free text attached to a record through its
// comment id, one remark record per line.  Adding holds the remark table's
// lock while it reads the record's comment id and numbers the lines, so two
// writers adding to one remark at once never give two lines the same number,
// nor two comment ids to one record.
#include <cstdlib>
#include <cstring>
#include <string>

#include "p_host.h"
#include "services/p_services.h"
#include "storage/p_storage.h"

namespace {

long record_count(Dbptr table) {
    long count = 0;
    return dbquery(table, dbRECORD_COUNT, &count) < 0 ? -1 : count;
}

// The line number after the last of commid's lines, or -1.
long next_lineno(Dbptr remarks, long commid) {
    const long count = record_count(remarks);
    if (count < 0) return -1;
    long lineno = 1;
    for (remarks.record = 0; remarks.record < count; remarks.record++) {
        long owner = 0, line = 0;
        if (dbgetv(remarks, nullptr, "commid", &owner, "lineno", &line, nullptr) != 0) return -1;
        if (owner == commid && line + 1 > lineno) lineno = line + 1;
    }
    return lineno;
}

}  // namespace

extern "C" {

long dbadd_remark(Dbptr db, char *remark) {
    Dbptr remarks = dblookup(db, nullptr, const_cast<char *>("remark"), const_cast<char *>("remark"), nullptr);
    if (remarks.table < 0) return -1;
    long width = 0;
    if (dbquery(remarks, dbFIELD_SIZE, &width) < 0 || width <= 0) return -1;
    remarks.field = dbALL;
    remarks.record = dbALL;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(remarks, reach) != dbTABLE_LEVEL || !reach.table) return -1;
    lg_resolve::TableLock serial(reach.table);
    // One lock over the reading of the comment id and every line added,
    // in every locking mode (none included): lines numbered twice, or a
    // record given two comment ids, are never right.
    lg_storage::TableFileLock locked(reach.database, reach.table, lg_storage::InModeNone::lock);
    if (!locked.take_making_file()) return -1;
    // Read under the lock: a writer that gave the record its first remark
    // meanwhile has stored its new comment id there, and this one's lines
    // join it instead of drawing another id and overwriting it.
    long commid = 0;
    if (dbgetv(db, nullptr, "commid", &commid, nullptr) != 0) return -1;

    long lineno = 1;
    if (commid == -1) {
        commid = dbnextid(db, const_cast<char *>("commid"));
        if (commid < 0 || dbputv(db, nullptr, "commid", commid, nullptr) != 0) return -1;
    } else {
        lineno = next_lineno(remarks, commid);
        if (lineno < 0) return -1;
    }

    Dbptr scratch = remarks;
    scratch.record = dbSCRATCH;
    char *rest = remark ? remark : const_cast<char *>("");
    while (*rest) {
        char *line = nullptr;
        cplin(&line, &rest, static_cast<int>(width));
        const std::string text(line, strnlen(line, static_cast<size_t>(width)));
        if (dbputv(scratch, nullptr, "commid", commid, "lineno", lineno, "remark", text.c_str(), nullptr) != 0)
            return -1;
        if (lg_storage::add_record(remarks, nullptr, locked) < 0) return -1;
        lineno++;
        if (!*rest) break;
    }
    return locked.release() != 0 ? -1 : 0;
}

int dbget_remark(Dbptr db, char **remark) {
    Dbptr remarks = dblookup(db, nullptr, const_cast<char *>("remark"), const_cast<char *>("remark"), nullptr);
    if (remarks.table < 0) return -1;
    long commid = 0;
    if (dbgetv(db, nullptr, "commid", &commid, nullptr) != 0) return -1;
    if (commid == -1) {
        *remark = nullptr;
        return 0;
    }
    long width = 0;
    if (dbquery(remarks, dbFIELD_SIZE, &width) < 0 || width <= 0) return -1;
    remarks.field = dbALL;
    const long count = record_count(remarks);
    if (count < 0) return -1;
    std::string text;
    std::string line(static_cast<size_t>(width) + 1, '\0');
    for (remarks.record = 0; remarks.record < count; remarks.record++) {
        long owner = 0;
        if (dbgetv(remarks, nullptr, "commid", &owner, "remark", line.data(), nullptr) != 0) return -1;
        if (owner != commid) continue;
        text += line.c_str();
        text += '\n';
    }
    char *out = static_cast<char *>(lg_malloc(text.size() + 1, "buffer"));
    std::memcpy(out, text.c_str(), text.size() + 1);
    *remark = out;
    return 0;
}

}  // extern "C"
