// The worker's loop of dbread_columns: rows in chunks, each column's
// values of a chunk read in place under one arming of the bus-error guard
// (a number in the plain form read where it lies, a text copied without
// its trailing blanks, the null test on the bytes), then the values whose
// text only the full conversion reads, each through the one field read of
// storage, outside the stretch.
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "p_host.h"
#include "storage/bus_guard.h"
#include "storage/field_read.h"
#include "views/column_reads.h"

namespace lg_views {

namespace {

// Rows read under one arming of the guard, and how far ahead of the row
// being read its successors are fetched.
constexpr long kChunk = 512;
constexpr long kAhead = 8;

// Whether the text of width bytes, blanks at both ends left out, is null.
inline bool is_null(const char *text, long width, const std::string &null) {
    long a = 0, b = width;
    while (a < b && text[a] == ' ') a++;
    while (b > a && text[b - 1] == ' ') b--;
    return static_cast<size_t>(b - a) == null.size() && std::memcmp(text + a, null.data(), null.size()) == 0;
}

// The bytes of row's value of column in *at, and the record of the last
// level that holds them in *record; false with the failure's level, record
// and kind when a pointer leads to no record or a record of a file is
// damaged.  Touches mapped bytes: runs inside a guarded stretch.
inline bool locate(const ColumnPlan &column, long row, const char **at, long *record, ColumnFailure *failure) {
    long n = row;
    const char *bytes = nullptr;
    const size_t levels = column.levels.size();
    for (size_t l = 0;; l++) {
        const ColumnLevel &level = column.levels[l];
        if (n >= 0 && n < level.count) {
            bytes = level.records + n * level.size;
            if (level.recsep && bytes[level.size - 1] != level.recsep) {
                failure->kind = ColumnFailure::broken;
                failure->level = l;
                failure->record = n;
                failure->last = bytes[level.size - 1];
                return false;
            }
        } else if (n == dbNULL && level.null) {
            bytes = level.null;
        } else {
            failure->kind = ColumnFailure::missing;
            failure->level = l;
            failure->record = n;
            return false;
        }
        if (l + 1 == levels) break;
        Dbptr stored;
        std::memcpy(&stored, bytes + level.slot, sizeof stored);
        n = stored.record;
    }
    *at = bytes + column.disp;
    *record = n;
    return true;
}

// The record of the last level that holds row's value: the pointers of
// the levels before it followed, which lie in views' memory, not in a
// file; the last level's bytes untouched.
long record_of(const ColumnPlan &column, long row) {
    long n = row;
    for (size_t l = 0; l + 1 < column.levels.size(); l++) {
        const ColumnLevel &level = column.levels[l];
        const char *bytes = n >= 0 && n < level.count ? level.records + n * level.size
                            : n == dbNULL                ? level.null
                                                         : nullptr;
        if (!bytes) return n;
        Dbptr stored;
        std::memcpy(&stored, bytes + level.slot, sizeof stored);
        n = stored.record;
    }
    return n;
}

// A value of a chunk left for the full conversion.
struct Pending {
    long row;
    long record;  // of the last level
    const char *at;
};

// Reads rows [from, to) of column, all in the chunk, into its arrays; a
// value whose text is not a plain number goes to pending.  The row of a
// failure, with *failure filled, or to when there was none; -1 when a bus
// error cut the stretch short (nothing it did is to be trusted).
long read_in_place(const ColumnPlan &column, long first, long from, long to, Pending *pending, long *npending,
                   ColumnFailure *failure) {
    long failed = to;
    long waiting = 0;
    const bool ran = lg_storage::run_guarded([&] {
        // In locals: a byte stored through the caller's arrays may alias
        // anything, the plan's members included, which would then be read
        // again for every row.
        const long width = column.width, disp = column.disp, size = column.value_size;
        const int kind = column.kind;
        const std::string &null = column.null_text;
        char *const values = column.values;
        unsigned char *const nulls = column.nulls;
        const bool one_level = column.levels.size() == 1;
        const ColumnLevel &top = column.levels.front();
        long w = 0;
        for (long row = from; row < to; row++) {
            if (one_level) {
                const uintptr_t ahead = reinterpret_cast<uintptr_t>(top.records) +
                                        static_cast<uintptr_t>((row + kAhead) * top.size + disp);
                __builtin_prefetch(reinterpret_cast<const void *>(ahead));
            }
            const char *at = nullptr;
            long record = 0;
            if (!locate(column, row, &at, &record, failure)) {
                failed = row;
                break;
            }
            const long i = row - first;
            if (nulls) nulls[i] = is_null(at, width, null);
            bool plain = true;
            switch (kind) {
            case dbINTEGER: {
                long v;
                plain = lg_storage::plain_value(at, width, &v);
                if (plain) std::memcpy(values + i * size, &v, sizeof v);
                break;
            }
            case dbREAL: {
                double v;
                plain = lg_storage::plain_value(at, width, &v);
                if (plain) std::memcpy(values + i * size, &v, sizeof v);
                break;
            }
            default:
                copystrip(values + i * size, at, width);
                break;
            }
            if (!plain) pending[w++] = Pending{row, record, at};
        }
        waiting = w;
    });
    if (!ran) return -1;
    *npending = waiting;
    return failed;
}

// Reads row of column alone, in its own stretch: false with *failure
// filled when it can't be.
bool read_one(const ColumnPlan &column, long first, long row, ColumnFailure *failure) {
    Pending pending[1];
    long npending = 0;
    const long failed = read_in_place(column, first, row, row + 1, pending, &npending, failure);
    if (failed == -1) {
        // Only a record of a file faults, and only the last level's is one.
        failure->kind = ColumnFailure::shrunk;
        failure->level = column.levels.size() - 1;
        failure->record = record_of(column, row);
        return false;
    }
    if (failed != row + 1) return false;
    if (npending == 0) return true;
    Dbvalue value;
    const lg_storage::FieldRead read =
        lg_storage::read_field_value(pending[0].at, column.width, column.type, &value, nullptr);
    if (read == lg_storage::FieldRead::read) {
        char *const out = column.values + (row - first) * column.value_size;
        if (column.kind == dbINTEGER)
            std::memcpy(out, &value.i, sizeof value.i);
        else
            std::memcpy(out, &value.d, sizeof value.d);
        return true;
    }
    failure->kind = read == lg_storage::FieldRead::shrunk ? ColumnFailure::shrunk : ColumnFailure::unread;
    failure->level = column.levels.size() - 1;
    failure->record = pending[0].record;
    return false;
}

}  // namespace

bool read_rows(const std::vector<ColumnPlan> &columns, long first, long from, long to,
               const std::atomic<long> &first_failure, ColumnFailure *failure) {
    Pending pending[kChunk];
    for (long start = from; start < to; start += kChunk) {
        if (first_failure.load(std::memory_order_relaxed) < start) return true;
        // Rows at or after limit are not read: a column has failed there.
        long limit = to - start < kChunk ? to : start + kChunk;
        bool failed = false;
        for (size_t k = 0; k < columns.size() && limit > start; k++) {
            const ColumnPlan &column = columns[k];
            ColumnFailure found;
            found.column = k;
            long npending = 0;
            long stopped = read_in_place(column, first, start, limit, pending, &npending, &found);
            if (stopped == -1) {
                // A bus error: the rows again one by one, to the first that faults.
                npending = 0;
                stopped = limit;
                for (long row = start; row < limit; row++)
                    if (!read_one(column, first, row, &found)) {
                        stopped = row;
                        break;
                    }
            }
            for (long p = 0; p < npending; p++) {
                Dbvalue value;
                const Pending &at = pending[p];
                const lg_storage::FieldRead read =
                    lg_storage::read_field_value(at.at, column.width, column.type, &value, nullptr);
                if (read != lg_storage::FieldRead::read) {
                    found.kind =
                        read == lg_storage::FieldRead::shrunk ? ColumnFailure::shrunk : ColumnFailure::unread;
                    found.level = column.levels.size() - 1;
                    found.record = at.record;
                    stopped = at.row;
                    break;
                }
                char *const out = column.values + (at.row - first) * column.value_size;
                if (column.kind == dbINTEGER)
                    std::memcpy(out, &value.i, sizeof value.i);
                else
                    std::memcpy(out, &value.d, sizeof value.d);
            }
            if (stopped < limit) {
                found.error = errno;
                found.row = stopped;
                *failure = found;
                failed = true;
                limit = stopped;
            }
        }
        if (failed) return false;
    }
    return true;
}

}  // namespace lg_views
