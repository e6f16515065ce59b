// The writer of a change over several tables (table_set_change.h).  The
// steps, each on the disk before the next begins:
//   1. the locks of every table, in lock order, and any change a dead
//      writer left at the place settled;
//   2. the plan: the intent file made and locked, its table lines synced;
//   3. each new file .NAME.TABLE.after written and synced;
//   4. each old file linked as .NAME.TABLE.before, the directory synced;
//   5. the end line synced: from here the change happens;
//   6. each new file renamed over its table, the directory synced;
//   7. the done line synced: from here readers read the tables;
//   8. the old names and the intent removed, the directory synced.
// Killed before 5, the change is undone by the next writer (the intent is
// torn); from 5 on, it is finished by the next writer.
#include "storage/table_set_change.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "p_host.h"
#include "storage/p_storage.h"
#include "storage/replace_file.h"
#include "storage/settle_change.h"

namespace {

// Rounds of settling what is found at the place and locking again, for a
// place where other writers begin changes without pause.
constexpr int kRounds = 100;

constexpr char kLastid[] = "lastid";

bool is_lastid(const Table *table) { return table->name && std::strcmp(table->name, kLastid) == 0; }

std::atomic<lg_storage::ChangeStepHook> step_hook{nullptr};

void step(const char *name) {
    const lg_storage::ChangeStepHook hook = step_hook.load(std::memory_order_relaxed);
    if (hook) hook(name);
}

}  // namespace

