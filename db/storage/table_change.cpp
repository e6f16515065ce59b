// The lock and the check that every change of a table's records in place
// shares (deleting, marking, crunching, truncating): the table held against
// this process's threads and other processes, its mapping brought up to
// date, and read-only tables refused.
#include "p_host.h"
#include "storage/p_storage.h"

namespace lg_storage {

TableChange::TableChange(Database *database, Table *table) : lock_(table), file_lock_(database, table) {
    ok_ = file_lock_.take();
}

bool may_change(const char *who, Relation *relation, Table *table) {
    if (table->writeable || relation->transient) return true;
    elog_log(0, "%s: Table %s (%s) is opened read-only and can't be modified.\n", who, relation->name,
             okstr(table->path));
    return false;
}

}  // namespace lg_storage
