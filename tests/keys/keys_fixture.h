// Fixtures for the key, index and search tests: a small schema of station,
// arrival, waveform and interval tables written next to a descriptor in a
// fresh directory, records added through the library, and helpers that
// turn patterns and match lists into plain values.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "keys/p_sort.h"
#include "messages.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace keystest {

// The schema "keys":
//   arrival  sta String(6), time Time(17), n Integer(11), value Real(10);
//            Primary (sta time), Alternate (n)
//   wfdisc   sta, chan String(8), time, endtime Time(17), n;
//            Primary (sta chan time::endtime), Alternate (n)
//   site     sta, ondate YearDay(8), offdate YearDay(8);
//            Primary (sta ondate::offdate)
//   span     sta, n, m Integer(11); Primary (sta n::m)
//   bits     sta, raw Bint(4)
//   notes    sta, wide String(2100)
//   pair     a transient view over arrival and site
extern const char *const kSchema;

class KeysTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the schema and a descriptor named `name` and opens it
    // read-write; fails the test when it does not open.
    Dbptr open(const std::string &name = "db");
    Dbptr table(Dbptr db, const char *name) const {
        return dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr);
    }
    static Dbptr at(Dbptr db, long record) {
        db.record = record;
        return db;
    }
    // The table's file in database `name`.
    std::string table_file(const char *table, const std::string &name = "db") const {
        return dir.file(name + "." + table);
    }
    // Records added with dbaddv; each returns the new record number.
    long add_arrival(Dbptr db, const char *sta, double time, long n = -1);
    long add_wfdisc(Dbptr db, const char *sta, const char *chan, double time, double endtime, long n = -1);
    long add_site(Dbptr db, const char *sta, long ondate, long offdate);
    long add_span(Dbptr db, const char *sta, long n, long m);

    lgtest::TempDir dir;

  private:
    std::optional<lgtest::ScopedEnv> locks_, schema_dir_, schema_default_;
    std::vector<Dbptr> opened_;
};

// A new list of the texts (not copied): free with freetbl(t, 0).
Tbl *pattern(std::initializer_list<const char *> texts);

// Owns a list of pointers and frees it (not its entries).
struct ListOwner {
    Tbl *t = nullptr;
    ~ListOwner() { freetbl(t, nullptr); }
};

// Record numbers of a dbmatches list.
std::vector<long> records(Tbl *list);
// Record numbers of an index's entries, in index order.
std::vector<long> index_records(Dbindex *dbindex);

using lgtest::in_child;
using lgtest::start_child;
using lgtest::stderr_of;
using lgtest::take_messages;
using lgtest::wait_child;

}  // namespace keystest
