// dbquery: the one entry for questions about a database, table, field or
// record.  Presets the answer, adjusts the pointer to the level the code
// asks about, resolves it and hands it to the family that answers the code.
#include "p_query.h"

namespace {

using lg_query::Query;

// Which members of the pointer a code ignores: a database question drops
// table, field and record; a table question field and record; a field
// question the record.
enum class Group { Database, Table, Field, Size };

struct Code {
    int code;
    Group group;
};

constexpr Code kCodes[] = {
    {dbNULL, Group::Field},
    {dbOTHER_KEY, Group::Table},
    {dbTABLE_CREATION, Group::Table},
    {dbRECORD_SEPARATOR, Group::Table},
    {dbFIELD_SEPARATOR, Group::Table},
    {dbDATABASE_FILES, Group::Database},
    {dbTABLE_IS_ADDABLE, Group::Table},
    {dbSCHEMA_LIST, Group::Database},
    {dbLOCKS, Group::Database},
    {dbIDSERVER, Group::Database},
    {dbLASTIDS, Group::Database},
    {dbDATABASE_IS_WRITEABLE, Group::Database},
    {dbSCHEMA_TABLES, Group::Database},
    {dbDATABASE_FILENAME, Group::Database},
    {dbTIMEDATE_NAME, Group::Database},
    {dbTABLE_IS_TRANSIENT, Group::Table},
    {dbFIELD_BASE_TABLE, Group::Field},
    {dbTABLE_IS_VIEW, Group::Table},
    {dbTABLE_IS_WRITEABLE, Group::Table},
    {dbSCHEMA_FIELDS, Group::Database},
    {dbLINK_FIELDS, Group::Database},
    {dbVIEW_TABLES, Group::Table},
    {dbFIELD_TABLES, Group::Field},
    {dbTABLE_FIELDS, Group::Table},
    {dbTABLE_ADDRESS, Group::Table},
    {dbFIELD_INDEX, Group::Field},
    {dbFIELD_FORMAT, Group::Field},
    {dbRECORD_SIZE, Group::Table},
    {dbVIEW_TABLE_COUNT, Group::Table},
    {dbFIELD_RANGE, Group::Field},
    {dbUNIQUE_ID_NAME, Group::Table},
    {dbFOREIGN_KEYS, Group::Table},
    {dbALTERNATE_KEY, Group::Table},
    {dbPRIMARY_KEY, Group::Table},
    {dbTABLE_DIRNAME, Group::Table},
    {dbDBPATH, Group::Database},
    {dbTABLE_FILENAME, Group::Table},
    {dbFIELD_TYPE, Group::Field},
    {dbFIELD_UNITS, Group::Field},
    {dbFORMAT, Group::Field},
    {dbTYPE, Group::Field},
    {dbFIELD_SIZE, Group::Field},
    {dbTABLE_SIZE, Group::Table},
    {dbSIZE, Group::Size},
    {dbTABLE_PRESENT, Group::Table},
    {dbFIELD_NAME, Group::Field},
    {dbTABLE_NAME, Group::Table},
    {dbDATABASE_NAME, Group::Database},
    {dbSCHEMA_NAME, Group::Database},
    {dbNAME, Group::Field},
    {dbFIELD_DETAIL, Group::Field},
    {dbTABLE_DETAIL, Group::Table},
    {dbDATABASE_DETAIL, Group::Database},
    {dbSCHEMA_DETAIL, Group::Database},
    {dbDETAIL, Group::Field},
    {dbFIELD_DESCRIPTION, Group::Field},
    {dbTABLE_DESCRIPTION, Group::Table},
    {dbDATABASE_DESCRIPTION, Group::Database},
    {dbSCHEMA_DESCRIPTION, Group::Database},
    {dbDESCRIPTION, Group::Field},
    {dbRECORD_COUNT, Group::Table},
    {dbFIELD_COUNT, Group::Table},
    {dbTABLE_COUNT, Group::Database},
    {dbCOUNT, Group::Field},
};

const Code *find_code(int code) {
    for (const Code &c : kCodes)
        if (c.code == code) return &c;
    return nullptr;
}

// Mostly the text answers, with a few list and number answers among
// them: these start as "**bad dbquery**", every other code as 0.
bool presets_text(int code) {
    return code == dbNULL || (code >= -367 && code <= -365) || (code >= -363 && code <= -360) || code == -357 ||
           code == -356 || code == -354 || code == -344 || code == -341 || code == -336 ||
           (code >= -331 && code <= -329) || code == -327 || code == -326 || (code >= -320 && code <= -306);
}

char bad_query_text[] = "**bad dbquery**";

}  // namespace

extern "C" {

int dbquery(Dbptr db, int code, void *value) {
    // Counts and sizes are also the result, so callers often want no
    // answer written: a null value gets a place of its own to land in.
    union {
        long number;
        void *pointer;
    } discarded;
    if (!value) value = &discarded;
    if (presets_text(code)) *static_cast<char **>(value) = bad_query_text;
    else *static_cast<long *>(value) = 0;

    if (code == dbSCHEMA_DEFAULT) return lg_query::answer_text(value, Default_schema);
    if (code == dbDATABASE_COUNT) return lg_query::answer_long(value, database_count());

    const Code *known = find_code(code);
    if (!known) {
        // The pointer constants are known names but ask nothing.
        if (code == dbSCRATCH || code == dbALL) elog_log(0, "dbquery doesn't support code %d\n", code);
        else elog_log(0, "dbquery doesn't recognize code %d\n", code);
        return dbINVALID;
    }

    switch (known->group) {
        case Group::Database:
            db.table = db.field = db.record = dbALL;
            break;
        case Group::Table:
            db.field = db.record = dbALL;
            break;
        case Group::Field:
            db.record = dbALL;
            break;
        case Group::Size:
            if (db.record != dbALL && db.record != dbSCRATCH && db.record != dbNULL) db.record = 0;
            break;
    }

    Query reach;
    reach.db = db;
    if (lg_resolve::resolve(db, reach) == dbINVALID) return dbINVALID;

    switch (known->group) {
        case Group::Database:
            return lg_query::answer_database_query(code, reach, value);
        case Group::Table:
            return lg_query::answer_table_query(code, reach, value);
        case Group::Field:
        case Group::Size:
            return lg_query::answer_field_query(code, reach, value);
    }
    return dbINVALID;
}

}  // extern "C"
