// Fixtures for the table-storage tests: a small schema of every field type
// written next to a database descriptor in a fresh directory, opened
// through dbopen, with direct access to the records behind the pointers
// and helpers for forked processes.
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
#include "storage/p_storage.h"
#include "temp_dir.h"

namespace storagetest {

// The schema "store":
//   site    sta String(6) "%-6s" null "-", time Time(17) "%17.5f";
//           record size 25
//   chan    sta, nsamp Integer(8), jdate YearDay(8), calib Real(16)
//           "%16.6f", label String(10) without format or null; size 53
//   ptrs    sta, ref Dbptr(32) without null, where Dbptr(32) null
//           "1 2 3 4"; size 73
//   pad     sta, nsamp; Transient; size 16
//   both    a transient view over site and chan
extern const char *const kSchema;

class StorageTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the schema file and the descriptor `name` (its whole text) in
    // dir and opens it with mode; fails the test when it does not open.
    Dbptr open(const std::string &mode, const std::string &descriptor = "store\n",
               const std::string &name = "db");
    Database *database(Dbptr db) const;
    Relation *relation(Dbptr db, const char *name) const;
    // The table's record as it stands, 0 before its first use.
    Table *table(Dbptr db, const char *name) const;
    // map_table of the named relation; its status in *status when given.
    Table *map(Dbptr db, const char *name, int createflag = 0, int *status = nullptr);
    // {database, relation id, dbALL, dbALL}
    Dbptr ptr(Dbptr db, const char *name) const;

    lgtest::TempDir dir;

  private:
    std::optional<lgtest::ScopedEnv> locks_, schema_dir_;
    std::vector<Dbptr> opened_;
};

// A site record: sta and time formatted as the schema does, 25 bytes.
std::string site_record(const char *sta, double time);

using lgtest::in_child;
using lgtest::start_child;
using lgtest::stderr_of;
using lgtest::wait_child;

// Sets a file's modification (and access) time to seconds before now.
void age_file(const std::string &path, long seconds);

}  // namespace storagetest
