// net_client: the program the network scenarios (tests/net/run.sh) run on
// each host.  "run" draws ids through the library (dbnextid, from the id
// server the database names) and appends an origin record with each, by
// checked insertion (dbaddv), saying on standard output what it drew and
// what was acknowledged, line by line as it happens, so that a host killed
// at any instant has told all it was told.  "check" reads the table and
// those logs and prints the scenario's line.  "seed" adds one origin with
// an explicit orid, which every id drawn afterwards must lie above.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lg/db.h"

namespace {

using Clock = std::chrono::steady_clock;

const double kEpoch = 1.7e9;

// One line to standard output in one write: a log line is whole or absent.
void say(const std::string &line) {
    const std::string text = line + "\n";
    (void)!write(1, text.data(), text.size());
}

int usage() {
    std::fprintf(stderr,
                 "usage: net_client seed DB ORID\n"
                 "       net_client run DB HOST COUNT SECONDS SHARED\n"
                 "       net_client check DB NAME SEED SECONDS LOG...\n");
    return 2;
}

Dbptr open_origin(const char *path, const char *mode) {
    Dbptr db{};
    if (dbopen(const_cast<char *>(path), const_cast<char *>(mode), &db) != 0) return dbinvalid();
    return dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
}

// Up to count records, for at most seconds.  A host's own records have
// keys no other host uses (lat is the host's number); with shared keys
// every host tries the same keys 0, 1, ... in turn, so that each key is
// added by the first to get there and found by every later host's check.
int run(const char *path, int host, long count, double seconds, bool shared) {
    Dbptr origin = open_origin(path, "r+");
    if (origin.table < 0) {
        elog_print(stderr, 0);
        return 2;
    }
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    for (long i = 0; i < count && Clock::now() < end; i++) {
        const Clock::time_point asked = Clock::now();
        const long id = dbnextid(origin, const_cast<char *>("orid"));
        const double waited = std::chrono::duration<double>(Clock::now() - asked).count();
        if (id < 0) {
            say("refused " + std::to_string(waited));
            elog_print(stderr, 0);
            return 3;
        }
        say("id " + std::to_string(id) + " " + std::to_string(waited));
        const double lat = shared ? 0.0 : host;
        const long record = dbaddv(origin, nullptr, "lat", lat, "lon", 0.0, "depth", 0.0, "time",
                                   kEpoch + static_cast<double>(i), "orid", id, nullptr);
        if (record >= 0) {
            say("ack " + std::to_string(id) + " " + std::to_string(static_cast<long>(lat)) + " " + std::to_string(i));
        } else if (record <= -103) {
            say("seen " + std::to_string(id) + " " + std::to_string(i) + " " + std::to_string(-103 - record));
        } else {
            say("failed " + std::to_string(id) + " " + std::to_string(record));
            elog_print(stderr, 0);
            return 4;
        }
    }
    return 0;
}

int seed(const char *path, long orid) {
    Dbptr origin = open_origin(path, "r+");
    if (origin.table < 0 || dbaddv(origin, nullptr, "lat", -1.0, "lon", 0.0, "depth", 0.0, "time", kEpoch, "orid",
                                   orid, nullptr) < 0) {
        elog_print(stderr, 0);
        return 2;
    }
    return 0;
}

struct Key {
    long lat, tick;
    bool operator<(const Key &o) const { return std::make_pair(lat, tick) < std::make_pair(o.lat, o.tick); }
};

// The scenario's line, from the table and the hosts' logs.  Duplicates are
// ids drawn twice, ids not above seed (the largest the table held before),
// and orids or keys the table holds twice.  An acknowledged record is found
// when its orid is in the table once, with the key it was added with.
int check(const char *path, const char *name, long seed, double seconds, const std::vector<std::string> &logs) {
    Dbptr origin = open_origin(path, "r");
    if (origin.table < 0) {
        elog_print(stderr, 0);
        return 2;
    }
    long records = 0;
    dbquery(origin, dbRECORD_COUNT, &records);
    std::map<long, std::vector<Key>> by_orid;
    std::map<Key, int> by_key;
    long duplicates = 0;
    for (origin.record = 0; origin.record < records; origin.record++) {
        double lat = 0, time = 0;
        long orid = 0;
        if (dbgetv(origin, nullptr, "lat", &lat, "time", &time, "orid", &orid, nullptr) != 0) {
            std::fprintf(stderr, "%s: record %ld can't be read\n", name, origin.record);
            return 2;
        }
        const Key key{static_cast<long>(lat), static_cast<long>(time - kEpoch + 0.5)};
        by_orid[orid].push_back(key);
        if (by_orid[orid].size() > 1) {
            std::fprintf(stderr, "%s: orid %ld in the table twice\n", name, orid);
            duplicates++;
        }
        if (++by_key[key] > 1) {
            std::fprintf(stderr, "%s: key lat %ld tick %ld in the table twice\n", name, key.lat, key.tick);
            duplicates++;
        }
    }
    std::map<long, int> drawn;
    long ids = 0, acknowledged = 0, found = 0;
    double longest = 0;
    for (const std::string &log : logs) {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string what;
            words >> what;
            if (what == "id") {
                long id = 0;
                double waited = 0;
                words >> id >> waited;
                ids++;
                if (waited > longest) longest = waited;
                if (++drawn[id] > 1) {
                    std::fprintf(stderr, "%s: id %ld drawn twice\n", name, id);
                    duplicates++;
                }
                if (id <= seed) {
                    std::fprintf(stderr, "%s: id %ld not above %ld, already in the table\n", name, id, seed);
                    duplicates++;
                }
            } else if (what == "refused") {
                double waited = 0;
                words >> waited;
                if (waited > longest) longest = waited;
            } else if (what == "ack") {
                long id = 0, lat = 0, tick = 0;
                words >> id >> lat >> tick;
                acknowledged++;
                const auto at = by_orid.find(id);
                if (at != by_orid.end() && at->second.size() == 1 &&
                    at->second[0].lat == lat && at->second[0].tick == tick)
                    found++;
                else
                    std::fprintf(stderr, "%s: acknowledged orid %ld (lat %ld, tick %ld) not in the table once\n",
                                 name, id, lat, tick);
            }
        }
    }
    std::printf("scenario %s: ids %ld, duplicates %ld, acknowledged %ld, found %ld, longest wait %.2f s, "
                "answers per second %.1f\n",
                name, ids, duplicates, acknowledged, found, longest, seconds > 0 ? ids / seconds : 0.0);
    return duplicates == 0 && found == acknowledged ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "seed") == 0) return seed(argv[2], std::atol(argv[3]));
    if (argc >= 7 && std::strcmp(argv[1], "run") == 0)
        return run(argv[2], std::atoi(argv[3]), std::atol(argv[4]), std::atof(argv[5]), std::atoi(argv[6]) != 0);
    if (argc >= 6 && std::strcmp(argv[1], "check") == 0)
        return check(argv[2], argv[3], std::atol(argv[4]), std::atof(argv[5]),
                     std::vector<std::string>(argv + 6, argv + argc));
    return usage();
}
