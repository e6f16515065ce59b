// Printers of records: one record's non-null fields, the null record of a
// table, and the rows of a view as their constituent pointers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "p_db.h"
#include "p_resolve.h"

namespace {

// The text of field f of the record at record, as stored.
std::string field_text(const char *record, const Field *field) {
    // Stored fields have a fixed width and no terminating zero, so the length must come from the
    // attribute. Padding is kept, which lets dbshow_record compare the text with the null record
    // byte for byte.
    return std::string(record + field->disp, static_cast<size_t>(field->ref.attr->size));
}

// Reads the stored text as a time and formats it again. The C string is copied before it is freed,
// and a null one becomes empty text.
std::string as_time(const std::string &text) {
    char *s = strydtime(str2epoch(text.c_str()));
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

const char *table_name_of(Dbptr p) {
    Relation *rel = lg_resolve::relation_at(lg_resolve::database_at(p.database), p.table);
    return rel ? rel->name : "";
}

void show_constituent(Dbptr p) {
    std::printf("\t(%2ld, %2ld, %2ld, %2ld) = %s\n", static_cast<long>(p.database), static_cast<long>(p.table),
                static_cast<long>(p.field), static_cast<long>(p.record), table_name_of(p));
}

// The constituent lines of view row db, each pointer read by dbgetv.  A
// pointer that can't be read is registered and its line left out: a dump
// shows what it can, and has no result to fail with.
void show_view_row(Dbptr db) {
    Tbl *tables = nullptr;
    dbquery(db, dbVIEW_TABLES, &tables);
    for (long i = 0; tables && i < tables->count; i++) {
        char *table = static_cast<char *>(gettbl(tables, i));
        Dbptr p;
        if (dbgetv(db, nullptr, table, &p, nullptr) != 0) {
            elog_log(0, "failed reading dbptr for table %s from db=(%ld,%ld,%ld,%ld)\n", table,
                     static_cast<long>(db.database), static_cast<long>(db.table), static_cast<long>(db.field),
                     static_cast<long>(db.record));
            continue;
        }
        show_constituent(p);
    }
}

// The record db of a base table in place, with its database and relation.
char *record_bytes(Dbptr db, lg_resolve::Resolved &r) {
    // With the field cleared, a pointer to one field of a record resolves to the whole record. Any
    // level other than a record gives null, and the callers then print no fields.
    db.field = dbALL;
    if (lg_resolve::resolve(db, r) != dbRECORD_LEVEL) return nullptr;
    return r.location;
}

Dbptr dbptr_field(Dbptr db, const char *name) {
    // Starting from the invalid pointer means that a failed dbgetv shows up as that value and not
    // as random memory.
    Dbptr p = dbinvalid();
    dbgetv(db, nullptr, const_cast<char *>(name), &p, nullptr);
    return p;
}

// The form must take one string followed by four longs, in the order database, table, field,
// record.
void print_dbptr(const char *form, const char *name, Dbptr p) {
    std::printf(form, name, static_cast<long>(p.database), static_cast<long>(p.table), static_cast<long>(p.field),
                static_cast<long>(p.record));
}

}  // namespace

extern "C" {

void dbshow_record(Dbptr db) {
    lg_resolve::Resolved r;
    char *record = record_bytes(db, r);
    if (!record) return;
    // A view row consists of pointers to rows of its tables, not of attribute text, so it takes a
    // path of its own.
    if (r.relation->view) {
        show_view_row(db);
        return;
    }
    std::printf("%-10s #%ld\n", r.relation->name, static_cast<long>(db.record));
    // Fields are left out when they equal this record. If there is none, every attribute field is
    // printed.
    const char *null = lg_resolve::null_record(r.database, r.relation);
    for (long f = 0; f < r.relation->fields_count; f++) {
        const Field *field = lg_resolve::field_at(r.relation, f);
        // A field that refers to a table has no attribute, so ref.attr must not be read for it.
        if (!field || field->tableref) continue;
        const Attribute *attr = field->ref.attr;
        std::string text = field_text(record, field);
        // The comparison is of bytes, not values: in a field five wide, " -1.0" and "-1.0 "
        // differ, so one is printed even when the other is the null text.
        if (null && text == field_text(null, field)) continue;
        if (attr->type == dbTIME)
            std::printf("   %-15s : %s\n", attr->name, as_time(text).c_str());
        else if (attr->type == dbDBPTR)
            print_dbptr("   %-15s : (%ld, %ld, %ld, %ld)\n", attr->name, dbptr_field(db, attr->name));
        else
            std::printf("   %-15s : %s\n", attr->name, text.c_str());
    }
}

// The caller chooses the record: show_relation sets it to dbNULL first, and nothing here enforces
// that. The heading appears even when the pointer does not resolve to a record.
void dbshow_null(Dbptr db) {
    std::printf("\tNull Record:\n");
    lg_resolve::Resolved r;
    char *record = record_bytes(db, r);
    if (!record) return;
    if (r.relation->view) {
        // The null row is read in place: its pointers name no records, so
        // dbgetv would refuse them.
        for (long i = 0; i < r.relation->rels_count; i++) {
            Dbptr p;
            // Pointers lie back to back, so the third starts at 2 * DB_DBPTR_SIZE. They are copied
            // out because record bytes need not be aligned for a Dbptr.
            std::memcpy(&p, record + i * DB_DBPTR_SIZE, sizeof p);
            show_constituent(p);
        }
        return;
    }
    for (long f = 0; f < r.relation->fields_count; f++) {
        const Field *field = lg_resolve::field_at(r.relation, f);
        if (!field || field->tableref) continue;
        const Attribute *attr = field->ref.attr;
        std::string text = field_text(record, field);
        if (attr->type == dbTIME) {
            std::printf("\t    %-15s : '%s' => %s\n", attr->name, text.c_str(), as_time(text).c_str());
        } else if (attr->type == dbDBPTR) {
            Dbptr p;
            // Read straight from the bytes, as for a view, where dbshow_record goes through
            // dbgetv.
            std::memcpy(&p, record + field->disp, sizeof p);
            print_dbptr("\t    %-15s : (%ld, %ld, %ld, %ld)\n", attr->name, p);
        } else {
            std::printf("\t    %-15s : %s\n", attr->name, text.c_str());
        }
    }
}

int show_view(Dbptr db, FILE *file) {
    // Clearing field and record lets a pointer to any row or field of the view stand for the whole
    // view.
    db.field = db.record = dbALL;
    lg_resolve::Resolved r;
    if (lg_resolve::resolve(db, r) != dbTABLE_LEVEL) {
        elog_complain(0, "show_view: db pointer is not to a table.");
        return dbINVALID;
    }
    // A base table is turned down without a message, while a pointer that is not to a table is
    // reported above.
    if (!r.relation->view) return dbINVALID;
    // If the query leaves count unset it stays 0, and the loop writes no rows.
    long count = 0;
    dbquery(db, dbRECORD_COUNT, &count);
    for (db.record = 0; db.record < count; db.record++) {
        // dbref gets a copy, so whatever it does to its argument cannot disturb the loop's record
        // counter. The result is read as an array with one pointer per table of the view, written
        // on one line.
        Dbptr row = db;
        Dbptr *p = dbref(&row);
        for (long i = 0; i < r.relation->rels_count; i++) show_db(p[i], file);
        std::fprintf(file, "\n");
    }
    return 0;
}

}  // extern "C"
