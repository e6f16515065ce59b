// Evaluating compiled expressions over every record of a 1,000,000-record
// arrival table: a subset-style condition, an arithmetic column and an
// aggregate over the whole table, each against a plain loop that parses
// the same fields from the mapped bytes (the floor), with the allocations
// per record counted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "counting_malloc.h"
#include "p_db.h"


namespace {

constexpr long kRecords = 1000000;
constexpr double kStart = 1.0e9;
constexpr double kThreshold = kStart + 0.37 * (kRecords / 2);

// One database in a fresh directory with the arrival table: 40 stations,
// times 0.37 s apart, varying deltim and slow.
struct Fixture {
    std::string dir;
    Dbptr arrivals{};
    long record_size = 0;

    Fixture() {
        dir = lgbench::temp_dir("lgbench");
        FILE *f = std::fopen((dir + "/big").c_str(), "w");
        std::fputs("css3.0\n", f);
        std::fclose(f);
        std::string path = dir + "/big";
        if (dbopen(path.data(), const_cast<char *>("r+"), &arrivals) != 0) {
            elog_print(stderr, 0);
            std::abort();
        }
        arrivals = dblookup(arrivals, nullptr, const_cast<char *>("arrival"), nullptr, nullptr);
        generate();
        dbquery(arrivals, dbRECORD_SIZE, &record_size);
    }
    ~Fixture() {
        dbclose(arrivals);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Records are laid out in the scratch record by the schema and
    // streamed to the file; the first alone, so the table has a file.
    void generate() {
        const std::string table = dir + "/big.arrival";
        std::vector<char> text(4096);
        FILE *f = std::fopen(table.c_str(), "w");
        make(0, text.data());
        std::fputs(text.data(), f);
        std::fclose(f);
        long count = 0;
        dbquery(arrivals, dbRECORD_COUNT, &count);
        f = std::fopen(table.c_str(), "a");
        for (long i = 1; i < kRecords; i++) {
            make(i, text.data());
            std::fputs(text.data(), f);
        }
        std::fclose(f);
        dbquery(arrivals, dbRECORD_COUNT, &count);
        if (count != kRecords) std::abort();
    }
    void make(long i, char *text) {
        Dbptr null = arrivals, scratch = arrivals;
        null.record = dbNULL;
        scratch.record = dbSCRATCH;
        char sta[8];
        std::snprintf(sta, sizeof sta, i % 40 == 7 ? "ABC" : "ST%02ld", i % 40);
        const double time = kStart + 0.37 * static_cast<double>(i);
        dbget(null, nullptr);
        dbputv(scratch, nullptr, "sta", sta, "time", time, "arid", i + 1, "jdate", yearday(time), "chan", "BHZ",
               "iphase", "P", "deltim", 0.05 + 0.01 * static_cast<double>(i % 10), "slow",
               0.5 * static_cast<double>(i % 7), "auth", "bench", nullptr);
        dbget(scratch, text);
    }
    long disp(const char *name) {
        Field *field = nullptr;
        Dbptr p = dblookup(arrivals, nullptr, nullptr, const_cast<char *>(name), nullptr);
        p.record = 0;
        dbresolve(p, nullptr, nullptr, nullptr, &field, nullptr, nullptr);
        return field->disp;
    }
    long size(const char *name) {
        long n = 0;
        Dbptr p = dblookup(arrivals, nullptr, nullptr, const_cast<char *>(name), nullptr);
        dbquery(p, dbFIELD_SIZE, &n);
        return n;
    }
    char *data() {
        char *d = nullptr;
        dbresolve(arrivals, nullptr, nullptr, nullptr, nullptr, &d, nullptr);
        return d;
    }
};

Fixture &fixture() {
    static Fixture *f = new Fixture;
    return *f;
}

Expression *compiled(const char *text) {
    Expression *tree = nullptr;
    if (dbex_compile(fixture().arrivals, const_cast<char *>(text), &tree, 0) == dbINVALID) {
        elog_print(stderr, 0);
        std::abort();
    }
    return tree;
}

// The allocations made inside the record loops of one benchmark, counted
// around each pass only, so that the framework's own allocations between
// passes are not put down to the evaluation.
class Allocations {
  public:
    void start() { at_ = lgbench::allocations(); }
    void stop() { made_ += lgbench::allocations() - at_; }
    long made() const { return made_; }

