// Fixtures for the view operator tests: a small schema of stations,
// arrivals, associations, origins and keyed test tables written next to a
// descriptor in a fresh directory, records added through the library, and
// helpers that read a view's rows back as plain values.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "views/p_views.h"

namespace viewstest {

// The schema "views":
//   arrival  sta, time, arid; Primary (sta time), Alternate (arid)
//   assoc    arid, orid; Primary (arid orid), Foreign (arid orid)
//   origin   orid, time; Primary (time), Alternate (orid)
//   site     sta, ondate, offdate; Primary (sta ondate::offdate)
//   left     k String(4), n Integer(8), time; Primary (k n)
//   right    k, n, time, endtime; Primary (k time::endtime)
//   ka       a, x, y Integer(8); Primary (a x::y)
//   kb       b, a Integer(8); Primary (b a)
//   word     k, n; no keys
extern const char *const kSchema;

class ViewsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the schema and a descriptor and opens it (mode "r+" unless
    // given); fails the test when it does not open.
    Dbptr open(const std::string &name = "db", const char *mode = "r+");
    static Dbptr table(Dbptr db, const char *name) {
        return dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr);
    }
    static Dbptr at(Dbptr db, long record) {
        db.record = record;
        return db;
    }
    std::string table_file(const char *table, const std::string &name = "db") const {
        return dir.file(name + "." + table);
    }

    lgtest::TempDir dir;

  private:
    std::optional<lgtest::ScopedEnv> locks_, schema_dir_, schema_default_, nothreads_;
    std::vector<Dbptr> opened_;
};

// A new list of the texts (not copied): free with freetbl(t, 0).
Tbl *names(std::initializer_list<const char *> texts);

// Frees a list (not its entries) when it goes.
struct ListOwner {
    Tbl *t = nullptr;
    ~ListOwner() { freetbl(t, nullptr); }
};

// Arrivals 0..3 (station AAK, times 100..103) with arids 10..13, and
// associations pairing arids 13, 11 and 13 with origins 1, 2 and 3.
void add_linked_arrivals(Dbptr arrival, Dbptr assoc);

long count_of(Dbptr db);
std::string history_of(Dbptr db);
// Row i of a view as the record numbers of its constituents.
std::vector<long> row_records(Dbptr view, long i);
// Every row of a view so.
std::vector<std::vector<long>> rows_of(Dbptr view);
// The texts of field `field` over the records of db, in order.
std::vector<std::string> texts_of(Dbptr db, const char *field);
// Record numbers held in a list.
std::vector<long> numbers(Tbl *list);

using lgtest::take_messages;

}  // namespace viewstest
