// What the files of the generator share: the steps that write each group
// of tables, in the order generate() runs them.
#pragma once

#include "generate.h"
#include "lg/db.h"

namespace lggen {

// The first origin comes shortly after this time (2024-01-01 00:00:00);
// origins follow at random intervals of an hour on average.
constexpr double catalogue_start = 1704067200.0;

// What the catalogue covers, for the waveform segments and id counters.
struct Catalogue_span {
    double first = 0, last = 0;  // earliest origin, latest arrival
    long last_arid = 0, last_orid = 0;
};

// site and sitechan.
int write_stations(Dbptr db, Write_mode mode, Counts &counts);
// event, origin, arrival and assoc.
int write_catalogue(Dbptr db, const Options &options, Counts &counts, Catalogue_span &span);
// wfdisc: one segment per channel and day of the span.
int write_waveforms(Dbptr db, Write_mode mode, const Catalogue_span &span, Counts &counts, long *last_wfid);

}  // namespace lggen
