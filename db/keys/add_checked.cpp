// Checked insertion in batches (checked_batch.h).  The records the batch
// accepted wait in memory, staged as the append writes them, and are
// written together; each later record is checked against the table's
// records through the index, as dbaddchk checks it.  A waiting record is
// in no index, so before a record is checked on a key that one of them
// could match, those waiting are written and indexed first: every check
// then meets exactly the records dbaddchk would meet.  Whether a waiting
// record could match is told by the values of the key's plain elements,
// which every match shares (a range matches by overlap, so it is left out
// of that test and left to the index).
#include "keys/checked_batch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "keys/checked_insert.h"
#include "keys/p_sort.h"
#include "storage/p_storage.h"
#include "storage/text_check.h"

namespace {

using namespace lg_keys;

// Bytes of records kept waiting before they are written anyway: a write
// this long is still quick, and a reader that meets it part done waits
// for it.
constexpr size_t kWaitingBytes = 8 << 20;

// The keys of one pattern of the waiting records: for each set of plain
// element values, the intervals of the range elements of each record that
// has them.  Two records match on a key only when their plain values are
// equal and each of their ranges overlap, so a record that meets no
// waiting record so can match none of them.
class WaitingKeys {
  public:
    WaitingKeys(Dbptr table, Tbl *key) {
        // A jig that can't be made says nothing here: dbmatches says why
        // when it meets the same pattern, and every record is then taken
        // to match.
        const int mark = elog_mark();
        if (dbmake_jig(table, key, &jig_) != 0) jig_ = nullptr;
        elog_flush(0, mark);
        if (jig_) key_.resize(static_cast<size_t>(jig_->size));
    }
    ~WaitingKeys() {
        if (jig_) dbfree_jig(jig_);
    }
    WaitingKeys(const WaitingKeys &) = delete;
    WaitingKeys &operator=(const WaitingKeys &) = delete;

    // Whether a waiting record could match record on this key.
    bool may_match(Dbptr record) {
        if (any_) return true;
        if (used_ == 0) return false;
        if (!values(record)) return true;
        const Slot *slot = find(hash_);
        if (!slot->hash) return false;
        const size_t ranges = spans_.size();
        if (ranges == 0) return true;
        const std::vector<Span> &spans = groups_[static_cast<size_t>(slot->group)];
        if (spans.size() >= kSpansLooked * ranges) return true;
        for (size_t at = 0; at < spans.size(); at += ranges) {
            bool all = true;
            for (size_t k = 0; k < ranges && all; k++) all = overlap(spans_[k], spans[at + k]);
            if (all) return true;
        }
        return false;
    }
    void add(Dbptr record) {
        if (!values(record)) {
            any_ = true;
            return;
        }
        if (2 * (used_ + 1) > slots_.size()) grow();
        Slot *slot = find(hash_);
        if (!slot->hash) {
            slot->hash = hash_;
            used_++;
            if (!spans_.empty()) {
                if (groups_used_ == groups_.size()) groups_.emplace_back();
                slot->group = static_cast<long>(groups_used_++);
            }
        }
        if (!spans_.empty()) {
            std::vector<Span> &spans = groups_[static_cast<size_t>(slot->group)];
            spans.insert(spans.end(), spans_.begin(), spans_.end());
        }
    }
    // The record looked at is another, or has changed, since the last
    // may_match or add.
    void forget() { known_ = Known::no; }
    void clear() {
        if (used_ > 0) std::fill(slots_.begin(), slots_.end(), Slot{});
        for (size_t g = 0; g < groups_used_; g++) groups_[g].clear();
        used_ = groups_used_ = 0;
        any_ = false;
    }

  private:
    // Records waiting with the same plain values whose ranges are looked
    // at one by one; past that, any record with those values could match.
    static constexpr size_t kSpansLooked = 256;

    // A range's interval, as the comparisons read it: integers exactly,
    // reals as doubles.
    struct Span {
        bool integer;
        int64_t start_i, end_i;
        double start_d, end_d;
    };

    static bool overlap(const Span &a, const Span &b) {
        if (a.integer && b.integer)
            return (b.start_i <= a.start_i && a.start_i <= b.end_i) || (a.start_i <= b.start_i && b.start_i <= a.end_i);
        return (b.start_d <= a.start_d && a.start_d <= b.end_d) || (a.start_d <= b.start_d && b.start_d <= a.end_d);
    }