  private:
    long at_ = 0, made_ = 0;
};

// The first evaluation of a new tree on a table remembers which field each
// name is (one allocation per field node): counted apart, so that what the
// record loop shows is what every record costs.  The last record is late
// enough that the condition reads both of its fields.
void first_record(benchmark::State &state, Dbptr r, Expression *tree) {
    Allocations counted;
    counted.start();
    r.record = kRecords - 1;
    double d;
    long l;
    dbex_eval(r, tree, 0, tree->type == dbREAL || tree->type == dbTIME ? static_cast<void *>(&d) : &l);
    counted.stop();
    state.counters["allocations_first_record"] = static_cast<double>(counted.made());
}

void per_record(benchmark::State &state, const Allocations &counted, double checksum) {
    const double records = static_cast<double>(state.iterations()) * kRecords;
    state.counters["allocations"] = static_cast<double>(counted.made());
    state.counters["allocations_per_record"] = static_cast<double>(counted.made()) / records;
    state.counters["ns_per_record"] = benchmark::Counter(records, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["checksum"] = checksum;
    state.SetItemsProcessed(static_cast<int64_t>(records));
}

void BM_eval_condition(benchmark::State &state) {
    Fixture &f = fixture();
    char text[128];
    std::snprintf(text, sizeof text, "time > %.3f && sta == \"ABC\"", kThreshold);
    Expression *tree = compiled(text);
    Dbptr r = f.arrivals;
    first_record(state, r, tree);
    long kept = 0;
    Allocations counted;
    for (auto _ : state) {
        kept = 0;
        counted.start();
        for (long i = 0; i < kRecords; i++) {
            r.record = i;
            long v;
            if (dbex_eval(r, tree, 0, &v) > 0) kept++;
        }
        counted.stop();
    }
    per_record(state, counted, static_cast<double>(kept));
    dbex_free(tree);
}
BENCHMARK(BM_eval_condition)->Unit(benchmark::kMillisecond);

void BM_plain_condition(benchmark::State &state) {
    Fixture &f = fixture();
    const long time_at = f.disp("time"), sta_at = f.disp("sta");
    const long time_size = f.size("time"), sta_size = f.size("sta");
    const char *data = f.data();
    const long size = f.record_size;
    long kept = 0;
    Allocations counted;
    for (auto _ : state) {
        kept = 0;
        counted.start();
        for (long i = 0; i < kRecords; i++) {
            const char *record = data + i * size;
            char time[32], sta[32];
            std::memcpy(time, record + time_at, time_size);
            time[time_size] = '\0';
            std::memcpy(sta, record + sta_at, sta_size);
            long n = sta_size;
            while (n > 0 && sta[n - 1] == ' ') n--;
            sta[n] = '\0';
            if (std::strtod(time, nullptr) > kThreshold && std::strcmp(sta, "ABC") == 0) kept++;
        }
        counted.stop();
    }
    per_record(state, counted, static_cast<double>(kept));
}
BENCHMARK(BM_plain_condition)->Unit(benchmark::kMillisecond);

void BM_eval_arithmetic(benchmark::State &state) {
    Fixture &f = fixture();
    Expression *tree = compiled("deltim * 2 + slow");
    Dbptr r = f.arrivals;
    first_record(state, r, tree);
    double sum = 0;
    Allocations counted;
    for (auto _ : state) {
        sum = 0;
        counted.start();
        for (long i = 0; i < kRecords; i++) {
            r.record = i;
            double v;
            dbex_eval(r, tree, 0, &v);
            sum += v;
        }
        counted.stop();
    }
    per_record(state, counted, sum);
    dbex_free(tree);
}
BENCHMARK(BM_eval_arithmetic)->Unit(benchmark::kMillisecond);

void BM_plain_arithmetic(benchmark::State &state) {
    Fixture &f = fixture();
    const long deltim_at = f.disp("deltim"), slow_at = f.disp("slow");
    const long deltim_size = f.size("deltim"), slow_size = f.size("slow");
    const char *data = f.data();
    const long size = f.record_size;
    double sum = 0;
    Allocations counted;
    for (auto _ : state) {
        sum = 0;
        counted.start();
        for (long i = 0; i < kRecords; i++) {
            const char *record = data + i * size;
            char deltim[32], slow[32];
            std::memcpy(deltim, record + deltim_at, deltim_size);
            deltim[deltim_size] = '\0';
            std::memcpy(slow, record + slow_at, slow_size);
            slow[slow_size] = '\0';
            sum += std::strtod(deltim, nullptr) * 2 + std::strtod(slow, nullptr);
        }
        counted.stop();
    }
    per_record(state, counted, sum);
}
BENCHMARK(BM_plain_arithmetic)->Unit(benchmark::kMillisecond);

// One evaluation of an aggregate reads its argument on every record of the
// table: the scan program's chunks, not the walk over the tree.
void BM_eval_sum_table(benchmark::State &state) {
    Fixture &f = fixture();
    Expression *tree = compiled("sum(deltim)");
    Dbptr r = f.arrivals;
    r.record = 0;
    double sum = 0;
    Allocations counted;
    for (auto _ : state) {
        counted.start();
        if (dbex_eval(r, tree, 0, &sum) == dbINVALID) {
            state.SkipWithError("sum(deltim) failed");
            return;
        }
        counted.stop();
    }
    per_record(state, counted, sum);
    dbex_free(tree);
}
BENCHMARK(BM_eval_sum_table)->Unit(benchmark::kMillisecond);

void BM_plain_sum(benchmark::State &state) {
    Fixture &f = fixture();
    const long deltim_at = f.disp("deltim"), deltim_size = f.size("deltim");
    const char *data = f.data();
    const long size = f.record_size;
    double sum = 0;
    Allocations counted;
    for (auto _ : state) {
        sum = 0;
        counted.start();
        for (long i = 0; i < kRecords; i++) {
            char deltim[32];
            std::memcpy(deltim, data + i * size + deltim_at, deltim_size);
            deltim[deltim_size] = '\0';
            sum += std::strtod(deltim, nullptr);
        }
        counted.stop();
    }
    per_record(state, counted, sum);
}
BENCHMARK(BM_plain_sum)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
