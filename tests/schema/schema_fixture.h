// Helpers for the schema tests: compiling a text into a fresh schema, the
// error register as text, scoped environment variables, and lookups of the
// records a compiled schema holds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "schema/p_schema.h"
#include "messages.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace schematest {

struct SchemaFree {
    void operator()(Schema *s) const { dbfree_schema(s); }
};
using SchemaPtr = std::unique_ptr<Schema, SchemaFree>;

// A new empty schema named "test".
SchemaPtr fresh_schema();

// The messages registered since the register was last cleared; clears it.
std::string take_log();

struct Compiled {
    SchemaPtr schema;
    int status = 0;
    std::string log;  // what the compilation registered
};

// Compiles text into a fresh schema, with the statement under way
// forgotten first so that messages do not depend on earlier tests.
Compiled compile(const std::string &text, const std::string &file = "t", const std::string &dbname = "db");
// Compiles text into schema; the register is cleared first.
int compile_into(Schema *schema, const std::string &text, const std::string &file = "t",
                 const std::string &dbname = "db");

Attribute *attribute(Schema *schema, const char *name);
Relation *relation(Schema *schema, const char *name);
Field *field(Relation *relation, long id);
using lgtest::ScopedEnv;
using lgtest::texts;

}  // namespace schematest
