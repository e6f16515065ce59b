// A database on the shipped css3.0 schema in a temporary directory, with a
// site table file of the first three records of the fixture station table,
// for tests of queries and of opening by "database.table" names.
#pragma once

#include <string>

#include "p_db.h"
#include "messages.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace lgtest {

// The first `records` records (156 bytes each) of tests/data/css/default.site.
std::string site_records(int records);

// dir/<name>: a plain descriptor naming css3.0 (and dbpath when given) and
// dir/<name>.site with three site records.  The environment that chooses
// schemas and locks is unset for the life of the object.
class CssDatabase {
  public:
    CssDatabase(const TempDir &dir, const std::string &name, const std::string &dbpath = "");

    // Opens the database; 0 on success (the pointer is then in db()).
    int open(const char *mode);
    int close();
    ~CssDatabase();

    const std::string &name() const { return name_; }
    Dbptr db() const { return db_; }
    Database *database() const { return Database_List[db_.database]; }
    // The table pointer of a relation, field and record by name (through
    // the registry, not dblookup, so that query tests do not lean on it).
    Dbptr table(const char *relation) const;
    Dbptr field(const char *relation, const char *field, long record) const;

  private:
    ScopedEnv schema_default_{"SCHEMA_DEFAULT", std::nullopt};
    ScopedEnv schema_dir_{"SCHEMA_DIR", std::nullopt};
    ScopedEnv locks_{"DBLOCKS", std::nullopt};
    ScopedEnv idserver_{"DBIDSERVER", std::nullopt};
    std::string name_;
    Dbptr db_{dbINVALID, dbALL, dbALL, dbALL};
    bool open_ = false;
};

}  // namespace lgtest
