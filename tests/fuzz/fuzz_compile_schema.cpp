// Fuzz target for the schema compiler: any bytes, taken as a terminated
// text, compile into a fresh schema whose relations must then be laid out
// consistently; a failure must have registered why.  Includes can reach
// only regular files, never the schema directories of the machine.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "schema/p_schema.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void check_relation(Relation *r) {
    check(r->id >= 0 && r->name && *r->name);
    check(maxtbl(r->fields_tbl) == r->all_fields_count);
    check(r->all_fields_count == r->fields_count + r->rels_count);
    check(r->rels_count == maxtbl(r->relref_tbl));
    check(maxtbl(r->fieldnames_tbl) == r->fields_count);
    check(r->size >= 0);
    if (!r->direct) check(r->size == DB_DBPTR_SIZE * r->rels_count);
    for (long i = 0; i < r->all_fields_count; i++) {
        Field *f = static_cast<Field *>(gettbl(r->fields_tbl, i));
        check(f != nullptr && f->disp >= 0);
        if (f->tableref) {
            check(i >= r->fields_count && f->ref.rel != nullptr);
            if (f->ref.rel != r) check(f->disp + DB_DBPTR_SIZE <= r->size);
        } else if (f->relid == r->id) {
            check(i < r->fields_count);
            check(f->disp + f->ref.attr->size <= r->size);
        } else {
            check(f->disp + DB_DBPTR_SIZE <= r->size);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The last place an Include looks is the schema directories: point them
    // where nothing is, so that no device or shipped file is ever read.
    static const bool isolated = setenv("SCHEMA_DIR", "/nonexistent-fuzz-dir", 1) == 0;
    check(isolated);
    std::string text(reinterpret_cast<const char *>(data), size);
    Schema *schema = new_schema();
    char dbname[] = "/nonexistent-fuzz-dir/db";
    char file[] = "fuzz";
    int status = compile_schema(schema, -1, text.data(), dbname, file);
    check(status == 0 || elog_count() > 0);
    check(schema->alltables != nullptr);
    for (long i = 0; i < maxtbl(schema->rels_tbl); i++) {
        Relation *r = static_cast<Relation *>(gettbl(schema->rels_tbl, i));
        check(r != nullptr && r->id == i);
        check_relation(r);
    }
    dbfree_schema(schema);
    elog_clear_register(0);
    return 0;
}