namespace lg_storage {

void set_change_step_hook(ChangeStepHook hook) { step_hook.store(hook, std::memory_order_relaxed); }

bool locks_before(const Table *a, const Table *b) {
    if (is_lastid(a) != is_lastid(b)) return is_lastid(b);
    return std::strcmp(okstr(a->name), okstr(b->name)) < 0;
}

TableSetChange::~TableSetChange() {
    const int saved = errno;
    if (!recorded_) undo();
    release();
    errno = saved;
}

void TableSetChange::release() {
    while (!held_.empty()) {
        Held &last = held_.back();
        last.file.reset();
        last.own.reset();
        held_.pop_back();
    }
}

void TableSetChange::undo() {
    // The new files first, the intent last: a process killed between finds
    // the intent and removes the rest.
    rewrites_.clear();
    if (linked_)
        for (const Table *table : changed_) unlink(place_.before(table->name).c_str());
    linked_ = false;
    if (planned_) {
        unlink(place_.intent().c_str());
        sync_directory_of(place_.intent());
        note_own_change(place_, false);
    }
    planned_ = false;
    if (intent_ >= 0) reclose(intent_);
    intent_ = -1;
}

bool TableSetChange::lock(std::vector<Table *> tables) {
    std::sort(tables.begin(), tables.end(), locks_before);
    tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
    if (tables.empty() || !held_.empty()) return false;
    for (Table *table : tables) {
        if (table->rel->transient || table->rel->view) {
            elog_log(0, "Table %s has no file to change\n", okstr(table->name));
            return false;
        }
        // The lock lies on the file (local locking): one is made for a
        // table that has none, empty, as the table was.
        if (table->fd < 0 && (map_table(database_, table->rel, 1) != 0 || table->fd < 0)) {
            elog_log(0, "Can't make the file of table %s for a change\n", okstr(table->name));
            return false;
        }
        if (!may_change(who_, table->rel, table)) return false;
        const ChangePlace place = ChangePlace::of_table(table->path, table->name);
        if (place.empty() || (!place_.empty() && place.prefix() != place_.prefix())) {
            elog_log(0, "The tables of one change lie beside one database name: %s is not beside %s\n",
                     okstr(table->path), place_.empty() ? "its table name" : place_.prefix().c_str());
            return false;
        }
        place_ = place;
    }
    for (int round = 0; round < kRounds; round++) {
        if (!settle_change(place_, database_->locks, Settle::wait)) return false;
        for (Table *table : tables) {
            Held held{table, std::make_unique<lg_resolve::TableLock>(table),
                      std::make_unique<TableFileLock>(database_, table)};
            const bool taken = held.file->take_in_change();
            held_.push_back(std::move(held));
            if (!taken) {
                release();
                return false;
            }
        }
        // Another writer may have left a change here between the settling
        // and the last lock.
        if (read_intent(place_).state == IntentState::none) {
            step("locked");
            return true;
        }
        release();
    }
    elog_log(0, "Changes kept being left at %s while its tables were locked\n", place_.prefix().c_str());
    return false;
}

bool TableSetChange::plan(std::vector<Table *> changed) {
    std::sort(changed.begin(), changed.end(), locks_before);
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    if (held_.empty() || planned_ || changed.empty()) return false;
    std::vector<std::string> names;
    for (Table *table : changed) {
        const bool locked =
            std::any_of(held_.begin(), held_.end(), [&](const Held &held) { return held.table == table; });
        if (!locked || !fits_intent(table->name)) {
            elog_log(0, "Table %s is not locked for the change\n", okstr(table->name));
            return false;
        }
        names.emplace_back(table->name);
    }
    changed_ = changed;
    // Its own from the moment the intent may be there, so that no thread
    // of this process takes it for a dead writer's.
    note_own_change(place_, true);
    for (int round = 0;; round++) {
        if (write_plan(place_, names, &intent_)) break;
        // A change begun meanwhile over other tables is waited for; an
        // empty intent taken by a settler is made again.
        const int why = errno;
        const bool again = (why == EEXIST || why == EAGAIN) && round < kRounds;
        if (again && why == EEXIST) {
            note_own_change(place_, false);
            const bool settled = settle_change(place_, database_->locks, Settle::wait);
            note_own_change(place_, true);
            if (settled) continue;
        } else if (again) {
            continue;
        }
        note_own_change(place_, false);
        errno = why;
        elog_log(1, "Can't record the change of %zu tables in %s\n", names.size(), place_.intent().c_str());
        return false;
    }
    planned_ = true;
    step("planned");
    for (Table *table : changed_) {
        rewrites_.push_back(std::make_unique<TableRewrite>(database_, table, place_.after(table->name)));
        if (!rewrites_.back()->open()) return false;
    }
    return true;
}

TableRewrite *TableSetChange::rewrite(const Table *table) {
    for (size_t i = 0; i < changed_.size() && i < rewrites_.size(); i++)
        if (changed_[i] == table) return rewrites_[i].get();
    return nullptr;
}

bool TableSetChange::commit() {
    if (!planned_ || recorded_ || rewrites_.size() != changed_.size()) return false;
    for (const auto &rewrite : rewrites_)
        if (!rewrite->seal()) return false;
    step("written");
    // The old files stay reachable for readers until the change is done.
    linked_ = true;
    for (const Table *table : changed_) {
        const std::string before = place_.before(table->name);
        unlink(before.c_str());
        if (link(table->path, before.c_str()) != 0) {
            elog_log(1, "Can't keep table '%s' as '%s' for readers during a change\n", okstr(table->path),
                     before.c_str());
            return false;
        }
    }
    sync_directory_of(place_.intent());
    step("kept");
    if (!write_end(intent_, changed_.size())) {
        elog_log(1, "Can't record the change in %s\n", place_.intent().c_str());
        return false;
    }
    recorded_ = true;
    step("recorded");

    size_t placed = 0;
    while (placed < rewrites_.size() && rewrites_[placed]->place()) {
        placed++;
        step("placed");
    }
    sync_directory_of(place_.intent());
    bool ok = placed == rewrites_.size();
    for (size_t i = 0; i < placed; i++) {
        if (!rewrites_[i]->adopt()) ok = false;
        // Entries of records whose values changed would send matches astray.
        dbflush_indexes(Dbptr{database_->id, changed_[i]->id, dbALL, dbALL});
    }
    if (placed == rewrites_.size() && !write_done(intent_)) {
        // In place, and read from the old files until the next writer
        // marks it done and removes them.
        elog_log(1, "Can't mark the change recorded in %s done: the next writer finishes it\n",
                 place_.intent().c_str());
        ok = false;
    } else if (placed == rewrites_.size()) {
        step("done");
        for (const Table *table : changed_) unlink(place_.before(table->name).c_str());
        if (unlink(place_.intent().c_str()) != 0) {
            elog_log(1, "Can't remove the intent %s of a finished change\n", place_.intent().c_str());
            ok = false;
        }
        sync_directory_of(place_.intent());
        step("finished");
    } else {
        for (size_t i = placed; i < rewrites_.size(); i++) rewrites_[i]->keep_fresh();
        elog_log(0, "The change recorded in %s is left for the next writer to finish\n", place_.intent().c_str());
    }
    rewrites_.clear();
    linked_ = planned_ = false;
    reclose(intent_);
    intent_ = -1;
    note_own_change(place_, false);
    return ok;
}

}  // namespace lg_storage
