// Checked insertion of many records into one table at once: each record
// has exactly the result, the messages and the id dbaddchk would give it
// were the records added one after another, but the table's lock is taken
// once for the batch and the records accepted are appended together, in
// as few writes as the checks allow.
#pragma once

#include "p_db.h"

namespace lg_keys {

// Adds records[0 .. n-1] (texts, each placed in the scratch record as
// dbaddchk places its record) to table db, in order, each checked against
// the table's records and the batch's earlier ones.  results[i] receives
// what dbaddchk would have returned for records[i].  With
// stop_at_conflict, the batch ends after the first record that conflicts
// (a result of -103 or below), so that the caller can deal with it before
// the next record is looked at.  Returns the number of records done; each
// of those is in the file, synced, when the call returns, and results
// below stop_at_conflict's record are final.
//
// A record is appended only when one of the batch's later records could
// match it, or at the end: so a kill during the call leaves the table with
// some first records of the batch, whole, and at most part of the next,
// which the table's next writer moves aside.  An id drawn for a record
// that was never written is not used again, as with dbaddchk.
long add_checked(Dbptr db, char *const *records, long n, long *results, bool stop_at_conflict);

}  // namespace lg_keys
