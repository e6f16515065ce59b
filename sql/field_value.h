// An SQL value to be written into a field: converted to the field's type
// (a whole number for Integer and YearDay, a number or a time text for
// Time, a number for Real, a text for String) and checked to fit the
// field's width as its format writes it, since the library would store a
// value cut and only warn.  NULL is the field's null value.
#pragma once

#include <string>

#include "sqlite_api.h"
#include "table_shape.h"

namespace lg_sql {

struct FieldValue {
    bool null = false;
    long i = 0;
    double d = 0;
    std::string s;
};

// false with *error saying why the value can't be written.
bool field_value(const Column &column, sqlite3_value *value, FieldValue *out, std::string *error);

// The value the field holds in record bytes `row` (NULL for the null text).
FieldValue stored_value(const Column &column, const char *row);

bool same_value(const Column &column, const FieldValue &a, const FieldValue &b);

// Writes the value into field `column` of record: dbputv of the typed
// value, or the null text through dbput.  0, or dbINVALID as they give.
int write_field(Dbptr record, const Column &column, const FieldValue &value);

}  // namespace lg_sql
