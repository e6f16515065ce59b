// The bundle attributes a database's schema gains with its first grouping:
// a bundle names a range of records of a table or view, its type is the
// caller's number for the kind of bundle.
#include "views/p_views.h"

namespace {

const char declareBundle[] =
    "Attribute bundle Dbptr ( 32 ) Description ( \"database pointer to bundled/grouped data\" )  Format ( \"%ld "
    "%ld %ld %ld\" )  Detail { A bundle is a special database pointer which refers to either an entire table or "
    "view, or to a contiguous subset of some table or view.  In the former case, both the record number and the "
    "field number should be dbALL.  In the latter case, the record number and the field number specify a range "
    "of records in the table.   } ;Attribute bundletype Integer ( 20 ) Format (\"%20d\" )  Description ( \"type "
    "of bundle\" )  Detail {  The bundle type is an arbitrary integer which specifies the kind of the bundle.  } ;";

}  // namespace

extern "C" {

int dbadd_bundle(Dbptr db) {
    db.table = db.field = db.record = dbALL;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) == dbINVALID || !reach.database) return -1;
    if (getarr(reach.database->schema->attrs_root, "bundle")) return 0;
    std::string text = declareBundle;
    if (dbcompile(db, text.data()) < 0) {
        elog_log(0, "Failed to compile bundle/bundletype attributes");
        return -1;
    }
    return 0;
}

}  // extern "C"
