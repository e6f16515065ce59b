// The files of a change over several tables of one database
// (table_set_change.h): where they lie and the intent that records the
// change (its format is in docs/file-formats.md).
//
// For the database whose table files are DIR/NAME.TABLE:
//   DIR/.NAME.change          the intent: the tables of the change, in the
//                             order their locks are taken, and, once every
//                             new file is on the disk, the line that makes
//                             the change happen;
//   DIR/.NAME.TABLE.after     a table's new records, until put in place;
//   DIR/.NAME.TABLE.before    a table's old file, linked under a second
//                             name until the change is finished, so that
//                             readers meanwhile read the tables before it.
// The names follow from a table file's path and its table's name alone, so
// every process that reaches a table file, through whichever database,
// finds the change it is part of.
#pragma once

#include <string>
#include <vector>

#include "p_db.h"

namespace lg_storage {

// The database part of a change's file names: DIR/NAME.
class ChangePlace {
  public:
    ChangePlace() = default;
    explicit ChangePlace(std::string prefix) : prefix_(std::move(prefix)) {}
    // The place of table file path (DIR/NAME.TABLE) of table `table`;
    // empty when path does not end in "." + table.
    static ChangePlace of_table(const char *path, const char *table);

    bool empty() const { return prefix_.empty(); }
    const std::string &prefix() const { return prefix_; }
    std::string intent() const;
    std::string table(const std::string &name) const;
    std::string after(const std::string &name) const;
    std::string before(const std::string &name) const;

  private:
    // DIR/ and NAME, split once.
    std::string dir() const;
    std::string base() const;
    std::string prefix_;
};

// What an intent file says.
enum class IntentState {
    none,      // no intent: no change is under way
    torn,      // the intent is not whole: the change never began, and is undone
    complete,  // recorded whole: the change has begun, and is finished
    finished,  // every new file in place: only the old files and the intent are left
    unknown,   // a file this library can't read: nothing may be done
};

struct Intent {
    IntentState state = IntentState::none;
    std::vector<std::string> tables;  // in lock order; for a torn intent, its whole lines
    bool lists(const std::string &table) const;
};

// Reads the intent of place.  A file that can't be read other than for
// being absent is unknown, with errno set.
Intent read_intent(const ChangePlace &place);

// Whether name may stand in an intent: no blank, control character or
// slash, and not empty.
bool fits_intent(const std::string &name);

// Makes the intent file of place anew (exclusively: false with errno
// EEXIST when there is one), takes an open-file-description lock on it,
// which says that its writer is at work for as long as *fd stays open
// (settle_change waits for it), and writes the header and a line for each
// table, synced with its directory; *fd receives it, open for the end
// line.  false with errno set (EAGAIN when a settler took the new file
// first: it removes it, and the plan may be written again).
bool write_plan(const ChangePlace &place, const std::vector<std::string> &tables, int *fd);
// Appends the end line to the plan on fd and syncs it: from here the
// change happens.  false with errno set.
bool write_end(int fd, size_t tables);
// Appends the done line to a whole intent on fd and syncs it, once every
// new file is renamed in and the directory synced: from here readers read
// the tables themselves.  false with errno set.
bool write_done(int fd);

// Whether the writer of the intent at place is at work: its lock on the
// intent is held.  Nothing is taken.
bool intent_held(const ChangePlace &place);

// The places where database's tables may lie: beside its name, then at
// each element of its table path (find_path), each once.
std::vector<ChangePlace> places_of(const Database *database);

// The file a reader should read for table file path of table `table`: the
// old file kept under the second name while a change recorded whole and
// not yet finished includes the table; "" when it is the table file
// itself.  One stat when no change is under way.
std::string file_before_change(const char *path, const char *table);

}  // namespace lg_storage
