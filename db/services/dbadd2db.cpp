// dbadd2db: chosen records of one database copied into another through the
// checked insertion, so that records already there are recognised and key
// conflicts caught; conflicting records may go to a third database.  The
// records are added in batches (keys/checked_batch.h), each record with
// the result and messages it would have on its own; what became of a
// record is said once its batch is written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "keys/checked_batch.h"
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

// Records read from the input, added to the output table together.
class Batch {
  public:
    void hold(long n, const char *record) {
        numbers_.push_back(n);
        starts_.push_back(texts_.size());
        texts_.append(record);
        texts_.push_back('\0');
    }
    bool full() const { return texts_.size() >= kBytes; }

    // Adds the records held, in order, and says what became of each.
    void add_all(char *name, int flags, Dbptr out, Dbptr dbconflict) {
        const bool diverting = dbconflict.database != dbINVALID;
        std::vector<char *> texts;
        for (size_t start : starts_) texts.push_back(texts_.data() + start);
        std::vector<long> results(texts.size());
        const long count = static_cast<long>(texts.size());
        // With a conflicts database, each conflicting record goes there
        // before the next record is looked at.
        for (long at = 0; at < count;) {
            const long done = lg_keys::add_checked(out, texts.data() + at, count - at, results.data() + at, diverting);
            for (long k = at; k < at + done; k++) said(k, results[static_cast<size_t>(k)], name, flags, dbconflict);
            at += done > 0 ? done : count - at;
        }
        print_lines();
        numbers_.clear();
        starts_.clear();
        texts_.clear();
    }

  private:
    // Records of this many bytes are added together: a synchronous write
    // costs much the same for a few records as for a few megabytes.
    static constexpr size_t kBytes = 8 << 20;

    void said(long k, long r, char *name, int flags, Dbptr dbconflict) {
        const long n = numbers_[static_cast<size_t>(k)];
        if (r >= 0) {
            if (flags & 2) {
                char line[64];
                lines_.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "   %5ld -> %5ld\n", n, r)));
            }
            return;
        }
        // The lines so far go first, so that standard error has them all
        // in their order.
        print_lines();
        if (r == dbINVALID) {
            elog_complain(0, "add of record #%ld failed", n);
        } else {
            elog_complain(0, "record #%ld from %s conflicted with record #%ld", n, name, -r - 103);
            if (dbconflict.database != dbINVALID)
                divert(n, name, texts_.data() + starts_[static_cast<size_t>(k)], flags, dbconflict);
        }
    }

    // The per-record lines, in one write rather than one each.
    void print_lines() {
        if (lines_.empty()) return;
        std::fwrite(lines_.data(), 1, lines_.size(), stderr);
        std::fflush(stderr);
        lines_.clear();
    }

    std::string lines_;

    // The records' numbers in the input, and their texts, each ended by a
    // zero byte, laid end to end from starts_.
    std::vector<long> numbers_;
    std::vector<size_t> starts_;
    std::string texts_;
};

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
        Batch batch;
        for (long i = 0; i < members->count; i++) {
            const long n = static_cast<long>(reinterpret_cast<intptr_t>(gettbl(members, i)));
            in.record = n;
            // A record that can't be read fails after the records before
            // it are added, its reasons registered after theirs.
            const int mark = elog_mark();
            if (dbget(in, buffer.data) != 0) {
                elog_flush(0, mark);
                batch.add_all(name, flags, out, dbconflict);
                in.record = n;
                dbget(in, buffer.data);
                elog_complain(0, "add of record #%ld failed", n);
                continue;
            }
            batch.hold(n, buffer.data);
            if (batch.full()) batch.add_all(name, flags, out, dbconflict);
        }
        batch.add_all(name, flags, out, dbconflict);
        freetbl(members, nullptr);
    }
    freetbl(names, nullptr);
}
