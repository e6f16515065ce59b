// The scratch record of a table: a blank record (not a null one) in which
// callers assemble a new record; the slots of a view point at the scratch
// records of its constituents.
#include <cstdlib>
#include <cstring>

#include "p_host.h"
#include "p_resolve.h"
#include "storage/p_storage.h"

extern "C" {

void new_scratch(Dbptr db, Table *table) {
    if (!table || !table->rel) return;
    Relation *relation = table->rel;
    const long size = relation->size > 0 ? relation->size : 0;
    auto *record = static_cast<char *>(lg_malloc(static_cast<size_t>(size) + 1, "table->scratch"));
    std::memset(record, ' ', static_cast<size_t>(size));
    record[size] = '\0';
    if (size > 0) record[size - 1] = '\n';

    for (long i = 0; i < maxtbl(relation->fields_tbl); i++) {
        auto *field = static_cast<Field *>(gettbl(relation->fields_tbl, i));
        if (!field || !field->tableref || field->relid != relation->id) continue;
        Relation *constituent = field->ref.rel;
        if (!constituent || constituent == relation) continue;
        if (field->disp < 0 || field->disp + static_cast<long>(sizeof(Dbptr)) > size)
            elog_die(0, "*stack*Unexpected failure: %s in file %s, line %d\n",
                     "view reference lies outside its record", __FILE__, __LINE__);
        Dbptr p{db.database, constituent->id, dbALL, dbSCRATCH};
        std::memcpy(record + field->disp, &p, sizeof p);
    }
    std::free(table->scratch);
    lg_resolve::store_release(table->scratch, record);
}

}  // extern "C"
