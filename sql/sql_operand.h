// A value of an SQL constraint or write, as a field of a column's type takes
// it: SQLite's affinity rules applied (a text that reads wholly as a number
// is that number for a numeric column; a number is its text for a text
// column), or none when the value can't stand for any field value.
#pragma once

#include <string>

#include "sqlite_api.h"
#include "table_shape.h"

namespace lg_sql {

struct Operand {
    enum Kind { none, integer, real, text } kind = none;
    long long i = 0;
    double d = 0;
    std::string s;
    double number() const { return kind == integer ? static_cast<double>(i) : d; }
};

Operand operand_for(const Column &column, sqlite3_value *value);

// The whole text read as an integer or a real, as SQLite would.
bool read_number(const char *text, Operand *out);

}  // namespace lg_sql
