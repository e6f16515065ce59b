// Answers of dbquery about a field (from its attribute; a table field of a
// view is described by the stored-pointer attribute and its constituent),
// and of the codes that answer at several levels: names, descriptions,
// details, counts, types and sizes.
#include "p_query.h"

namespace lg_query {

namespace {

// A table field holds a stored Dbptr, so its type, size and format come from the shared p_dbptr
// attribute. Test tableref before touching ref: it decides whether ref.rel or ref.attr applies.
Attribute *attribute_of(const Field *field) { return field->tableref ? p_dbptr : field->ref.attr; }

// Unlike type and size, the name of a table field is that of the constituent table, not of the
// pointer attribute.
const char *field_name(const Field *field) {
    return field->tableref ? field->ref.rel->name : field->ref.attr->name;
}

const char *field_description(const Field *field) {
    return field->tableref ? field->ref.rel->desc : field->ref.attr->desc;
}

const char *field_detail(const Field *field) {
    return field->tableref ? field->ref.rel->detail : field->ref.attr->detail;
}

// The codes asked at more than one level.
int answer_any_level(int code, const Query &reach, void *value) {
    const int level = reach.level;
    Database *database = reach.database;
    switch (code) {
        case dbTYPE:
            // A table pointer has no type: it falls through to kRefused and the preset text stays.
            if (level == dbDATABASE_LEVEL) return answer_text(value, database->schema->name);
            break;
        case dbNAME:
            if (level == dbDATABASE_LEVEL) return answer_text(value, database->name);
            if (level == dbTABLE_LEVEL) return answer_text(value, reach.relation->name);
            break;
        case dbDETAIL:
            if (level == dbDATABASE_LEVEL) return answer_text(value, database->schema->detail);
            if (level == dbTABLE_LEVEL) return answer_text(value, reach.relation->detail);
            break;
        case dbDESCRIPTION:
            if (level == dbDATABASE_LEVEL) return answer_text(value, database->schema->desc);
            if (level == dbTABLE_LEVEL) return answer_text(value, reach.relation->desc);
            break;
        case dbCOUNT:
            // Counts the pointer's own kind: open databases here, tables of the schema at table
            // level, fields at field level. This one returns 0 on success, so the count is only in
            // value; the other two also return it.
            if (level == dbDATABASE_LEVEL) return answer_long(value, database_count());
            if (level == dbTABLE_LEVEL) return answer_returned(value, maxtbl(database->schema->rels_tbl));
            break;
        case dbSIZE:
            if (level == dbTABLE_LEVEL) {
                // The relation can be known while its table could not be opened.
                if (!reach.table) return kRefused;
                return answer_returned(value, static_cast<long>(reach.table->size));
            }
            // dbquery turns an ordinary record number into 0 first, so record 7 is measured as
            // record 0; records of a relation share one size. An empty table fails in resolve
            // before this.
            if (level == dbRECORD_LEVEL) return answer_returned(value, reach.relation->size);
            break;
    }
    return kRefused;
}

}  // namespace

int answer_field_query(int code, const Query &reach, void *value) {
    // Codes meant for fields alone, such as dbFIELD_TYPE, match no case there and are refused.
    if (reach.level != dbFIELD_LEVEL) return answer_any_level(code, reach, value);
    const Field *field = reach.field;
    const Attribute *attribute = attribute_of(field);
    switch (code) {
        case dbNULL:
            return answer_text(value, attribute->null);
        case dbFIELD_BASE_TABLE:
            // For a value field of a view, resolve has already moved on to the constituent, so
            // this names that table and not the view.
            return answer_text(value, reach.relation->name);
        case dbFIELD_TABLES:
            if (field->tableref) return kRefused;
            return answer_pointer(value, attribute->relations);
        case dbFIELD_INDEX:
            // The byte offset within the record, not the field's position in the list.
            return answer_long(value, field->disp);
        case dbFIELD_FORMAT:
        case dbFORMAT:
            return answer_text(value, attribute->fmt);
        case dbFIELD_RANGE:
            return answer_text(value, attribute->range);
        case dbFIELD_TYPE:
        case dbTYPE:
            return answer_returned(value, attribute->type);
        case dbFIELD_UNITS:
            return answer_text(value, attribute->units);
        case dbFIELD_SIZE:
        case dbSIZE:
            return answer_returned(value, attribute->size);
        case dbFIELD_NAME:
        case dbNAME:
            return answer_text(value, field_name(field));
        case dbFIELD_DETAIL:
        case dbDETAIL:
            return answer_text(value, field_detail(field));
        case dbFIELD_DESCRIPTION:
        case dbDESCRIPTION:
            return answer_text(value, field_description(field));
        case dbCOUNT:
            // For a view's value field this counts the constituent's fields.
            return answer_returned(value, reach.relation->fields_count);
    }
    return kRefused;
}

}  // namespace lg_query
