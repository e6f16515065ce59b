// The message of a record whose separator is missing.
#include "storage/record_check.h"

#include "p_host.h"

namespace lg_storage {

int report_broken_record(const Database *database, const Relation *relation, const Table *table, long n, char last) {
    elog_log(0, "record #%ld of table %s in database %s ends in byte 0x%02x, not its record separator 0x%02x: "
             "%s is damaged there\n",
             n, relation->name, database->name, static_cast<unsigned char>(last),
             static_cast<unsigned char>(relation->recsep), okstr(table->path));
    return dbINVALID;
}

}  // namespace lg_storage
