// The cheap check on the read path: a record of a table file ends with its
// record separator.  A file damaged by a lost or doubled byte, or a stretch
// of zeros, fails it, so its bytes are refused rather than read as data
// taken from the neighbouring record.
#pragma once

#include "p_db.h"

namespace lg_storage {

// Whether record number n of table (relation's records, in a file) is to
// be checked: a record of the file, of a base relation with a record
// separator.  Scratch, null and in-memory records are made whole.
inline bool record_checked(const Relation *relation, const Table *table, long n) {
    return n >= 0 && relation->recsep && !relation->view && !relation->transient && table && table->rel == relation &&
           relation->size > 0;
}

// Registers that record n of relation's table holds last where its
// separator belongs.  Always dbINVALID.
int report_broken_record(const Database *database, const Relation *relation, const Table *table, long n, char last);

}  // namespace lg_storage
