// What the module knows of one table from the schema: its columns (name,
// field type, width, place in the record, null text, format), the keys the
// library can search, and the table declaration handed to SQLite.
#pragma once

#include <string>
#include <vector>

#include "lg/db.h"

namespace lg_sql {

// How a field is shown to SQL.
enum class SqlType { integer, real, text, blob };

struct Column {
    std::string name;
    int type = 0;  // the field type (dbINTEGER, ...)
    SqlType sql = SqlType::blob;
    long size = 0;          // field width in bytes
    long offset = 0;        // where it starts in the record
    bool has_null = false;  // the relation has a null record
    std::string null_text;  // the null record's bytes of this field, exactly
    Dbptr field{};          // {database, table, field, dbALL}
};

// One element of a key pattern: a field, or a range "start::end" of two.
struct KeyPart {
    std::string text;     // the pattern text, as the schema gives it
    int column = -1;      // the field, or the start of a range
    int end_column = -1;  // the end of a range, else -1
    bool range() const { return end_column >= 0; }
};

struct Key {
    std::vector<KeyPart> parts;
    bool unique = false;  // the primary or alternate key
    std::vector<std::string> pattern() const;
};

struct TableShape {
    Dbptr table{};     // {database, table, dbALL, dbALL}
    std::string name;  // the relation's name
    long record_size = 0;
    std::vector<Column> columns;
    std::vector<Key> keys;                        // primary, alternate, then each foreign key field
    std::vector<std::string> primary, alternate;  // pattern texts, for the checks of writes
    std::string timedate;                         // the load-date field, or ""
    std::string null_record;                      // the whole null record, when there is one

    int column_of(const std::string &field) const;
    // CREATE TABLE x(...) with the schema's names and the SQL types.
    std::string declaration() const;
};

// The shape of table `table` ({database, table, dbALL, dbALL}): false, with
// *error set, when the schema gives no fields for it.
bool read_shape(Dbptr table, TableShape *shape, std::string *error);

// A name as an SQL identifier in double quotes, and a text as an SQL string
// literal in single quotes, each quote inside doubled.
std::string quoted_identifier(const std::string &name);
std::string quoted_literal(const std::string &text);

}  // namespace lg_sql
