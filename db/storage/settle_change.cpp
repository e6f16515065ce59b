// The settling of a change over several tables left unfinished
// (settle_change.h): the locks of its tables taken on descriptors of its
// own, the intent read again under them, then the change finished or
// undone, each step of which may be done twice without harm.
#include "storage/settle_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include "p_host.h"
#include "storage/p_storage.h"
#include "storage/replace_file.h"

namespace {

using lg_storage::ChangePlace;
using lg_storage::Intent;
using lg_storage::IntentState;
using lg_storage::sync_directory_of;

// Files renamed under a lock while it is waited for, one after another:
// as in _dblock, a bound only a table rewritten without pause could reach.
constexpr int kMoves = 1000;
// Rounds of reading the intent and locking what it names, for intents
// that change while their locks are waited for.
constexpr int kRounds = 100;

struct Settling {
    std::mutex serial;  // one settling at a time
    std::mutex own_lock;
    std::set<std::string> own;  // intents of this process's changes under way
};

Settling &settling() {
    static Settling *s = new Settling;  // never destroyed: usable from exit handlers
    return *s;
}

bool is_own(const ChangePlace &place) {
    Settling &s = settling();
    std::lock_guard<std::mutex> g(s.own_lock);
    return s.own.count(place.intent()) != 0;
}

enum class Locked { yes, busy, failed };

// Registers why a settling failed, unless it was only tried (at an open,
// which goes on all the same and leaves the change to the next writer).
__attribute__((format(printf, 3, 4))) void say(lg_storage::Settle how, int with_error, const char *fmt, ...) {
    if (how == lg_storage::Settle::try_only) return;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    elog_log(with_error, "%s", text);
}

// Open-file-description locks on descriptors of the settling's own,
// released when it goes.
class SideLocks {
  public:
    SideLocks() = default;
    ~SideLocks() {
        for (int fd : fds_) reclose(fd);
    }
    SideLocks(const SideLocks &) = delete;
    SideLocks &operator=(const SideLocks &) = delete;

    // Locks the whole of the file at path (made when make is set) for
    // writing, or for reading with shared; a path that names nothing has
    // nothing to lock.  With follow, a file renamed over path (or removed)
    // while its lock was waited for is followed to the new one.
    Locked lock(const std::string &path, bool make, bool follow, lg_storage::Settle how, bool shared = false) {
        for (int moves = 0; moves <= kMoves; moves++) {
            const int flags = (shared ? O_RDONLY : O_RDWR) | O_CLOEXEC | (make ? O_CREAT : 0);
            const int fd = reopen(path.c_str(), flags, 0666);
            if (fd < 0) {
                if (errno == ENOENT && !make) {
                    errno = 0;
                    return Locked::yes;
                }
                return Locked::failed;
            }
            struct flock whole{};
            whole.l_type = shared ? F_RDLCK : F_WRLCK;
            whole.l_whence = SEEK_SET;
            const int op = how == lg_storage::Settle::wait ? F_OFD_SETLKW : F_OFD_SETLK;
            int rc;
            do {
                rc = fcntl(fd, op, &whole);
            } while (rc != 0 && errno == EINTR);
            if (rc != 0) {
                const bool busy = errno == EAGAIN || errno == EACCES;
                const int saved = errno;
                reclose(fd);
                errno = saved;
                return busy && how == lg_storage::Settle::try_only ? Locked::busy : Locked::failed;
            }
            if (!follow || lg_storage::same_file(fd, path.c_str())) {
                fds_.push_back(fd);
                return Locked::yes;
            }
            reclose(fd);
        }
        errno = EAGAIN;
        return Locked::failed;
    }

