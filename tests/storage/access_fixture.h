// Fixtures for the tests of reading, writing and adding records: a schema
// with a load-date stamp, every text type, a pointer field, a transient
// table and a view, written next to a descriptor in a fresh directory and
// opened through dbopen; record texts built the way the schema formats
// them; forked children and captured standard error.
#pragma once

#include "child_process.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "messages.h"
#include "p_db.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace accesstest {

// The schema "access" (Timedate lddate):
//   reading  sta String(6) "%-6s", name String(15) "%-15s", count
//            Integer(8) "%8ld", day YearDay(8) "%8ld", value Real(8)
//            "%8.3f", time Time(17) "%17.5f", lddate Time(17) "%17.5f";
//            record size 86
//   plain    sta, value (no load-date); size 16
//   link     sta, ref Dbptr(32) without null; size 40
//   memo     sta, value, lddate; Transient; size 34
//   notes    sta, wide String(1100) "%-1100s"; size 1108
//   binary   sta, raw Bint(4); size 12
//   pipes    sta, value, Separator ( "|" ";" ); size 16
//   both     a view over reading and plain
// Every attribute with a null but ref and raw: "-" for texts, -1 for
// integers, -999.000 for value, -9999999999.99900 for times.
extern const char *const kSchema;

constexpr long kReadingSize = 86;

// One reading record as the schema lays it out.
std::string reading_record(const char *sta, const char *name, long count, long day, double value, double time,
                           double lddate);
// A plain record: sta and value.
std::string plain_record(const char *sta, double value);

class AccessTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the schema and the descriptor `name` naming it (with the
    // locking mode, when given) and opens it with mode; fails the test
    // when it does not open.
    Dbptr open(const std::string &mode, const std::string &name = "db",
               std::optional<std::string> dblocks = std::nullopt);
    // {database, the table's id, dbALL, dbALL}
    Dbptr table(Dbptr db, const char *name) const;
    // Record n of table name.
    Dbptr record(Dbptr db, const char *name, long n) const { return with_record(table(db, name), n); }
    static Dbptr with_record(Dbptr db, long n) {
        db.record = n;
        return db;
    }
    Table *table_record(Dbptr db, const char *name) const;
    // The path of table name's file in database "db".
    std::string table_file(const char *name, const std::string &database = "db") const {
        return dir.file(database + "." + name);
    }

    lgtest::TempDir dir;

  private:
    std::optional<lgtest::ScopedEnv> locks_, schema_default_;
    std::vector<Dbptr> opened_;
};

using lgtest::in_child;
using lgtest::start_child;
using lgtest::stderr_of;
using lgtest::wait_child;
// A line as elog_complain writes it to standard error.
std::string complaint(const std::string &message);

}  // namespace accesstest
