// The plan of one column of dbread_columns: the field found as dbgetv
// finds it, checked against the C type the caller gives, and the way from
// a row of the relation read, through the pointers a view's rows store,
// to the record that holds the value; then the messages of a row that
// could not be read.
#include <cerrno>
#include <cstring>

#include "p_host.h"
#include "storage/field_read.h"
#include "storage/p_storage.h"
#include "storage/record_check.h"
#include "views/column_reads.h"

namespace lg_views {

namespace {

const char *type_name(int type) {
    switch (type) {
    case dbBOOLEAN: return "Boolean";
    case dbINTEGER: return "Integer";
    case dbREAL: return "Real";
    case dbTIME: return "Time";
    case dbYEARDAY: return "YearDay";
    case dbSTRING: return "String";
    case dbLINK: return "Link";
    case dbWAVEFORM: return "Waveform";
    case dbRESPONSE: return "Response";
    case dbBFLOAT: return "Bfloat";
    case dbBDOUBLE: return "Bdouble";
    case dbBSHORT: return "Bshort";
    case dbBINT: return "Bint";
    case dbDBPTR: return "Dbptr";
    default: return "unknown";
    }
}

// The C type a field of type is read into, or 0 for a type without a
// text value.
int kind_of(int type) {
    switch (type) {
    case dbINTEGER:
    case dbYEARDAY: return dbINTEGER;
    case dbREAL:
    case dbTIME: return dbREAL;
    case dbSTRING:
    case dbBOOLEAN:
    case dbLINK:
    case dbWAVEFORM:
    case dbRESPONSE: return dbSTRING;
    default: return 0;
    }
}

const char *kind_name(int kind) {
    switch (kind) {
    case dbINTEGER: return "dbINTEGER (long)";
    case dbREAL: return "dbREAL (double)";
    case dbSTRING: return "dbSTRING (text)";
    default: return "no C type";
    }
}

std::string trimmed(const char *text, long width) {
    long a = 0, b = width;
    while (a < b && text[a] == ' ') a++;
    while (b > a && text[b - 1] == ' ') b--;
    return std::string(text + a, static_cast<size_t>(b - a));
}

}  // namespace

bool plan_level(Database *database, const Relation *relation, ColumnLevel *level) {
    lg_resolve::Resolved table;
    if (lg_resolve::resolve(Dbptr{database->id, relation->id, dbALL, dbALL}, table) != dbTABLE_LEVEL) return false;
    level->relation = table.relation;
    level->table = table.table;
    level->records = table.location;
    level->size = table.relation->size;
    level->count = table.table && table.location ? lg_resolve::load_relaxed(table.table->count) : 0;
    // A relation whose null value has no form in a record has no null
    // record: its fields have no nulls to tell apart.
    level->null = lg_storage::null_form_missing(table.relation)
                      ? nullptr
                      : lg_resolve::null_record(database, table.relation);
    level->recsep = lg_storage::record_checked(table.relation, table.table, 0) ? table.relation->recsep : 0;
    return true;
}

bool plan_column(Dbptr db, const lg_resolve::Resolved &read, const char *field, int kind, long size,
                 void *values, unsigned char *nulls, ColumnPlan *plan) {
    Database *database = read.database;
    const Relation *relation = read.relation;
    plan->name = field;
    db.field = db.record = dbALL;
    const Dbptr at = dblookup(db, nullptr, nullptr, const_cast<char *>(field), nullptr);
    const Field *f = at.field >= 0 ? lg_resolve::field_at(relation, at.field) : nullptr;
    if (!f) {
        elog_log(0, "dbread_columns: no field %s in %s", field, relation->name);
        return false;
    }
    ColumnLevel level;
    if (!plan_level(database, relation, &level)) return false;
    plan->levels.assign(1, level);
    // A view's field lies in the record of the constituent its row points
    // to, which for a view of views is a view's row again.
    const Relation *holder = relation;
    while (f->relid != holder->id) {
        if (plan->levels.size() > static_cast<size_t>(maxtbl(database->schema->rels_tbl))) {
            elog_log(0, "dbread_columns: field %s of %s leads round in a circle", field, relation->name);
            return false;
        }
        plan->levels.back().slot = f->disp;
        const Relation *next = lg_resolve::relation_at(database, f->relid);
        const Field *inner = lg_resolve::field_at(next, f->id);
        if (!next || !inner || !plan_level(database, next, &level)) {
            elog_log(0, "dbread_columns: field %s of %s leads to no field of table id %ld", field, relation->name,
                     f->relid);
            return false;
        }
        plan->levels.push_back(level);
        holder = next;
        f = inner;
    }
    if (f->tableref) {
        elog_log(0, "dbread_columns: field %s of %s is the reference to a constituent, not a value", field,
                 relation->name);
        return false;
    }
    const Attribute *attribute = f->ref.attr;
    plan->type = static_cast<int>(attribute->type);
    plan->disp = f->disp;
    plan->width = attribute->size;
    plan->kind = kind;
    const int fits = kind_of(plan->type);
    if (!fits) {
        elog_log(0, "dbread_columns: field %s of %s is of type %s, which has no text value to read", field,
                 relation->name, type_name(plan->type));
        return false;
    }
    if (kind != fits) {
        elog_log(0, "dbread_columns: field %s of %s is of type %s, read as %s, not as %s (type %d)", field,
                 relation->name, type_name(plan->type), kind_name(fits), kind_name(kind), kind);
        return false;
    }
    plan->value_size = kind == dbINTEGER ? static_cast<long>(sizeof(long))
                                         : kind == dbREAL ? static_cast<long>(sizeof(double)) : size;
    if (kind == dbSTRING && size < plan->width + 1) {
        elog_log(0, "dbread_columns: field %s of %s needs %ld bytes for each value, not %ld", field, relation->name,
                 plan->width + 1, size);
        return false;
    }
    plan->values = static_cast<char *>(values);
    plan->nulls = nulls;
    const char *null = plan->levels.back().null;
    plan->null_text = null ? trimmed(null + plan->disp, plan->width) : std::string();
    return true;
}

int report_column_failure(const std::vector<ColumnPlan> &columns, const Database *database,
                          const ColumnFailure &failure) {
    const ColumnPlan &column = columns[failure.column];
    const ColumnLevel &read = column.levels.front();
    const ColumnLevel &level = column.levels[failure.level];
    // As the thread that met the failure had it: the messages show it.
    errno = failure.error;
    switch (failure.kind) {
    case ColumnFailure::unread:
        lg_storage::report_unread_field(column.name, failure.row, read.relation->name);
        break;
    case ColumnFailure::shrunk:
        lg_storage::report_shrunk_read(database, level.relation, failure.record);
        break;
    case ColumnFailure::broken:
        lg_storage::report_broken_record(database, level.relation, level.table, failure.record, failure.last);
        break;
    case ColumnFailure::missing:
        if (failure.record == dbNULL)
            elog_log(0, "dbread_columns: record #%ld of %s leads to the null record of %s, which has none",
                     failure.row, read.relation->name, level.relation->name);
        else
            elog_log(0, "dbread_columns: record #%ld of %s leads to record #%ld of %s, which holds %ld records",
                     failure.row, read.relation->name, failure.record, level.relation->name, level.count);
        break;
    case ColumnFailure::none:
        break;
    }
    // A view's row is named too, when the record that failed is another's.
    if (failure.level > 0 && failure.kind != ColumnFailure::unread && failure.kind != ColumnFailure::missing)
        elog_log(0, "dbread_columns: reading field %s of record #%ld of %s", column.name, failure.row,
                 read.relation->name);
    return dbINVALID;
}

}  // namespace lg_views
