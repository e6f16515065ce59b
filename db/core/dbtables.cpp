// The tables that use an attribute, by the attribute's name.
#include "p_resolve.h"

namespace {

// Answered for an unknown database or attribute; shared, never filled.
Tbl no_tables = {0, 0, static_cast<long>(sizeof(void *)), 0, nullptr};

}  // namespace

extern "C" {

Tbl *dbtables(Dbptr db, char *fieldname) {
    db.table = db.field = db.record = dbALL;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) == dbINVALID || !fieldname) return &no_tables;
    auto *attribute = static_cast<Attribute *>(getarr(reach.database->schema->attrs_root, fieldname));
    return attribute ? attribute->relations : &no_tables;
}

}  // extern "C"
