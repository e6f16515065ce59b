// Compaction, deletion and sorting in place of a large arrival table, as
// the library makes them (a fresh file written beside the table, synced and
// renamed over it) beside a plain loop over the same mapped bytes that
// moves the records where they lie, as the changes were once made.  The
// library's syncs are timed apart: this program's own fsync and fdatasync
// stand in front of the C library's and add up the time spent in them,
// which is taken off the library's time and shown beside it (what a sync
// of a large file costs is what the disk costs).  The syncs are not left
// out instead: a file renamed over another before its data is on the disk
// is flushed by the rename itself on some file systems (ext4 does), which
// would count the sync all the same, inside the rename.
//
// Each pass runs on a fresh copy of the table, its bytes in the page cache.
// Usage: bench_rewrite [--origins N] (ten arrivals per origin; 200000 when
// not given, or LG_BENCH_REWRITE_ORIGINS).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "generate.h"
#include "p_db.h"

namespace {

double sync_seconds = 0;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int timed_sync(const char *name, int fd) {
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, name));
    const double start = now();
    const int rc = real(fd);
    sync_seconds += now() - start;
    return rc;
}

}  // namespace

extern "C" int fsync(int fd) { return timed_sync("fsync", fd); }
extern "C" int fdatasync(int fd) { return timed_sync("fdatasync", fd); }

namespace {

[[noreturn]] void die(const char *what) { lgbench::die("bench_rewrite", what); }

struct Table_at {
    Dbptr arrival{};
    Table *table = nullptr;
    size_t size = 0;
    long count = 0;
};

Table_at open_arrival(const std::string &path) {
    Table_at t;
    Dbptr db;
    if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &db) != 0) die("dbopen");
    t.arrival = dblookup(db, nullptr, const_cast<char *>("arrival"), nullptr, nullptr);
    dbquery(t.arrival, dbRECORD_COUNT, &t.count);
    long size = 0;
    dbquery(t.arrival, dbRECORD_SIZE, &size);
    t.size = static_cast<size_t>(size);
    dbresolve(t.arrival, nullptr, nullptr, &t.table, nullptr, nullptr, nullptr);
    if (!t.table || !t.table->data || t.count == 0) die("arrival");
    // Every page read once, as a table in use is.
    volatile char sum = 0;
    for (size_t at = 0; at < t.table->size; at += 4096) sum = static_cast<char>(sum + t.table->data[at]);
    return t;
}

// The plain loops: records moved within the mapping, the file cut.
void loop_crunch(Table_at &t, const char *null) {
    char *data = t.table->data;
    long write = 0;
    for (long r = 0; r < t.count; r++) {
        char *at = data + static_cast<size_t>(r) * t.size;
        if (std::memcmp(at, null, t.size) == 0) continue;
        if (write != r) std::memmove(data + static_cast<size_t>(write) * t.size, at, t.size);
        write++;
    }
    if (ftruncate(t.table->fd, static_cast<off_t>(static_cast<size_t>(write) * t.size)) != 0) die("ftruncate");
}

void loop_delete(Table_at &t, long r) {
    char *at = t.table->data + static_cast<size_t>(r) * t.size;
    std::memmove(at, at + t.size, static_cast<size_t>(t.count - r - 1) * t.size);
    if (ftruncate(t.table->fd, static_cast<off_t>(static_cast<size_t>(t.count - 1) * t.size)) != 0)
        die("ftruncate");
}

void loop_sort(Table_at &t, Tbl *keys) {
    Dbindex *index = nullptr;
    if (dbget_index(t.arrival, keys, &index) < 0 || !index) die("index");
    std::vector<long> order(static_cast<size_t>(t.count));
    for (long i = 0; i < t.count; i++) order[static_cast<size_t>(i)] = dbrecord(index, i);
    std::vector<char> spare(t.size);
    char *records = t.table->data;
    for (long start = 0; start < t.count; start++) {
        if (order[static_cast<size_t>(start)] == start) continue;
        std::memcpy(spare.data(), records + static_cast<size_t>(start) * t.size, t.size);
        long j = start;
        for (;;) {
            const long from = order[static_cast<size_t>(j)];
            order[static_cast<size_t>(j)] = j;
            if (from == start) {
                std::memcpy(records + static_cast<size_t>(j) * t.size, spare.data(), t.size);
                break;
            }
            std::memcpy(records + static_cast<size_t>(j) * t.size, records + static_cast<size_t>(from) * t.size,
                        t.size);
            j = from;
        }
    }
}

