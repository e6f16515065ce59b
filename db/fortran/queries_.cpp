// The Fortran entries for names and questions: lookup, dbquery with its
// answer converted by the class of the code, and dbtables.
#include <algorithm>
#include <iterator>

#include "p_fortran.h"

using lg_fortran::CText;
using lg_fortran::dbptr_of;
using lg_fortran::narrow;

namespace {

// The class decides how the untyped result variable is written: as a blank-padded CHARACTER, a
// 32-bit integer, or a list pointer.
enum class AnswerClass { text, number, list, none };

// A code belongs in one table only, and in the right one: a number's code listed under kListCodes
// would have a whole pointer written over a 32-bit INTEGER.
constexpr int kTextCodes[] = {-354, -344, -341, -336, -331, -330, -329, -327, -326, -320, -319,
                              -318, -317, -315, -314, -313, -312, -310, -309, -308, -307};
constexpr int kNumberCodes[] = {-353, -352, -345, -343, -342, -328, -324, -323, -321, -305, -304, -303, -302};
constexpr int kListCodes[] = {-351, -350, -349, -348, -347, -334, -333, -332};

// N is deduced from the array, so a table can grow without a count to keep in step.
template <size_t N>
bool among(const int (&codes)[N], int code) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

AnswerClass answer_class(int code) {
    // For example, -352 is not among the text codes but is found among the number codes; -306 is
    // in no table and ends as none.
    if (among(kTextCodes, code)) return AnswerClass::text;
    if (among(kNumberCodes, code)) return AnswerClass::number;
    if (among(kListCodes, code)) return AnswerClass::list;
    return AnswerClass::none;
}

}  // namespace

extern "C" {

// The result is 0 even when the lookup fails, so the caller has to examine the members stored in
// fdbr. A blank name reaches dblookup as an empty text, not as null.
int dblookup_(int *fdbr, int *fdb, char *database, char *table, char *field, char *record, size_t database_len,
              size_t table_len, size_t field_len, size_t record_len) {
    CText cdatabase(database, database_len), ctable(table, table_len), cfield(field, field_len),
        crecord(record, record_len);
    const Dbptr db = dblookup(dbptr_of(fdb), cdatabase.get(), ctable.get(), cfield.get(), crecord.get());
    _db2fdb(db, fdbr);
    return 0;
}

int dbquery_(int *fdb, int *code, void *result, size_t result_len) {
    const Dbptr db = dbptr_of(fdb);
    Dbvalue answer;
    switch (answer_class(*code)) {
    case AnswerClass::text: {
        // Starting from null means that a query which sets nothing leaves the caller's variable
        // blank.
        answer.t = nullptr;
        const int status = dbquery(db, *code, &answer.t);
        lg_fortran::put_text(static_cast<char *>(result), result_len, answer.t);
        return status;
    }
    case AnswerClass::number: {
        answer.i = 0;
        const int status = dbquery(db, *code, &answer.i);
        const int narrowed = narrow(answer.i, "dbquery answer");
        *static_cast<int *>(result) = narrowed;
        // An answer too large for 32 bits turns the status into dbINVALID, while a genuine
        // dbINVALID answer keeps the status of dbquery.
        return narrowed == dbINVALID && answer.i != dbINVALID ? dbINVALID : status;
    }
    // The variable receives the pointer itself, so it must be as wide as one: eight bytes on a
    // 64-bit platform, where a default INTEGER has four.
    case AnswerClass::list: {
        answer.tbl = nullptr;
        const int status = dbquery(db, *code, &answer.tbl);
        *static_cast<Tbl **>(result) = answer.tbl;
        return status;
    }
    case AnswerClass::none:
        break;
    }
    // The variable's type and size are unknown here, so nothing is
    // written to it; the answer goes to a variable of the library's own.
    elog_complain(0, "Unknown code %d to dbquery from fortran i/f -- string results will be wrong\n", *code);
    // The query is still made, but its status is dropped and the entry returns -1 whatever the
    // outcome.
    dbquery(db, *code, &answer);
    return -1;
}

int dbtables_(Tbl **result, int *fdb, char *field, size_t field_len) {
    CText name(field, field_len);
    *result = dbtables(dbptr_of(fdb), name.get());
    // A null list counts as 0 tables, so 0 can mean either no list or an empty one; the variable
    // holding the list must be as wide as a pointer.
    return narrow(*result ? (*result)->count : 0, "table count");
}

}  // extern "C"
