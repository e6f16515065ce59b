// Helpers for the schema tests (see schema_fixture.h).
#include "schema_fixture.h"

#include <cstdlib>
#include <cstring>

namespace schematest {

// Makes named empty schemas, compiles texts into them and looks up the resulting records for the
// tests. compile() forgets the statement under way, then has compile_into() clear the register and
// run the compiler, and last takes the log.
SchemaPtr fresh_schema() {
    Schema *s = new_schema();
    s->name = strdup("test");
    s->path = strdup("test");
    return SchemaPtr(s);
}

std::string take_log() { return lgtest::take_messages(); }

int compile_into(Schema *schema, const std::string &text, const std::string &file, const std::string &dbname) {
    elog_clear_register(0);
    // Copies, because compile_schema is given pointers to writable characters and the parameters
    // are const.
    std::string t = text, f = file, d = dbname;
    return compile_schema(schema, -1, t.data(), d.data(), f.data());
}

Compiled compile(const std::string &text, const std::string &file, const std::string &dbname) {
    lg_schema::compiler_forget_statement();
    Compiled c;
    c.schema = fresh_schema();
    c.status = compile_into(c.schema.get(), text, file, dbname);
    // Taking the log also clears it, so this must follow the compilation.
    c.log = take_log();
    return c;
}

Attribute *attribute(Schema *schema, const char *name) {
    return static_cast<Attribute *>(getarr(schema->attrs_root, name));
}

Relation *relation(Schema *schema, const char *name) {
    return static_cast<Relation *>(getarr(schema->rels_root, name));
}

Field *field(Relation *relation, long id) { return static_cast<Field *>(gettbl(relation->fields_tbl, id)); }

}  // namespace schematest