    // The waiting records' plain values, by a hash of them: two records
    // whose values differ but hash alike are taken to match, which costs
    // a write and nothing else.  Open addressing; hash 0 is an empty slot.
    struct Slot {
        uint64_t hash = 0;
        long group = -1;  // the spans of the records that have it
    };
    Slot *find(uint64_t hash) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask)
            if (slots_[i].hash == hash || slots_[i].hash == 0) return &slots_[i];
    }
    void grow() {
        std::vector<Slot> old(slots_.empty() ? 0 : slots_.size() * 2);
        if (old.empty()) old.resize(1024);
        old.swap(slots_);
        for (const Slot &slot : old)
            if (slot.hash) *find(slot.hash) = slot;
    }

    // values_of, made once for a record until forget.
    bool values(Dbptr record) {
        if (known_ == Known::no) known_ = values_of(record) ? Known::values : Known::none;
        return known_ == Known::values;
    }

    // The key's plain element values (in plain_, hashed in hash_), in a
    // form equal for any two records the key's comparisons find equal, and
    // its ranges (spans_); false when there are none to go by (no jig, or
    // a real that is not a number, which compares equal to anything).
    bool values_of(Dbptr record) {
        if (!jig_) return false;
        plain_.clear();
        spans_.clear();
        const int mark = elog_mark();
        dbmake_key(record, jig_, key_.data());
        elog_flush(0, mark);
        const char *key = key_.data();
        for (long i = 0; i < maxtbl(jig_->key_element); i++) {
            const Dbkey_element *e = element(jig_, i);
            switch (e->type) {
            case kInteger:
                plain_.append(key + e->disp, 8);
                break;
            case kReal: {
                double v = key_double(key, e->disp);
                if (std::isnan(v)) return false;
                if (v == 0) v = 0;  // -0 is 0
                plain_.append(reinterpret_cast<const char *>(&v), sizeof v);
                break;
            }
            case kString:
                plain_.append(key + e->disp, strnlen(key + e->disp, static_cast<size_t>(e->size)));
                plain_.push_back('\0');
                break;
            case kIntegerRange: {
                const int64_t s = key_long(key, e->disp), t = key_long(key, e->disp + 8);
                spans_.push_back({true, s, t, static_cast<double>(s), static_cast<double>(t)});
                break;
            }
            case kRealRange: {
                const double s = key_double(key, e->disp), t = key_double(key, e->disp + 8);
                if (std::isnan(s) || std::isnan(t)) return false;
                spans_.push_back({false, 0, 0, s, t});
                break;
            }
            default:
                return false;
            }
        }
        hash_ = std::hash<std::string_view>()(plain_);
        if (hash_ == 0) hash_ = 1;
        return true;
    }

    Dbjig *jig_ = nullptr;
    std::vector<char> key_;
    std::string plain_;
    std::vector<Span> spans_;
    uint64_t hash_ = 0;
    std::vector<Slot> slots_;
    size_t used_ = 0;
    std::vector<std::vector<Span>> groups_;
    size_t groups_used_ = 0;
    bool any_ = false;  // a waiting record whose values could match anything
    enum class Known { no, none, values } known_ = Known::no;
};

// One batch: the table under its locks, the records waiting to be
// written, and where their results go.
class Batch {
  public:
    Batch(CheckedTable &checked, lg_storage::TableFileLock &locked, long *results)
        : checked_(checked), locked_(locked), results_(results),
          size_(static_cast<size_t>(checked.relation->size)) {
        for (int which = 0; which < 3; which++)
            if (maxtbl(checked.keys[which]) > 0)
                waiting_keys_[which] = std::make_unique<WaitingKeys>(checked.table, checked.keys[which]);
    }

    // The table's records, read under the lock: false when they can't be.
    bool count() { return dbquery(checked_.table, dbRECORD_COUNT, &count_) >= 0; }

    // Record i, in the scratch record: its result, or not yet known when
    // it waits to be written.
    void add(long i) {
        results_[i] = dbINVALID;
        forget();
        for (int which = 0; which < 3; which++) {
            if (!key_checked(checked_, which)) continue;
            // Those waiting are then in the file, or failed as their own
            // appends would have.
            if (!waiting_.empty() && waiting_keys_[which]->may_match(checked_.db)) write();
            if (count_ == 0) continue;
            // After its first check the key's index is kept up to date
            // here: only this batch appends while the lock is held.
            // Without locking others may append at any time, and the file
            // is looked at for each check as dbaddchk looks.
            const long found = check_key(checked_, which, !indexed_[which] || unlocked_);
            indexed_[which] = true;
            if (found != kNoMatch) {
                results_[i] = found;
                return;
            }
        }
        // The first id of a name a process draws lies above every id the
        // table holds, and those waiting are the table's too.
        if (!waiting_.empty() && !(checked_.database->lastids && getarr(checked_.database->lastids, checked_.idname)) &&
            id_to_draw(checked_))
            write();
        RestoredField id_text;
        if (complete_record(checked_, id_text) != 0) {
            results_[i] = dbINVALID;
            return;
        }
        // A drawn id is part of the record now.
        if (id_text.kept()) forget();
        // What the append refuses, refused now: the separator is put in by
        // the append, the rest must be text.
        const size_t checked = size_ - (checked_.relation->recsep ? 1 : 0);
        if (!lg_storage::records_text_allowed(checked_.scratch, checked, checked_.relation)) {
            results_[i] = dbINVALID;
            return;
        }
        const size_t at = staged_.size();
        staged_.resize(at + size_);
        lg_storage::stage_record(checked_.relation, checked_.scratch, staged_.data() + at);
        waiting_.push_back(i);
        for (auto &keys : waiting_keys_)
            if (keys) keys->add(checked_.db);
        // An empty table has no mapping, and every use of its scratch
        // record then looks at the file again: its first record is
        // written at once.
        if (staged_.size() >= kWaitingBytes || !lg_resolve::table_data(checked_.slot)) write();
    }

