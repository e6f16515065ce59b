// The conversions every Fortran entry goes through: pointers of four
// 32-bit integers, results narrowed without wrapping, blank-padded texts.
#include <climits>
#include <cstdlib>

#include "p_fortran.h"

// Widening from int to long keeps the sign, so negative codes such as dbINVALID arrive with the
// same value.
void _fdb2db(const int *fdb, Dbptr *db) {
    db->database = fdb[0];
    db->table = fdb[1];
    db->field = fdb[2];
    db->record = fdb[3];
}

int _db2fdb(Dbptr db, int *fdb) {
    static const char *const members[4] = {"database", "table", "field", "record"};
    const long wide[4] = {db.database, db.table, db.field, db.record};
    int result = 0;
    for (int i = 0; i < 4; i++) {
        // The loop goes on after a member that does not fit, so the other three are still stored.
        fdb[i] = lg_fortran::narrow(wide[i], members[i]);
        if (fdb[i] == dbINVALID && wide[i] != dbINVALID) result = dbINVALID;
    }
    return result;
}

bool _ptr2zero(const void *v) {
    if (!v) return true;
    const unsigned char *bytes = static_cast<const unsigned char *>(v);
    // The loop must stop at the first non-zero byte, because a one-character text may have no four
    // bytes to read.
    for (int i = 0; i < 4; i++)
        if (bytes[i] != 0) return false;
    return true;
}

namespace lg_fortran {

int narrow(long v, const char *what) {
    // With a 64-bit long, 2147483647 passes and 2147483648 becomes dbINVALID.
    if (v >= INT_MIN && v <= INT_MAX) return static_cast<int>(v);
    elog_log(0, "%s %ld does not fit in a Fortran integer\n", what, v);
    return dbINVALID;
}

CText::CText(const char *src, size_t n, size_t most) : text_(newcs(src, static_cast<long>(n < most ? n : most))) {}

CText::~CText() { std::free(text_); }

void put_text(char *dst, size_t n, const char *src) { cs2fs(dst, src ? src : "", static_cast<long>(n)); }

int put_result_pointer(Dbptr db, int *fdbr) {
    const int narrowed = _db2fdb(db, fdbr);
    // A dbINVALID table member narrows without error, so _db2fdb alone would return 0 for a failed
    // operation.
    return db.table == dbINVALID ? dbINVALID : narrowed;
}

}  // namespace lg_fortran
