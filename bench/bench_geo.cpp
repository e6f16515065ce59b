// Geophysical helpers: travel times over sweeps of distance and depth,
// region lookups over a grid, and the first-use build of the tables, timed
// in a fresh copy of this program so that nothing is built beforehand.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lg/host.h"

// Times travel-time and region lookups one call per iteration, and separately the cost of the
// first travel-time call in a new process. The lookup benchmarks make one untimed call, then cycle
// through precomputed points. The first-use benchmark spawns this same executable with
// --first-call; main recognises that argument, times a single call, prints the milliseconds and
// exits without starting the benchmark library. The parent reads the number through a pipe, so
// main has to fill self_path before any benchmark runs.
extern char **environ;

namespace {

// Distances 0-180 degrees against depths 0-800 km, interleaved so that
// neighbouring calls share neither.
const std::vector<std::pair<double, double>> &sweep() {
    static const std::vector<std::pair<double, double>> points = [] {
        std::vector<std::pair<double, double>> v;
        // Each step adds a fixed fraction of the range and wraps: i = 1 gives about 111.2 degrees
        // and 331.4 km, i = 2 about 42.5 degrees and 662.7 km.
        for (int i = 0; i < 4001; i++) v.emplace_back(std::fmod(i * 0.6180339887 * 180.0, 180.0), std::fmod(i * 0.41421356 * 800.0, 800.0));
        return v;
    }();
    return points;
}

void BM_pphasetime(benchmark::State &state) {
    const auto &pts = sweep();
    pphasetime(10, 10);  // tables built outside the timing
    size_t i = 0;
    for (auto _ : state) {
        const auto &p = pts[i++ % pts.size()];
        benchmark::DoNotOptimize(pphasetime(p.first, p.second));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_pphasetime);

void BM_phasetime_PKPdf(benchmark::State &state) {
    const auto &pts = sweep();
    pphasetime(10, 10);
    size_t i = 0;
    for (auto _ : state) {
        const auto &p = pts[i++ % pts.size()];
        benchmark::DoNotOptimize(phasetime("PKPdf", p.first, p.second));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_phasetime_PKPdf);

void BM_sphasetime(benchmark::State &state) {
    const auto &pts = sweep();
    pphasetime(10, 10);
    size_t i = 0;
    for (auto _ : state) {
        const auto &p = pts[i++ % pts.size()];
        benchmark::DoNotOptimize(sphasetime(p.first, p.second));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_sphasetime);

void BM_grnumber(benchmark::State &state) {
    std::vector<std::pair<double, double>> grid;
    // Longitude stops short of 180, which is the same meridian as -180. The steps give 106
    // latitudes by 157 longitudes, 16,642 points.
    for (double lat = -90; lat <= 90; lat += 1.7)
        for (double lon = -180; lon < 180; lon += 2.3) grid.emplace_back(lat, lon);
    grnumber(0, 0);
    size_t i = 0;
    for (auto _ : state) {
        const auto &p = grid[i++ % grid.size()];
        benchmark::DoNotOptimize(grnumber(p.first, p.second));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_grnumber);

// The first call of a process, which builds the travel-time tables: each
// iteration runs this program again with --first-call and reads the
// milliseconds it reports.
std::string self_path;

void BM_first_use_setup(benchmark::State &state) {
    for (auto _ : state) {
        int fd[2];
        if (pipe(fd) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The write end becomes the child's standard output, so its printf lands in the pipe.
        posix_spawn_file_actions_adddup2(&fa, fd[1], 1);
        posix_spawn_file_actions_addclose(&fa, fd[0]);
        char arg0[] = "bench_geo", arg1[] = "--first-call";
        char *argv[] = {arg0, arg1, nullptr};
        pid_t pid;
        int rc = posix_spawn(&pid, self_path.c_str(), &fa, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        // The parent's own write end has to go before the read: while it stays open, a child that
        // dies without printing would leave read waiting forever.
        close(fd[1]);
        char buf[64] = {0};
        // One byte is held back so that the zeroed buffer stays terminated for atof.
        ssize_t n = rc == 0 ? read(fd[0], buf, sizeof buf - 1) : -1;
        close(fd[0]);
        int status = 0;
        if (rc == 0) waitpid(pid, &status, 0);
        if (rc != 0 || n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child run failed");
            return;
        }
        double ms = std::atof(buf);
        // Only the child's own measurement counts, in seconds; spawning and process start are left
        // out.
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_first_use_setup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--first-call") == 0) {
        auto t0 = std::chrono::steady_clock::now();
        double t = pphasetime(50, 300);
        auto t1 = std::chrono::steady_clock::now();
        std::printf("%.3f\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
        // A travel time that is not positive becomes a failing exit status, which the parent
        // reports as an error.
        return t > 0 ? 0 : 1;
    }
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink does not terminate the path, so its length is passed on.
    self_path = n > 0 ? std::string(path, n) : std::string(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
