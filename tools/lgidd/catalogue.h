// What lgidd knows of the database it serves: per id name, the largest
// value the catalogue holds (in the defining table or the lastid table),
// kept up to date while the server runs, and the largest value an id may
// take.  One thread at a time: the caller serialises the requests.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include "lg/db.h"

namespace lgidd {

// The largest value an id of a name may take, and why.
struct Ceiling {
    long value;
    std::string what;
};

class Catalogue {
  public:
    // Opens the database read-only and reads every id name's largest
    // value.  false when it can't be opened or has no id names' table.
    bool open(const char *path);
    ~Catalogue();

    // The largest value of each id name, as read by open.
    std::map<std::string, long> floors() const;
    bool knows(const std::string &name) const { return names_.count(name) != 0; }
    // The largest value of name the catalogue holds now: records appended
    // to the defining table since the last look are read (the whole table
    // again when its file was replaced, shrank, or changed without
    // growing), and its lastid record.  0 for an unknown name.
    long largest(const std::string &name);
    // The largest value name may take: the largest that its field's width
    // holds, and never past 99999998, the largest id a client accepts.
    Ceiling ceiling(const std::string &name) const;

  private:
    struct Name {
        Dbptr table{};           // the defining table, dbALL
        std::string table_name;  // for messages
        long width = 0;          // the field's width, 0 when unknown
        long scanned = 0;        // records read so far
        long largest = 0;        // the largest value in them
        dev_t device = 0;        // the file read, and its state then
        ino_t inode = 0;
        struct timespec modified {};
    };
    void rescan(const std::string &id, Name &name, long from, long count);
    long lastid_value(const std::string &id) const;

    Dbptr db_{};
    bool opened_ = false;
    std::map<std::string, Name> names_;
};

}  // namespace lgidd
