// The floor of a scan of arrivals for `time > after && sta == station`:
// what a careful programmer writes for this one query with the record
// layout known, the station compared as padded bytes, the time parsed with
// from_chars only where the station matched.  The benchmarks measure the
// library's scans against it, in a loop (bench_scan) and as a whole
// process (scan_floor).
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace lgbench {

struct ScanLayout {
    const char *data = nullptr;  // the first record
    long records = 0, record_size = 0;
    long sta_at = 0, sta_size = 0, time_at = 0, time_size = 0;
};

struct ScanQuery {
    const char *station;
    double after;
};

// The records kept among [from, to).  With prefetch the loop fetches the
// record 16 ahead, as the library's scan does: the floor for a loop that
// waits on memory.
template <bool prefetch>
long plain_range(const ScanLayout &f, const ScanQuery &q, long from, long to) {
    char padded[64];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, q.station, std::min(sizeof padded, std::strlen(q.station)));
    const long size = f.record_size, sta_at = f.sta_at, sta_size = std::min(f.sta_size, 64L);
    const long time_at = f.time_at, time_size = f.time_size;
    long kept = 0;
    for (long i = from; i < to; i++) {
        const char *record = f.data + i * size;
        if (prefetch) __builtin_prefetch(reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(record) + 16 * size));
        if (std::memcmp(record + sta_at, padded, static_cast<size_t>(sta_size)) != 0) continue;
        const char *t = record + time_at, *end = t + time_size;
        while (t < end && *t == ' ') t++;
        double time = 0;
        std::from_chars(t, end, time);
        if (time > q.after) kept++;
    }
    return kept;
}

// The same, the records cut into one even share a thread.
template <bool prefetch = false>
long plain_threads(const ScanLayout &f, const ScanQuery &q, unsigned threads) {
    std::vector<long> kept(threads);
    std::vector<std::thread> workers;
    const long per = (f.records + threads - 1) / threads;
    for (unsigned t = 0; t < threads; t++) {
        workers.emplace_back([&, t] {
            const long from = std::min(f.records, per * t), to = std::min(f.records, per * (t + 1));
            kept[t] = plain_range<prefetch>(f, q, from, to);
        });
    }
    long total = 0;
    for (unsigned t = 0; t < threads; t++) {
        workers[t].join();
        total += kept[t];
    }
    return total;
}

}  // namespace lgbench
