// What the table-storage files share: opening, mapping and locking table
// files, growing in-memory tables, and the null and scratch record builders
// behind map_table, new_null and new_scratch (declared in p_db.h).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "p_resolve.h"
#include "storage/table_file_lock.h"

extern "C" {

// ---------------------------------------------------------------------------
// Table files.

// Sets table->path to the file found for it along the database's table path
// (or where a new one would be made), cleaned, and table->dir to its
// directory part ("." when it has none).  Computed anew on every open, so
// that a file made meanwhile further up the path is found.
void locate_table(Database *database, Table *table);

// Finds table's file along database's table path (locate_table) and opens
// it by the database's open mode, for appending with synchronous writes; a
// missing file is created only for a database opened "r+" with createflag
// set.  A missing file is not a failure: fd stays -1 and writeable tells
// whether a later add may create it.  0, or dbINVALID after registering
// why.
int attempt_open_table(Database *database, Table *table, int createflag);

// Brings table's mapping in step with the file length in *st (the file is
// open): unmaps the old mapping, waits for a length that is a whole number
// of records (another process may be mid-append), and maps the new length.
// A length that stays broken closes the file and leaves the table empty.
// 0, or dbINVALID after registering (or reporting) why.
int remap_table(Database *database, Table *table, struct stat *st);

// Drops table's mapping and file (syncing its data to disk) and maps it
// afresh with map_table(database, table->rel, 1), so that a file changed on
// another host is read again.  Failures are reported at once.
void unmap_table(Database *database, Table *table);

// Take and release the table lock of database's locking mode: nothing for
// mode none, a lockf lock on the table file from offset 0 for local, a
// lockf lock on the table's lock file for nfs (the table is then reread).
// 0, or dbINVALID after registering why; a lock file that can't be made
// is registered and answered with 0.
int _dblock(Database *database, Table *table);
int _dbunlock(Database *database, Table *table);

// The lock file of a table file: directory + "/.%" + base name.  A new text.
char *dblockname(const char *path);

// Opens (creating, mode 0666) the lock file name read-write: the
// descriptor, or negative after registering why.
int mklockfile(const char *name);

// Appends one record of table->rel->size bytes to an in-memory table,
// doubling maxsize as often as needed (memory exhaustion ends the
// process).  The new record's number; dbINVALID for a relation without a
// record size.
long transient_append(Table *table, const char *record);

}  // extern "C"

