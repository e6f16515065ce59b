// The plain loop over an arrival table as a program of its own, the floor
// that whole commands are timed against (bench/peers.py):
//
//   scan_floor FILE STATION AFTER   maps FILE, counts on every processor it
//                                   may run on the records with sta ==
//                                   STATION and time > AFTER, prints the count
//   scan_floor --median FILE        prints the median time of FILE's records,
//                                   the AFTER that keeps half a station's
//
// The layout is written in (css3.0 arrival: sta a6 at 0, time f17.5 at 7),
// as a program written for one query would have it.
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plain_scan.h"

namespace {

[[noreturn]] void fail(const char *what, const char *path) {
    std::fprintf(stderr, "scan_floor: %s: %s\n", what, path);
    std::exit(1);
}

lgbench::ScanLayout map_arrivals(const char *path) {
    const int fd = ::open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) fail("cannot open", path);
    const size_t bytes = static_cast<size_t>(st.st_size);
    if (bytes == 0) fail("no record in", path);
    void *map = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) fail("cannot map", path);
    ::close(fd);
    lgbench::ScanLayout f;
    f.data = static_cast<const char *>(map);
    const char *newline = static_cast<const char *>(std::memchr(f.data, '\n', bytes));
    if (!newline) fail("no record in", path);
    f.record_size = newline - f.data + 1;
    f.records = static_cast<long>(bytes) / f.record_size;
    f.sta_at = 0;
    f.sta_size = 6;
    f.time_at = 7;
    f.time_size = 17;
    return f;
}

unsigned processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return 1;
}

int median(const char *path) {
    const lgbench::ScanLayout f = map_arrivals(path);
    std::vector<double> times(static_cast<size_t>(f.records));
    for (long i = 0; i < f.records; i++) {
        const char *t = f.data + i * f.record_size + f.time_at, *end = t + f.time_size;
        while (t < end && *t == ' ') t++;
        std::from_chars(t, end, times[static_cast<size_t>(i)]);
    }
    auto middle = times.begin() + static_cast<long>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    std::printf("%.5f\n", *middle);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--median") == 0) return median(argv[2]);
    if (argc != 4) {
        std::fprintf(stderr, "usage: scan_floor FILE STATION AFTER | scan_floor --median FILE\n");
        return 2;
    }
    const lgbench::ScanLayout f = map_arrivals(argv[1]);
    const lgbench::ScanQuery q{argv[2], std::strtod(argv[3], nullptr)};
    std::printf("%ld\n", lgbench::plain_threads(f, q, processors()));
    return 0;
}
