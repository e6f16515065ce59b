// dbadd2db: chosen records of one database copied into another through the
// checked insertion, so that records already there are recognised and key
// conflicts caught; conflicting records may go to a third database.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lg/db.h"
#include "p_host.h"

namespace {

long record_count(Dbptr table) {
    long count = 0;
    return dbquery(table, dbRECORD_COUNT, &count) < 0 ? -1 : count;
}

Dbptr table_named(Dbptr db, char *name) { return dblookup(db, nullptr, name, nullptr, nullptr); }

// The record buffer, kept for the next table and grown when one needs more.
struct Buffer {
    char *data = nullptr;
    long size = 0;
    ~Buffer() { std::free(data); }
    void hold(long bytes) {
        if (bytes <= size) return;
        std::free(data);
        data = static_cast<char *>(lg_malloc(static_cast<size_t>(bytes), "arecord"));
        size = bytes;
    }
};

// A record that conflicted in the output, offered to the conflict database.
void divert(long n, char *name, char *record, int flags, Dbptr dbconflict) {
    Dbptr conflicts = table_named(dbconflict, name);
    const long r = dbaddchk(conflicts, record);
    if (r >= 0) {
        if (flags & 2) std::fprintf(stderr, "   %5ld -> conflict #%5ld\n", n, r);
    } else if (r == dbINVALID) {
        elog_complain(0, "add of record #%ld failed", n);
    } else {
        elog_complain(0, "record #%ld from %s conflicted with record #%ld in conflict database", n, name, -r - 103);
    }
}

}  // namespace

extern "C" void dbadd2db(Dbptr dbin, Arr *records, int flags, Dbptr dbout, Dbptr dbconflict) {
    Tbl *names = keysarr(records);
    Buffer buffer;
    for (long t = 0; t < names->count; t++) {
        char *name = static_cast<char *>(gettbl(names, t));
        Dbptr in = table_named(dbin, name);
        Dbptr out = table_named(dbout, name);
        Stbl *set = static_cast<Stbl *>(getarr(records, name));
        const long count = record_count(in);
        if (count < 0 || maxstbl(set) == 0) continue;
        if (flags & 1) std::fprintf(stderr, "  %-10s : selected %5ld records of %10ld\n", name, maxstbl(set), count);
        long size = 0;
        if (dbquery(in, dbRECORD_SIZE, &size) < 0) continue;
        buffer.hold(size > 0 ? 2 * size : 1);

        Tbl *members = tblstbl(set);
        for (long i = 0; i < members->count; i++) {
            const long n = static_cast<long>(reinterpret_cast<intptr_t>(gettbl(members, i)));
            in.record = n;
            long r = dbget(in, buffer.data) == 0 ? dbaddchk(out, buffer.data) : dbINVALID;
            if (r >= 0) {
                if (flags & 2) std::fprintf(stderr, "   %5ld -> %5ld\n", n, r);
            } else if (r == dbINVALID) {
                elog_complain(0, "add of record #%ld failed", n);
            } else {
                elog_complain(0, "record #%ld from %s conflicted with record #%ld", n, name, -r - 103);
                if (dbconflict.database != dbINVALID) divert(n, name, buffer.data, flags, dbconflict);
            }
        }
        freetbl(members, nullptr);
    }
    freetbl(names, nullptr);
}