    // Writes the waiting records, gives them their results and brings the
    // table's indexes up to date: false when the write failed.
    bool write() {
        if (waiting_.empty()) return true;
        const long n = static_cast<long>(waiting_.size());
        // The messages of a batch that can't be written are those of its
        // records' own appends, made one by one below.
        const int mark = elog_mark();
        bool in_file = false;
        const long first = lg_storage::append_records(checked_.database, checked_.slot, staged_.data(), n, &in_file);
        bool ok = first >= 0;
        last_written_ = waiting_.back();
        if (ok) {
            for (long j = 0; j < n; j++) results_[waiting_[static_cast<size_t>(j)]] = first + j;
        } else if (in_file) {
            for (long i : waiting_) results_[i] = dbINVALID;
        } else {
            elog_flush(0, mark);
            ok = write_one_by_one();
        }
        waiting_.clear();
        staged_.clear();
        for (auto &keys : waiting_keys_)
            if (keys) keys->clear();
        if (!count()) count_ = 0;
        // Whatever reached the file is in the indexes, as each append
        // would have put it.
        offer(count_ - 1);
        return ok;
    }

    void forget() {
        for (auto &keys : waiting_keys_)
            if (keys) keys->forget();
    }

    // The last record of the batch written (or that failed to be), or -1.
    long last_written() const { return last_written_; }

  private:
    // Each waiting record appended on its own, as dbaddchk appends it.
    bool write_one_by_one() {
        bool ok = true;
        for (size_t j = 0; j < waiting_.size(); j++) {
            const long r = lg_storage::add_record(checked_.table, staged_.data() + j * size_, locked_);
            results_[waiting_[j]] = r;
            ok = ok && r >= 0;
        }
        return ok;
    }

    // The records up to last offered to every index the table holds.
    void offer(long last) {
        Dbptr added = checked_.table;
        added.record = last;
        applyarr(checked_.slot->index_arr, [](const char *name, void *index, void *at) {
            add2index(const_cast<char *>(name), static_cast<Dbindex *>(index), static_cast<Dbptr *>(at));
        }, &added);
    }

    CheckedTable &checked_;
    lg_storage::TableFileLock &locked_;
    long *results_;
    const size_t size_;
    long count_ = 0;
    long last_written_ = -1;
    bool indexed_[3] = {false, false, false};
    const bool unlocked_ = checked_.database->locks == DB_LOCKS_NONE;
    std::vector<char> staged_;   // the waiting records, as they will be written
    std::vector<long> waiting_;  // their places in the batch
    std::unique_ptr<WaitingKeys> waiting_keys_[3];
};

// The batch one record at a time, for a table a batch can't write itself.
long one_by_one(Dbptr db, char *const *records, long n, long *results, bool stop_at_conflict) {
    for (long i = 0; i < n; i++) {
        results[i] = dbaddchk(db, records[i]);
        if (stop_at_conflict && results[i] <= -103) return i + 1;
    }
    return n;
}

}  // namespace

namespace lg_keys {

long add_checked(Dbptr db, char *const *records, long n, long *results, bool stop_at_conflict) {
    if (n <= 0) return 0;
    CheckedTable checked;
    // A pointer that names no table refuses every record, each with its
    // message; so does a table in memory, which has no file to write.
    if (!find_checked_table(db, checked) || checked.relation->transient)
        return one_by_one(db, records, n, results, stop_at_conflict);
    lg_resolve::TableLock serial(checked.slot);
    if (!prepare_records(checked)) return one_by_one(db, records, n, results, stop_at_conflict);
    lg_storage::TableFileLock locked(checked.database, checked.slot);
    // A table whose file can't be had, or can't be written, is left to the
    // one-record path, whose append says why each time.
    Batch batch(checked, locked, results);
    if (!locked.take_making_file() || checked.slot->fd < 0 || !checked.slot->writeable || !batch.count()) {
        locked.release();
        return one_by_one(db, records, n, results, stop_at_conflict);
    }
    long done = 0;
    for (; done < n; done++) {
        place_record(checked, records[done]);
        batch.add(done);
        if (stop_at_conflict && results[done] <= -103) {
            done++;
            break;
        }
    }
    batch.write();
    // Every record written is in the file, but dbaddchk would have said
    // that the last one failed.
    if (locked.release() != 0 && batch.last_written() >= 0) results[batch.last_written()] = dbINVALID;
    return done;
}

}  // namespace lg_keys
