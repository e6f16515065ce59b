// dbaddchk: a record added only after it is checked against the relation's
// keys.  The check and the append are one step under the table's lock, and
// the check sees every record in the file, those other processes appended
// included, so two processes adding the same key at once add it once.
#include "keys/checked_insert.h"
#include "storage/p_storage.h"

extern "C" {

long dbaddchk(Dbptr db, char *record) {
    lg_keys::CheckedTable checked;
    if (!lg_keys::find_checked_table(db, checked)) return dbINVALID;
    lg_resolve::TableLock serial(checked.slot);
    if (!lg_keys::prepare_records(checked)) return dbINVALID;
    if (record) lg_keys::place_record(checked, record);

    // From the key check to the append, one lock: a record another process
    // adds meanwhile is either seen by the check or added after this one.
    lg_storage::TableFileLock locked(checked.database, checked.slot);
    if (!locked.take_making_file()) return dbINVALID;
    long count = 0;
    if (dbquery(checked.table, dbRECORD_COUNT, &count) < 0) return dbINVALID;
    if (count > 0) {
        for (int which = 0; which < 3; which++) {
            if (!lg_keys::key_checked(checked, which)) continue;
            const long found = lg_keys::check_key(checked, which);
            if (found != lg_keys::kNoMatch) return found;
        }
    }
    lg_keys::RestoredField id_text;
    if (lg_keys::complete_record(checked, id_text) != 0) return dbINVALID;
    const long added = lg_storage::add_record(checked.table, nullptr, locked);
    if (locked.release() != 0) return dbINVALID;
    return added;
}

}  // extern "C"