namespace lg_storage {

// How a table file is opened for writing: appends reach the disk before
// write returns, and the descriptor does not leak into programs the
// process runs.
constexpr int kWriteFlags = O_RDWR | O_APPEND | O_SYNC | O_CLOEXEC;

// The Table of relation in database, made (not yet opened) when it has
// none; null for a relation without an id.  Under the set-up lock.
Table *table_made(Database *database, Relation *relation);

// dbadd for a caller that holds the file lock of db's table in `held` (a
// check made under the lock, and the append, are then one step): the
// record is written under that lock, which stays held for its owner to
// release.  When held holds nothing, the append takes and releases a lock
// of its own, as dbadd does.  dbadd's result.
long add_record(Dbptr db, char *record, TableFileLock &held);

// dbadd of n records laid end to end (each of the relation's size, as dbadd
// takes one), appended together with one write under the table's locks,
// with the checks dbadd makes: the table's once, each record's (its text)
// in turn.  The records before the first one refused are appended, and
// then its refusal is registered, as dbadd of each in turn would do; a
// batch whose write fails is appended one record at a time, with those
// appends' messages, up to the first that fails.  The records appended
// are offered to the table's indexes (all of them, as dbadd offers a
// record it is handed).  The first new record's number, with their count
// in *added; dbINVALID, *added 0, when none is appended.
long add_records(Dbptr db, const char *records, long n, long *added);

// The bytes of one record as an append writes them into out (the
// relation's size): the record, with the record separator in its last byte
// for a relation that has one.
void stage_record(const Relation *relation, const char *record, char *out);

// Writes length bytes, whole staged records of table, at the end of its
// file with one write, under the table's file lock (held by the caller, or
// none in locking mode none), healing a torn end first; then syncs with
// locking on and remaps.  The number of the first record written, or
// dbINVALID after registering why.  *in_file tells whether the bytes are
// in the file all the same (a failed sync or remap): a short write is cut
// back off, retried as dbadd says, and leaves them out.  shown is the text
// the message of a failed write names.
long write_at_end(Database *database, Table *table, const char *bytes, size_t length, const char *shown,
                  bool *in_file);
// write_at_end of n staged records laid end to end (stage_record): the
// append of a batch.
long append_records(Database *database, Table *table, const char *records, long n, bool *in_file);

// Copies the null record null_db names (record dbNULL) into its table's
// scratch record, the first step of assembling a new record, and leaves
// appending holding that table's lock until the record is added.
// dbget's result.
int start_new_record(Dbptr null_db, lg_resolve::TableLock &appending);

// The first attribute of relation's own fields whose null value has no
// form in a record (one of a binary type), or null.
const Attribute *null_form_missing(const Relation *relation);

// Builds relation's null record for database id d (replacing any old one).
// 0, or dbINVALID when a real or time null value did not read as a number
// (the record is stored anyway).  A null value on a type that has no text
// form (null_form_missing) registers "no null value specified for type %d"
// and gives dbINVALID with no record stored: what needs the null record
// then fails.
int build_null(long d, Relation *relation);

// Puts into out a format that prints one value of `type` (a long for
// dbINTEGER, dbYEARDAY; a double for dbREAL, dbTIME; a text for dbSTRING)
// and nothing else: fmt itself, with the conversion's length modifier made
// right for that argument ("%8d" becomes "%8ld"), or the type's default
// when fmt is absent or empty.  false, out unchanged, when fmt could make
// printf read or write anything but that value: no conversion or more
// than one, a '*' width or precision, %n, or a conversion of another kind.
// Schema files come from anywhere; their formats must not reach printf
// unchecked.
bool checked_format(const char *fmt, int type, std::string &out);

// dbextfile's answer with the path whole, however long: 1 the file is
// there, 2 a compressed form of it (filename names that), 0 it is not but
// could be made, -1 neither or no directory and file fields.
int external_file(Dbptr db, const char *tablename, std::string &filename);

// Whether s holds nothing but blanks and tabs (or nothing): what may
// follow a number in a real or time field or null value, and what a text
// cut to its field's width may lose without losing anything.
inline bool only_blanks(const char *s) {
    for (; *s; s++)
        if (*s != ' ' && *s != '\t') return false;
    return true;
}

// snprintf into buf (room bytes) with the "C" locale's decimal point
// whatever locale the program chose, so that written records read back.
// The length of the full text, as snprintf gives it.
int format_value(char *buf, size_t room, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

// ---------------------------------------------------------------------------
// Changing a table's records in place (deleting, marking, crunching,
// truncating): the lock and check in table_change.cpp, cut_table in
// dbtruncate.cpp.

// Holds table's own lock and its file lock in database's locking mode for
// the life of the object, with the mapping brought up to date under them,
// so that records another process appended are seen and none is lost to
// a change of the file's length.  ok() is false when the lock or the
// remap failed (registered).
class TableChange {
  public:
    TableChange(Database *database, Table *table);
    TableChange(const TableChange &) = delete;
    TableChange &operator=(const TableChange &) = delete;
    bool ok() const { return ok_; }

  private:
    lg_resolve::TableLock lock_;  // taken first, released last
    TableFileLock file_lock_;
    bool ok_ = false;
};

// Whether table may be changed; registers "WHO: Table %s (%s) is opened
// read-only and can't be modified.\n" when it may not.
bool may_change(const char *who, Relation *relation, Table *table);

// Cuts table to its first n records (fewer: unchanged) and remaps it; the
// caller holds a TableChange.  0, or dbINVALID after registering why.
int cut_table(Database *database, Table *table, long n);

// Which file of a table is opened: the one readers read (the table file,
// or the file a change over several tables replaces, while that change
// is recorded whole and unfinished: change_files.h), or the one at the
// table's path, which a lock must lie on.
enum class TableFile { as_read, as_named };
// attempt_open_table, opening the file `which` says.
int open_table_file(Database *database, Table *table, int createflag, TableFile which);

// Whether descriptor fd holds the file that path names now; false when
// either can't be looked at.
bool same_file(int fd, const char *path);
// Whether table's path now names another file than the one its descriptor
// holds open (a rewrite renamed a new file over it).  A path that names
// nothing is no replacement.
bool table_file_replaced(const Table *table);
// As table_file_replaced, for a reader: the file a change over several
// tables replaces, while that change is unfinished, is no replacement.
bool read_file_replaced(const Table *table);
// Lets go of table's mapping and descriptor and opens the file `which`
// (open_table_file); the caller maps it.  Any file lock this process held
// through the old descriptor is gone with it.  0, or dbINVALID after
// registering why.
int reopen_table_file(Database *database, Table *table, TableFile which);

// Locks (F_LOCK, waiting) or unlocks (F_ULOCK) the whole of fd from
// offset 0 on, including what is appended later.  0, or -1 with errno.
int lock_whole(int fd, int op);
// The call lock_whole makes, lockf unless a test puts one in its place
// that fails as a file system without locks does (a seam of our own).
using LockCall = int (*)(int fd, int op, off_t length);
extern LockCall lockf_call;
// With the lock on table's open file had: a rewrite that renamed a new
// file over the table while this process waited released that lock, so
// the new file is opened and locked, as often as that happened.  0, or
// dbINVALID after registering why.
int lock_replacing_file(Database *database, Table *table);
// The lock of the tables whose values must never repeat (the lastid
// counters, the line numbers of remarks) in locking mode none, which
// guards nothing else: the same lockf lock on the table file as in mode
// local.  0 when held; 1 when the file system takes no locks (said once
// per process, and the caller goes on unguarded, as that mode always
// did); dbINVALID after registering why.
int lock_in_mode_none(Database *database, Table *table);
// Releases what lock_in_mode_none took: 0, or dbINVALID after
// registering why.
int unlock_in_mode_none(Table *table);
// Opens table's nfs-mode lock file when it has none open yet; false when
// it can't be opened.
bool have_lock_file(Table *table);
// Who in this process holds table's lock now (between _dblock and
// _dbunlock); kept by those two.  Safe from several threads.
enum class Lock_holder { nobody_here, this_thread, another_thread };
void note_table_lock(const Table *table, bool locked);
Lock_holder table_lock_holder(const Table *table);

// With local or nfs locking and a table open for writing: takes the table
// lock (unless this process holds it already) and, when the file then ends
// in part of a record, moves that part to a new file beside the table
// (path.torn-N) and cuts the table back to whole records, saying so once.
// *st receives the file's state.  1 when the file was looked at under the
// lock (whole now), 0 when healing does not apply (no locking, read-only,
// the lock can't be had), -1 on failure (registered).
int heal_torn_append(Database *database, Table *table, struct stat *st);

// Whether a file in exactly the state st (device, inode, length and
// modification time) had its length refused already after the wait for an
// append in progress; the remap then refuses it at once.  Safe from
// several threads.
bool length_refused_before(const struct stat &st);
void note_length_refused(const struct stat &st);

}  // namespace lg_storage
