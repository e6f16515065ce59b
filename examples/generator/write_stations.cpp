// The station tables: where each station stands (site) and its channels
// (sitechan), valid from the network's first day on.
#include "p_generate.h"
#include "stations.h"
#include "table_writer.h"

namespace lggen {

// Fills both tables in one pass: each station's site row is followed by one sitechan row per entry
// in channels. Rows in both tables carry network_ondate as ondate and the epoch of that date as
// lddate. The result is 0 only if both writers finish with 0, but the counts are set either way.
int write_stations(Dbptr db, Write_mode mode, Counts &counts) {
    const double lddate = epoch(network_ondate);
    Table_writer site(db, "site", mode,
                      {"sta", "ondate", "lat", "lon", "elev", "staname", "statype", "refsta", "dnorth", "deast",
                       "lddate"});
    Table_writer sitechan(db, "sitechan", mode,
                          {"sta", "chan", "ondate", "chanid", "ctype", "edepth", "hang", "vang", "descrip", "lddate"});
    for (int s = 0; s < station_count; s++) {
        const Station &st = stations[s];
        site.add({st.sta, network_ondate, st.lat, st.lon, st.elev, st.staname, "ss", st.sta, 0.0, 0.0, lddate});
        for (int c = 0; c < channel_count; c++) {
            const Channel &ch = channels[c];
            // chanid(s, c) takes the same index pair in write_waveforms, which is what ties wfdisc
            // rows to these.
            sitechan.add({st.sta, ch.chan, network_ondate, chanid(s, c), "n", 0.0, ch.hang, ch.vang, ch.descrip,
                          lddate});
        }
    }
    // Both writers are finished before either status is tested, so a failing site does not leave
    // sitechan unfinished.
    const int site_status = site.finish();
    const int sitechan_status = sitechan.finish();
    counts.site = site.count();
    counts.sitechan = sitechan.count();
    return site_status == 0 && sitechan_status == 0 ? 0 : -1;
}

}  // namespace lggen
