// Reading, writing and adding records of a 1,000,000-record arrival table
// made by the project's generator: field pointer resolution, dbgetv of three
// fields per record against plain loops over the mapped bytes (the floors,
// with strtod and with from_chars),
// dbputv of one field, and dbaddv to a table under local locking.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_util.h"
#include "generate.h"
#include "counting_malloc.h"
#include "p_db.h"


namespace {

constexpr long kRecords = 1000000;
// The generator makes ten arrivals per origin.
constexpr long kOrigins = kRecords / 10;

// A database of the project's generator, with 1,000,000 arrivals, and a
// second one, under local locking, to add arrivals to.
struct Fixture {
    std::string dir;
    Dbptr arrivals{};  // table arrival of the big database
    Dbptr adds{};      // table arrival of the locked database
    long record_size = 0;

    Fixture() {
        dir = lgbench::temp_dir("lgbench");
        lggen::Options options;
        options.origins = kOrigins;
        lggen::Counts counts;
        if (lggen::generate((dir + "/big").c_str(), options, &counts) != 0 || counts.arrival != kRecords) {
            std::fprintf(stderr, "the generator made %ld arrivals, not %ld\n", counts.arrival, kRecords);
            elog_print(stderr, 0);
            std::abort();
        }
        FILE *f = std::fopen((dir + "/locked").c_str(), "w");
        std::fputs("# descriptor\nschema css3.0\ndblocks local\n", f);
        std::fclose(f);
        arrivals = open("big");
        adds = open("locked");
        long count = 0;
        dbquery(arrivals, dbRECORD_COUNT, &count);
        dbquery(arrivals, dbRECORD_SIZE, &record_size);
        if (count != kRecords) std::abort();
    }
    ~Fixture() {
        dbclose(arrivals);
        dbclose(adds);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Where a field of arrival starts in its record, and the records.
    long disp(const char *name) const {
        Field *field = nullptr;
        Dbptr p = dblookup(arrivals, nullptr, nullptr, const_cast<char *>(name), nullptr);
        p.record = 0;
        dbresolve(p, nullptr, nullptr, nullptr, &field, nullptr, nullptr);
        return field->disp;
    }
    const char *data() const {
        char *records = nullptr;
        dbresolve(arrivals, nullptr, nullptr, nullptr, nullptr, &records, nullptr);
        return records;
    }
    Dbptr open(const char *name) {
        Dbptr db;
        std::string path = dir + "/" + name;
        if (dbopen(path.data(), const_cast<char *>("r+"), &db) != 0) {
            elog_print(stderr, 0);
            std::abort();
        }
        return dblookup(db, nullptr, const_cast<char *>("arrival"), nullptr, nullptr);
    }
};

Fixture &fixture() {
    // Made on first use and removed (with its 200 MB of files) at exit.
    static Fixture f;
    return f;
}

void BM_resolve_field(benchmark::State &state) {
    Fixture &f = fixture();
    Dbptr time = dblookup(f.arrivals, nullptr, nullptr, const_cast<char *>("time"), nullptr);
    long i = 0, bytes = 0;
    const long before = lgbench::allocations();
    for (auto _ : state) {
        time.record = i;
        if (++i == kRecords) i = 0;
        char *location;
        long length;
        benchmark::DoNotOptimize(dbresolve(time, nullptr, nullptr, nullptr, nullptr, &location, &length));
        bytes += length;
        benchmark::DoNotOptimize(location);
    }
    state.counters["allocations_per_call"] =
        static_cast<double>(lgbench::allocations() - before) / static_cast<double>(state.iterations());
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_resolve_field);

// The three values dbgetv reads, summed so that both passes can be compared.
struct Sum {
    double amp = 0, time = 0;
    long sta_chars = 0;
};

void BM_dbgetv_three_fields_all_records(benchmark::State &state) {
    Fixture &f = fixture();
    Dbptr r = f.arrivals;
    Sum sum;
    const long before = lgbench::allocations();
    for (auto _ : state) {
        sum = Sum{};
        for (long i = 0; i < kRecords; i++) {
            r.record = i;
            char sta[7];
            double amp, time;
            if (dbgetv(r, nullptr, "sta", sta, "amp", &amp, "time", &time, nullptr) != 0) {
                state.SkipWithError("dbgetv failed");
                return;
            }
            sum.sta_chars += static_cast<long>(std::strlen(sta));
            sum.amp += amp;
            sum.time += time;
        }
    }
    state.counters["allocations_per_record"] = static_cast<double>(lgbench::allocations() - before) /
                                               static_cast<double>(state.iterations() * kRecords);
    state.counters["checksum"] = sum.amp + static_cast<double>(sum.sta_chars);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_dbgetv_three_fields_all_records)->Unit(benchmark::kMillisecond);

// The floor: the same three values parsed straight from the mapped bytes,
// with the displacements looked up once.
void BM_plain_loop_three_fields_all_records(benchmark::State &state) {
    Fixture &f = fixture();
    const long sta_at = f.disp("sta"), amp_at = f.disp("amp"), time_at = f.disp("time");
    const char *data = f.data();
    const long size = f.record_size;
    Sum sum;
    for (auto _ : state) {
        sum = Sum{};
        for (long i = 0; i < kRecords; i++) {
            const char *record = data + i * size;
            char sta[7], amp[11], time[18];
            std::memcpy(sta, record + sta_at, 6);
            long n = 6;
            while (n > 0 && sta[n - 1] == ' ') n--;
            sta[n] = '\0';
            std::memcpy(amp, record + amp_at, 10);
            amp[10] = '\0';
            std::memcpy(time, record + time_at, 17);
            time[17] = '\0';
            sum.sta_chars += static_cast<long>(std::strlen(sta));
            sum.amp += std::strtod(amp, nullptr);
            sum.time += std::strtod(time, nullptr);
        }
    }
    state.counters["checksum"] = sum.amp + static_cast<double>(sum.sta_chars);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_plain_loop_three_fields_all_records)->Unit(benchmark::kMillisecond);

// The tight floor: the same values, the numbers read in place with
// from_chars (blanks skipped first), the station measured in place.
void BM_from_chars_floor_three_fields_all_records(benchmark::State &state) {
    Fixture &f = fixture();
    const long sta_at = f.disp("sta"), amp_at = f.disp("amp"), time_at = f.disp("time");
    const char *data = f.data();
    const long size = f.record_size;
    auto number = [](const char *p, const char *end) {
        while (p < end && *p == ' ') p++;
        double d = 0;
        std::from_chars(p, end, d);
        return d;
    };
    Sum sum;
    for (auto _ : state) {
        sum = Sum{};
        for (long i = 0; i < kRecords; i++) {
            const char *record = data + i * size;
            long n = 6;
            while (n > 0 && record[sta_at + n - 1] == ' ') n--;
            sum.sta_chars += n;
            sum.amp += number(record + amp_at, record + amp_at + 10);
            sum.time += number(record + time_at, record + time_at + 17);
        }
    }
    state.counters["checksum"] = sum.amp + static_cast<double>(sum.sta_chars);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_from_chars_floor_three_fields_all_records)->Unit(benchmark::kMillisecond);

void BM_dbputv_one_field(benchmark::State &state) {
    Fixture &f = fixture();
    Dbptr r = f.arrivals;
    long i = 0;
    for (auto _ : state) {
        r.record = i;
        if (++i == kRecords) i = 0;
        if (dbputv(r, nullptr, "amp", 2.5, nullptr) != 0) {
            state.SkipWithError("dbputv failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_dbputv_one_field);

void BM_dbaddv_local_locking(benchmark::State &state) {
    Fixture &f = fixture();
    Dbptr from = f.arrivals;
    long i = 0;
    for (auto _ : state) {
        // The values of the big table's arrivals, added one by one.
        from.record = i;
        if (++i == kRecords) i = 0;
        char sta[7], chan[9], iphase[9];
        double time, amp;
        long arid;
        dbgetv(from, nullptr, "sta", sta, "time", &time, "arid", &arid, "chan", chan, "iphase", iphase, "amp", &amp,
               nullptr);
        if (dbaddv(f.adds, nullptr, "sta", sta, "time", time, "arid", arid, "chan", chan, "iphase", iphase, "amp",
                   amp, nullptr) < 0) {
            state.SkipWithError("dbaddv failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_dbaddv_local_locking)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
