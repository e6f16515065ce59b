// Makes a css3.0 database of a made-up seismic network and what it
// recorded, deterministically from a size and a seed: the demo database
// and the large databases of the benchmarks.
#pragma once

#include <cstdint>

namespace lggen {

// How records reach the table files.  Both give the same bytes: each
// record is laid out by the library (its null record, then every value
// formatted into the scratch record with the attribute's format); they
// differ only in who appends it.
enum class Write_mode {
    // The library appends the first record of each table (creating its
    // file) and the generator writes the others in large blocks: for
    // databases of millions of records.
    bulk,
    // The library appends every record with dbadd, one locked, synced
    // write each: slow, kept to check the bulk path against.
    append,
};

struct Options {
    long origins = 12;      // arrivals and associations: ten per origin
    uint64_t seed = 1;
    Write_mode mode = Write_mode::bulk;
};

// Records written per table.
struct Counts {
    long site = 0, sitechan = 0, event = 0, origin = 0, arrival = 0, assoc = 0, wfdisc = 0, lastid = 0;
};

// Writes the database `path`: a descriptor file at path naming css3.0 and
// the tables path.site, path.sitechan, path.event, path.origin,
// path.arrival, path.assoc, path.wfdisc and path.lastid.  The directory
// is made when missing.  Refuses, writing nothing, when the descriptor or
// any of these files exists already.  0 on success, with counts filled
// when given; -1 with the reason registered in the error log.
int generate(const char *path, const Options &options, Counts *counts = nullptr);

}  // namespace lggen
