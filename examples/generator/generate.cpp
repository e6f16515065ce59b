// generate(): the descriptor, then the tables group by group through the
// library, and the id counters last, so that ids handed out later by the
// library follow the generated ones.
#include "generate.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "p_generate.h"
#include "stations.h"
#include "table_writer.h"

namespace lggen {

namespace {

// Builds a whole database in one call: it checks that no target file exists, writes the
// descriptor, opens the database through it and runs the four writing steps in order. The
// catalogue step fills the span that the waveform and id-counter steps read, and the waveform step
// hands its last wfid to the counters. A step runs only if the one before returned 0. This list
// drives both the existence check and the clean-up, so a table added to the generator must be
// added here too.
const char *const kTables[] = {"site", "sitechan", "event", "origin", "arrival", "assoc", "wfdisc", "lastid"};

// The load date is an hour past the latest arrival, not the clock, so the same seed gives the same
// bytes.
int write_lastids(Dbptr db, Write_mode mode, const Catalogue_span &span, long last_wfid, Counts &counts) {
    const double lddate = span.last + 3600.0;
    Table_writer lastid(db, "lastid", mode, {"keyname", "keyvalue", "lddate"});
    lastid.add({"arid", span.last_arid, lddate});
    // Channel ids run without gaps, so the id of the last channel of the last station is the
    // highest: 19 * 3 + 2 + 1 = 60.
    lastid.add({"chanid", chanid(station_count - 1, channel_count - 1), lddate});
    // Each event is written with the number of its single origin, so one counter value serves both
    // evid and orid.
    lastid.add({"evid", span.last_orid, lddate});
    lastid.add({"orid", span.last_orid, lddate});
    lastid.add({"wfid", last_wfid, lddate});
    counts.lastid = lastid.count();
    return lastid.finish();
}

// The files this call is about to make; none may exist.
bool nothing_there(const std::string &path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        elog_log(0, "database %s exists already; it is not overwritten\n", path.c_str());
        return false;
    }
    for (const char *table : kTables) {
        const std::string file = path + "." + table;
        if (std::filesystem::exists(file, ec)) {
            elog_log(0, "table file %s exists already; it is not overwritten\n", file.c_str());
            return false;
        }
    }
    return true;
}

// Call this only after nothing_there() has passed, or it would delete an earlier database.
// Removing a file that was not made yet is no error, so it fits a failure at any step.
void remove_made(const std::string &path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    for (const char *table : kTables) std::filesystem::remove(path + "." + table, ec);
}

bool write_descriptor(const std::string &path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec) &&
        !std::filesystem::create_directories(parent, ec)) {
        elog_log(0, "can't make the directory %s: %s\n", parent.c_str(), ec.message().c_str());
        return false;
    }
    // The x makes creation exclusive: it fails if the file has appeared since nothing_there()
    // looked.
    FILE *f = std::fopen(path.c_str(), "wx");
    if (!f) {
        elog_log(1, "can't create the descriptor %s", path.c_str());
        return false;
    }
    const bool written = std::fputs("css3.0\n", f) >= 0;
    // fclose comes first in the test so that the file is closed even when fputs failed; buffered
    // text may fail only here.
    if (std::fclose(f) != 0 || !written) {
        elog_log(1, "can't write the descriptor %s", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int generate(const char *path, const Options &options, Counts *counts) {
    if (!path || !*path) {
        elog_log(0, "no database path given to generate\n");
        return -1;
    }
    if (options.origins < 0) {
        elog_log(0, "a negative number of origins (%ld) was asked for\n", options.origins);
        return -1;
    }
    const std::string name = path;
    if (!nothing_there(name) || !write_descriptor(name)) return -1;

    Dbptr db;
    if (dbopen(const_cast<char *>(path), const_cast<char *>("r+"), &db) != 0) {
        remove_made(name);
        return -1;
    }
    Counts made;
    Catalogue_span span;
    long last_wfid = 0;
    int status = write_stations(db, options.mode, made);
    if (status == 0) status = write_catalogue(db, options, made, span);
    if (status == 0) status = write_waveforms(db, options.mode, span, made, &last_wfid);
    if (status == 0) status = write_lastids(db, options.mode, span, last_wfid, made);
    // The database is closed after a failed step too, and before its files are removed.
    if (dbclose(db) != 0) status = -1;
    if (status != 0) {
        // Half a database would be refused next time as existing: leave none.
        remove_made(name);
        return -1;
    }
    if (counts) *counts = made;
    return 0;
}

}  // namespace lggen
