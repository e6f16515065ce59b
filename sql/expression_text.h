// Constants and comparisons written in the library's expression language
// from SQL values, so that no value can change the expression it is put
// in: numbers printed exactly (%.17g, a real always with a point or an
// exponent so that it stays a real), texts quoted (the language has no
// escapes: a text holding both quotes is joined from pieces with "."),
// and no text with control characters, which no field holds.
#pragma once

#include <string>

#include "sql_operand.h"

namespace lg_sql {

// "" for a value that has no exact form (not finite).
std::string real_text(double v);
std::string integer_text(long long v);
// false for a text with a control character.
bool text_constant(const std::string &s, std::string *out);

// "FIELD OP CONSTANT" for an SQL comparison (SQLITE_INDEX_CONSTRAINT_EQ,
// GT, LE, LT, GE) of a column with an operand, or "" when the operand has
// no form as a value of the column.
std::string comparison_text(const Column &column, int op, const Operand &value);

}  // namespace lg_sql
