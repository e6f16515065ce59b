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
// The records accepted wait in memory and are written together: at the
// end, once they reach about 8 MiB, before a later record is checked on a
// key one of them could match, before the first id of a name is drawn
// (it must lie above the ids they hold), and at once for the first record
// of an empty table.  So a kill during the call leaves the table with some
// first records of the batch, whole and in order, and at most part of the
// next, which the table's next writer moves aside.  An id drawn for a
// record that was never written is not used again, as with dbaddchk.
long add_checked(Dbptr db, char *const *records, long n, long *results, bool stop_at_conflict);

}  // namespace lg_keys
