// The insertion dbaddv ends in.  Until key-checked insertion is part of the
// library the record is appended as it stands, with no key comparison and
// no id assignment; that subsystem replaces this body with its check.
#include "dbaddv_insert.h"

namespace lg_storage {

long dbaddv_insert(Dbptr db) {
    db.field = dbALL;
    db.record = dbALL;
    return dbadd(db, nullptr);
}

}  // namespace lg_storage
