// dbadd2creation: a result's creation history, its first operand's history
// followed by one line for the step that made it.
#include "p_host.h"
#include "p_resolve.h"

extern "C" {

int dbadd2creation(Dbptr parent, Dbptr db, char *astep) {
    parent.field = parent.record = dbALL;
    db.field = db.record = dbALL;
    lg_resolve::Resolved from, to;
    if (lg_resolve::resolve(parent, from) == dbINVALID || lg_resolve::resolve(db, to) == dbINVALID) return -1;
    if (!from.table || !to.table) return -1;
    // Built before the old text goes: parent and target may be one table.
    char *history = strconcat(from.table->creation ? from.table->creation : "", "\n", astep ? astep : "", nullptr);
    db_free_text(to.table->creation);
    to.table->creation = history;
    return 0;
}

}  // extern "C"
