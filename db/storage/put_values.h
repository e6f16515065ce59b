// What dbputv and dbaddv share: writing a list of named, typed values into
// one record (a table's record, or the scratch record of a record to be
// added), with the load-date stamp and the overflow reports.
#pragma once

#include <cstdarg>

#include "p_resolve.h"

namespace lg_storage {

// Whose record the values go to; it decides the wording of the reports and
// whether the table file's times are touched.
enum class PutTarget {
    existing_record,  // dbputv: a record of the table (or its scratch record)
    new_record,       // dbaddv: the scratch record of a record to be added
};

// Writes the (field name, value) pairs of *ap, ended by a null name, into
// record db (field dbALL), resolved as record.  The first time a base
// table is met its load-date field, when the schema names one, is stamped
// with the time of this call and (for a record of the file, not a scratch
// record) the file's times are set to now.  Overflows are reported at once
// and do not fail the call.  0, or dbINVALID after registering why; fields
// written before a failure stay written.
int put_values(Dbptr db, const lg_resolve::Resolved &record, PutTarget target, va_list *ap);

// The record dbputv and dbaddv write to: db resolved into *record; whether
// that reached a record or a field (the caller says what went wrong).
inline bool resolve_record(Dbptr db, lg_resolve::Resolved *record) {
    const int level = lg_resolve::resolve(db, *record);
    return level == dbRECORD_LEVEL || level == dbFIELD_LEVEL;
}

// The read-only refusal shared by the writers: a table whose file is open
// but not writeable, unless the record written is its scratch record.
bool refuses_update(const Table *table, bool scratch);

}  // namespace lg_storage
