// A database on a small compiled schema for the tests of name lookup and of
// base records: two base tables in files, views over one and over both with
// rows, a table with a field too wide to search, and a grouped view.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "p_db.h"
#include "messages.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace lgtest {

bool same(Dbptr x, Dbptr y);
std::string show(Dbptr p);

// Database "lk": a (sta, time) holds AAK/100, BBB/200, CCC/300; b (chan,
// time, arid) holds BHZ/150/1, BHN/250/2; the view ab over a and b has the
// rows {a 0, b 1} and {a 2, b 0}; the view ao over a alone the rows {a 1}
// and {a 0}; w has one field 1024 wide; g (sta, bundle) stands for a
// grouped view.  Opened read-only; the register is empty after SetUp.
class ViewsDatabase : public ::testing::Test {
  protected:
    static constexpr long kA = 0, kB = 1, kAb = 2, kAo = 3, kW = 4, kG = 5;
    static const char *const kSchema;

    void SetUp() override;
    void TearDown() override;

    void add_row(long view, std::initializer_list<Dbptr> row);
    Dbptr lookup(Dbptr from, const char *database, const char *table, const char *field, const char *record);

    ScopedEnv schema_default{"SCHEMA_DEFAULT", std::nullopt};
    ScopedEnv locks{"DBLOCKS", std::nullopt};
    TempDir dir;
    std::string name;
    Dbptr db{};
    long d = -1;
};

}  // namespace lgtest
