// Which keys relate a record of one table to the records of another, for
// lgdb serve's /api/related: the two patterns dbmatches searches with.
//
// A key of plain fields the schema joins the tables on (orid, arid, evid,
// chanid) relates them.  A key holding a range (wfdisc's sta chan
// time::endtime, site's sta ondate::offdate) relates them when the other
// table supplies all of it: each of its other fields by name, and a time
// or a range for the range (its start field, the equivalent one, or an
// equal or equivalent range of the other table's primary key); the range
// then matches where the time falls in it or the ranges overlap, as the
// library's keys match ranges.  A key field the record holds null is left
// out of the match.  A time alone is no relation: two tables that share
// only a time, equal or falling in a range of a key the record's table
// cannot supply the rest of (an origin's time in a waveform's span), are
// not related.
#pragma once

#include <string>
#include <vector>

#include "lg/db.h"

namespace lgdb::serve {

struct KeyPatterns {
    std::vector<std::string> record;  // fields or ranges of the record's table
    std::vector<std::string> other;   // those of the other table they match, in the same order
};

// The patterns that relate record (record names one record of a base
// table) to the base table other; false when nothing relates them.
// Registers no message.
bool related_keys(Dbptr record, Dbptr other, KeyPatterns *out);

}  // namespace lgdb::serve
