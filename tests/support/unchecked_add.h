// Test support: a record added as dbaddv assembles it (the null record,
// then name-value pairs) but appended with dbadd, without the key checks,
// for fixtures that need records the checks refuse: repeated keys, null
// keys.
#pragma once

#include "lg/db.h"

namespace lgtest {

template <class... Pairs>
long add_unchecked(Dbptr db, const char *tablename, Pairs... pairs) {
    db.field = dbALL;
    if (tablename && *tablename) db = dblookup(db, nullptr, const_cast<char *>(tablename), nullptr, nullptr);
    Dbptr null = db;
    null.record = dbNULL;
    if (dbget(null, nullptr) != 0) return dbINVALID;
    Dbptr scratch = db;
    scratch.record = dbSCRATCH;
    if (dbputv(scratch, nullptr, pairs..., nullptr) != 0) return dbINVALID;
    db.record = dbALL;
    return dbadd(db, nullptr);
}

}  // namespace lgtest