struct Times {
    std::vector<double> loop, library, syncs, whole;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    long origins = 200000;
    if (const char *n = std::getenv("LG_BENCH_REWRITE_ORIGINS"); n && *n) origins = std::atol(n);
    for (int i = 1; i + 1 < argc; i++)
        if (std::strcmp(argv[i], "--origins") == 0) origins = std::atol(argv[i + 1]);
    const std::string dir = lgbench::temp_dir("lgbenchrewrite");
    const std::string path = dir + "/big";
    lggen::Options options;
    options.origins = origins;
    lggen::Counts counts;
    if (lggen::generate(path.c_str(), options, &counts) != 0) die("generate");
    const std::string table_file = path + ".arrival", pristine = dir + "/pristine";
    std::filesystem::copy_file(table_file, pristine);

    Tbl *keys = lgbench::text_list({"sta", "time"});
    const int kPasses = 3;
    const struct {
        const char *name;
        std::function<void(Table_at &)> prepare, loop, library;
    } operations[] = {
        {"dbcrunch, every third record marked",
         [](Table_at &t) {
             for (long r = 0; r < t.count; r += 3) {
                 Dbptr at = t.arrival;
                 at.record = r;
                 if (dbmark(at) != 0) die("dbmark");
             }
         },
         [](Table_at &t) {
             loop_crunch(t, t.table->rel->null);
         },
         [](Table_at &t) {
             if (dbcrunch(t.arrival) != 0) die("dbcrunch");
         }},
        {"dbdelete of the middle record", [](Table_at &) {}, [](Table_at &t) { loop_delete(t, t.count / 2); },
         [](Table_at &t) {
             Dbptr at = t.arrival;
             at.record = t.count / 2;
             if (dbdelete(at) != 0) die("dbdelete");
         }},
        {"dbsort_in_place by sta time", [](Table_at &) {}, [&](Table_at &t) { loop_sort(t, keys); },
         [&](Table_at &t) {
             if (dbsort_in_place(t.arrival, keys, 0) != 0) die("dbsort_in_place");
         }},
    };

    std::printf("%ld arrivals of %ld bytes; median of %d passes, each on a fresh copy in the page cache\n",
                counts.arrival, 0L + static_cast<long>(std::filesystem::file_size(pristine) /
                                                       static_cast<unsigned long>(counts.arrival)),
                kPasses);
    std::printf("%-38s %10s %12s %8s %10s %12s\n", "operation", "loop s", "library s", "ratio", "syncs s",
                "with syncs");
    for (const auto &op : operations) {
        Times times;
        for (int pass = 0; pass < kPasses; pass++) {
            for (int form = 0; form < 2; form++) {
                std::filesystem::copy_file(pristine, table_file, std::filesystem::copy_options::overwrite_existing);
                // On disk, as a table in use is: no form pays for writing
                // back the copy.
                const int copied = open(table_file.c_str(), O_RDONLY);
                if (copied < 0 || fsync(copied) != 0 || close(copied) != 0) die("sync the copy");
                Table_at t = open_arrival(path);
                op.prepare(t);
                sync_seconds = 0;
                const double start = now();
                (form == 0 ? op.loop : op.library)(t);
                const double took = now() - start;
                if (form == 0) {
                    times.loop.push_back(took);
                } else {
                    times.library.push_back(took - sync_seconds);
                    times.syncs.push_back(sync_seconds);
                    times.whole.push_back(took);
                }
                dbclose(t.arrival);
            }
        }
        const double loop = median(times.loop), library = median(times.library);
        std::printf("%-38s %10.3f %12.3f %8.2f %10.3f %12.3f\n", op.name, loop, library, library / loop,
                    median(times.syncs), median(times.whole));
    }
    freetbl(keys, nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
