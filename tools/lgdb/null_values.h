// Null values as lgdb prints them: never as the number a field stores for
// "no value" (-999.00 read into a spreadsheet is a magnitude), but as a
// text of the output's own, unless the stored values are asked for; and
// which values count as null: a field holding its null, or a value
// computed from one.
#pragma once

#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

// --null TEXT and --stored-nulls of a command line.
struct NullOutput {
    bool stored = false;         // print what the field stores
    const char *text = nullptr;  // --null TEXT; nullptr: the format's own ("-", empty, json's null)
};
// Reads --null and --stored-nulls of args (both in its command's table):
// kOk, or the status of the usage error printed when both are given.
int read_null_output(const Args &args, NullOutput *out);

// The fields whose nulls make an expression's value null: every field it
// reads (a plain field itself), except the fields inside an aggregate
// (they are read on other records), and none at all when the expression
// mentions NULL, which means it deals with nulls itself
// ("ml != NULL ? ml : mb" is taken as it comes).
class NullFields {
  public:
    NullFields() = default;
    // The fields tree reads, looked up in table db; a name the table has
    // no field for is left out (reading it fails on its own).
    static NullFields of_expression(Dbptr db, const Expression *tree);
    // Whether any of the fields holds its null value on record.
    bool any_null(Dbptr record) const;
    bool empty() const { return fields_.empty(); }

  private:
    std::vector<Dbptr> fields_;
};

}  // namespace lgdb
