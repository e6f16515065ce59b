// Helpers for the schema tests (see schema_fixture.h).
#include "schema_fixture.h"

#include <cstdlib>
#include <cstring>

namespace schematest {

SchemaPtr fresh_schema() {
    Schema *s = new_schema();
    s->name = strdup("test");
    s->path = strdup("test");
    return SchemaPtr(s);
}

std::string take_log() {
    char *text = elog_string(0);
    std::string s = text ? text : "";
    std::free(text);
    elog_clear_register(0);
    return s;
}

int compile_into(Schema *schema, const std::string &text, const std::string &file, const std::string &dbname) {
    elog_clear_register(0);
    std::string t = text, f = file, d = dbname;
    return compile_schema(schema, -1, t.data(), d.data(), f.data());
}

Compiled compile(const std::string &text, const std::string &file, const std::string &dbname) {
    lg_schema::compiler_forget_statement();
    Compiled c;
    c.schema = fresh_schema();
    c.status = compile_into(c.schema.get(), text, file, dbname);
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

std::vector<std::string> texts(Tbl *t) {
    std::vector<std::string> out;
    for (long i = 0; i < maxtbl(t); i++) {
        const char *s = static_cast<const char *>(gettbl(t, i));
        out.push_back(s ? s : "(null)");
    }
    return out;
}

ScopedEnv::ScopedEnv(const char *name, std::optional<std::string> value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

}  // namespace schematest
