// Fixtures for the core tests: a database put together by hand (two base
// tables and a view over both, with records in a mapped file and in memory)
// so that resolution and release can be tested without the schema compiler
// or table files, plus helpers for the error register and the environment.
#pragma once

#include <optional>
#include <string>

#include "p_db.h"
#include "messages.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace lgtest {


// A registered database "handmade" in dir:
//   table 0 "site"  (sta String 6 "%-6s", time Time 17 "%17.5f"), record
//                   size 25, three records in the mapped file dir/handmade.site
//                   (sta AAK, BBB, CCC; times 100, 200, 300)
//   table 1 "chan"  (chan String 8), record size 9, transient, two records
//                   in memory ("BHZ", "BHN")
//   table 2 "both"  a view over site and chan (size 64, hint 10), rows
//                   {site 0, chan 1} and {site 2, chan 0}
// The null record of site and the null row of the view are made; site has
// a scratch record.  Call close() (or let the destructor) release it all.
class HandmadeDatabase {
  public:
    explicit HandmadeDatabase(const TempDir &dir);
    ~HandmadeDatabase();
    HandmadeDatabase(const HandmadeDatabase &) = delete;
    HandmadeDatabase &operator=(const HandmadeDatabase &) = delete;

    long id() const { return id_; }
    Dbptr ptr(long table, long field, long record) const { return Dbptr{id_, table, field, record}; }
    Database *database() const { return database_; }
    Schema *schema() const { return database_->schema; }
    Relation *relation(long id) const;
    Table *table(long id) const;
    // Closes with dbclose; returns its status.
    int close();

    static constexpr long kSite = 0, kChan = 1, kBoth = 2;

  private:
    Database *database_ = nullptr;
    long id_ = -1;
    bool closed_ = false;
};

}  // namespace lgtest
