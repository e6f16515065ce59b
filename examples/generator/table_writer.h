// Appends generated records to one table: each record starts as the
// table's null record in its scratch record, takes every given value
// formatted by the library with the attribute's own format, and is then
// appended by the library or staged for a block write (Write_mode).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "generate.h"
#include "lg/db.h"

namespace lggen {

// One value of a new record, of the kind its field takes: integers and
// year-days as long, reals and times as double, strings as text.
struct Value {
    enum Kind { integer, real, text } kind;
    long i = 0;
    double d = 0;
    const char *s = nullptr;
    Value(long v) : kind(integer), i(v) {}
    Value(int v) : kind(integer), i(v) {}
    Value(double v) : kind(real), d(v) {}
    Value(const char *v) : kind(text), s(v) {}
    Value(const std::string &v) : kind(text), s(v.c_str()) {}
};

class Table_writer {
  public:
    // The fields that every add() gives values for, in this order.
    Table_writer(Dbptr db, const char *table, Write_mode mode, std::initializer_list<const char *> fields);
    ~Table_writer();
    Table_writer(const Table_writer &) = delete;
    Table_writer &operator=(const Table_writer &) = delete;

    // One record: a value per field given to the constructor.  The fields
    // not named keep their null values.  After a failure nothing more is
    // written and finish() reports it.
    void add(std::initializer_list<Value> values);
    // Writes what is staged and checks that the table holds every record
    // added.  0, or -1 with the reason registered.
    int finish();
    long count() const { return count_; }

  private:
    struct Column {
        std::string name;
        std::string format;
        int type;
        char *location;  // the field in the table's scratch record
        int length;
    };
    bool put(Column &column, const Value &value);
    void commit();
    bool flush();

    Dbptr table_;
    std::string name_;
    Write_mode mode_;
    std::vector<Column> columns_;
    char *scratch_ = nullptr;  // the scratch record and its size
    long size_ = 0;
    std::string staged_;
    std::string path_;
    int fd_ = -1;
    long count_ = 0;
    bool failed_ = false;
};

}  // namespace lggen
