// The waveform index: one continuous day-long segment per channel and
// day, for every day from the first origin to the last arrival.  Only the
// index is written; the sample files it names are not part of the
// generated database.
#include <cmath>
#include <cstdio>

#include "p_generate.h"
#include "stations.h"
#include "table_writer.h"

namespace lggen {

int write_waveforms(Dbptr db, Write_mode mode, const Catalogue_span &span, Counts &counts, long *last_wfid) {
    constexpr double kDay = 86400.0, kRate = 40.0;
    Table_writer wfdisc(db, "wfdisc", mode,
                        {"sta", "chan", "time", "wfid", "chanid", "jdate", "endtime", "nsamp", "samprate", "calib",
                         "calper", "instype", "segtype", "datatype", "dir", "dfile", "foff", "lddate"});
    long wfid = 0;
    for (double day = std::floor(span.first / kDay) * kDay; day <= span.last; day += kDay) {
        const long jdate = yearday(day);
        char dir[32];
        std::snprintf(dir, sizeof dir, "wf/%ld/%03ld", jdate / 1000, jdate % 1000);
        for (int s = 0; s < station_count; s++) {
            for (int c = 0; c < channel_count; c++) {
                char dfile[40];
                std::snprintf(dfile, sizeof dfile, "%s.%s.%ld.w", stations[s].sta, channels[c].chan, jdate);
                wfdisc.add({stations[s].sta, channels[c].chan, day, ++wfid, chanid(s, c), jdate,
                            day + kDay - 1.0 / kRate, static_cast<long>(kDay * kRate), kRate,
                            0.5 + 0.05 * s, 1.0, "lgbb", "o", "s4", dir, dfile, 0L, day + kDay + 3600.0});
            }
        }
    }
    counts.wfdisc = wfdisc.count();
    *last_wfid = wfid;
    return wfdisc.finish();
}

}  // namespace lggen