  private:
    std::vector<int> fds_;
};

// The locks of intent's tables in its order, as a writer of each would
// take them in mode `locks`: under local locking the table file (followed
// when renamed over) and, for a change that will be finished, its new
// file, which becomes the table file when it is renamed in.  Then the
// intent's own lock, which its writer holds while it is at work (in every
// locking mode, so that a change is never settled under its writer's feet
// even where the tables have no locks): shared, since a settler may read
// the intent without the right to write it.
Locked lock_tables(const ChangePlace &place, const Intent &intent, int locks, lg_storage::Settle how,
                   SideLocks *held) {
    for (const std::string &table : intent.tables) {
        if (locks == DB_LOCKS_NONE) break;
        const std::string path = place.table(table);
        Locked got;
        if (locks == DB_LOCKS_NFS) {
            char *lockfile = dblockname(path.c_str());
            got = held->lock(lockfile, true, false, how);
            if (got == Locked::failed)
                say(how, 1, "Can't lock the lock file '%s' to settle the change recorded in %s\n", lockfile,
                    place.intent().c_str());
            std::free(lockfile);
        } else {
            got = held->lock(path, false, true, how);
            if (got == Locked::yes && intent.state == IntentState::complete)
                got = held->lock(place.after(table), false, false, how);
            if (got == Locked::failed)
                say(how, 1, "Can't lock table '%s' to settle the change recorded in %s\n", path.c_str(),
                    place.intent().c_str());
        }
        if (got != Locked::yes) return got;
    }
    const Locked got = held->lock(place.intent(), false, true, how, true);
    if (got == Locked::failed) say(how, 1, "Can't lock the intent %s to settle its change\n", place.intent().c_str());
    return got;
}

bool remove_if_there(const std::string &path) {
    if (unlink(path.c_str()) == 0 || errno == ENOENT) {
        errno = 0;
        return true;
    }
    return false;
}

// Marks a whole intent done: its new files are all in place.
bool mark_done(const ChangePlace &place) {
    const int fd = reopen(place.intent().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool done = lg_storage::write_done(fd);
    const int saved = errno;
    reclose(fd);
    errno = saved;
    return done;
}

// The change recorded whole: every new file not yet in place renamed over
// its table, the intent marked done (readers then read the tables), then
// the old files and the intent removed.  The old files go only after the
// mark, so that a reader never finds some tables' old files and not
// others'.
bool finish(const ChangePlace &place, const Intent &intent, lg_storage::Settle how) {
    for (const std::string &table : intent.tables) {
        if (intent.state == IntentState::finished) break;
        const std::string after = place.after(table);
        if (rename(after.c_str(), place.table(table).c_str()) != 0 && errno != ENOENT) {
            say(how, 1, "Can't finish the change recorded in %s: can't rename '%s' over table '%s'\n",
                place.intent().c_str(), after.c_str(), place.table(table).c_str());
            return false;
        }
        errno = 0;
    }
    sync_directory_of(place.intent());
    if (intent.state == IntentState::complete && !mark_done(place)) {
        say(how, 1, "Can't mark the change recorded in %s done\n", place.intent().c_str());
        return false;
    }
    for (const std::string &table : intent.tables) remove_if_there(place.before(table));
    if (!remove_if_there(place.intent())) {
        say(how, 1, "Can't remove the finished change's intent %s\n", place.intent().c_str());
        return false;
    }
    sync_directory_of(place.intent());
    return true;
}

// The change never began: what it made is removed, the tables untouched.
bool undo(const ChangePlace &place, const Intent &intent, lg_storage::Settle how) {
    for (const std::string &table : intent.tables) {
        remove_if_there(place.after(table));
        remove_if_there(place.before(table));
    }
    if (!remove_if_there(place.intent())) {
        say(how, 1, "Can't remove the intent %s of a change that never began\n", place.intent().c_str());
        return false;
    }
    sync_directory_of(place.intent());
    return true;
}

}  // namespace

namespace lg_storage {

void note_own_change(const ChangePlace &place, bool under_way) {
    Settling &s = settling();
    std::lock_guard<std::mutex> g(s.own_lock);
    if (under_way)
        s.own.insert(place.intent());
    else
        s.own.erase(place.intent());
}

bool in_unfinished_change(const Table *table) {
    const ChangePlace place = ChangePlace::of_table(table->path, table->name);
    struct stat st;
    if (place.empty() || stat(place.intent().c_str(), &st) != 0) {
        errno = 0;
        return false;
    }
    const Intent intent = read_intent(place);
    return intent.state == IntentState::unknown || (intent.state != IntentState::none && intent.lists(table->name));
}

bool settle_change(const ChangePlace &place, int locks, Settle how) {
    if (place.empty()) return true;
    Settling &s = settling();
    std::lock_guard<std::mutex> serial(s.serial);
    for (int round = 0; round < kRounds; round++) {
        const Intent seen = read_intent(place);
        if (seen.state == IntentState::none) return true;
        if (is_own(place)) {
            say(how, 0, "The change recorded in %s is under way in this process\n", place.intent().c_str());
            return false;
        }
        if (seen.state == IntentState::unknown) {
            say(how, 0, "The change recorded in %s is not one this library can read: its tables are left as they are\n",
                place.intent().c_str());
            return false;
        }
        SideLocks held;
        const Locked got = lock_tables(place, seen, locks, how, &held);
        if (got != Locked::yes) return false;
        // Read again under the locks: the writer may have finished it
        // while they were waited for, or it may be another change now.
        const Intent now = read_intent(place);
        if (now.state == IntentState::none) return true;
        if (now.state != seen.state || now.tables != seen.tables) continue;
        return now.state == IntentState::torn ? undo(place, now, how) : finish(place, now, how);
    }
    say(how, 0, "The change recorded in %s kept changing while it was settled\n", place.intent().c_str());
    return false;
}

}  // namespace lg_storage

extern "C" {

void settle_left_changes(Database *database) {
    const int saved = errno;
    for (const ChangePlace &place : lg_storage::places_of(database)) {
        struct stat st;
        if (stat(place.intent().c_str(), &st) == 0)
            lg_storage::settle_change(place, database->locks, lg_storage::Settle::try_only);
    }
    errno = saved;
}

}  // extern "C"
