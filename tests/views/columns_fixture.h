// Fixtures for the tests of dbread_columns: a schema of one field of each
// type a column reads, with the fields a join of arrivals, associations
// and origins shares, records written as the schema lays them out, and
// columns read into arrays of their own, compared with what dbgetv reads
// record by record.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lg/db.h"
#include "messages.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace columnstest {

// The schema "cols":
//   reading  sta String(6) "%-6s", n Integer(8) "%8ld", day YearDay(8),
//            value Real(10) "%10.3f" (null -999.000), amp Real(10)
//            "%10.3f" (null -1.000), time Time(17) "%17.5f"; size 65
//   memo     sta, note String(1100); size 1108
//   link     sta, ref Dbptr(32)
//   binary   sta, raw Bint(4)
//   pipes    sta, n, Separator ( "|" ";" )
//   arrival  sta, time, arid, amp; Primary (sta time), Alternate (arid)
//   assoc    arid, orid, sta; Primary (arid orid)
//   origin   orid, time, n; Primary (time), Alternate (orid)
// Texts null as "-", integers and year-days as -1, times as
// -9999999999.99900.
extern const char *const kSchema;
constexpr long kReadingSize = 65;

// A reading record from the texts of its fields, each placed as the
// schema's format places it (texts on the left, numbers on the right).
std::string reading_row(const std::string &sta, const std::string &n, const std::string &day,
                        const std::string &value, const std::string &amp, const std::string &time);
// The same from values.
std::string reading_row(const char *sta, long n, long day, double value, double amp, double time);

// One column read by dbread_columns, with arrays of its own (one value
// more than asked for, a mark that must stay untouched).
struct Column {
    std::string name;
    int kind = 0;
    long size = 0;
    std::vector<long> ints;
    std::vector<double> reals;
    std::vector<char> texts;
    std::vector<unsigned char> nulls;
    std::string text(long i) const { return std::string(&texts[static_cast<size_t>(i * size)]); }
    bool null(long i) const { return nulls[static_cast<size_t>(i)] != 0; }
};

// The C type dbread_columns reads field name of db into, from its type.
int kind_of(Dbptr db, const std::string &name);

// Reads the fields of records [first, first + count) of db; the status in
// *status, the columns (kinds and sizes from the fields' own unless given).
std::vector<Column> read_columns(Dbptr db, long first, long count, const std::vector<std::string> &names,
                                 int *status);

// That every value and null flag of names over [first, first + count) of
// db is what dbgetv reads from that record and what the field's text,
// blanks at both ends aside, against the null record's says.
void expect_like_dbgetv(Dbptr db, long first, long count, const std::vector<std::string> &names,
                        const std::string &what);

// Every name a view's fields are read by: each constituent's field as
// TABLE.FIELD, and the plain name of each.
std::vector<std::string> view_field_names(Dbptr view);
// A table's fields.
std::vector<std::string> table_field_names(Dbptr table);

long count_of(Dbptr db);

class ColumnsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the schema and a descriptor, and the table files given (table
    // name, text), then opens it read-only.
    Dbptr open(const std::vector<std::pair<std::string, std::string>> &tables = {});
    static Dbptr table(Dbptr db, const char *name) {
        return dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr);
    }
    std::string table_file(const std::string &table) const { return dir.file("db." + table); }

    lgtest::TempDir dir;

  private:
    std::optional<lgtest::ScopedEnv> locks_, schema_dir_, schema_default_, nothreads_;
    std::vector<Dbptr> opened_;
};

using lgtest::take_messages;

}  // namespace columnstest
