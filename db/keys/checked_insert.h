// The steps of checked insertion that adding one record (dbaddchk) and
// adding a batch (checked_batch.h) share: finding the table and refusing
// what can't be added to, the check of one key against the table's
// records, and the completion of a record that passed (its id drawn, its
// keys tested for nulls).
#pragma once

#include <climits>
#include <string>

#include "p_resolve.h"

namespace lg_keys {

// The table a checked insertion adds to, as found once for its records.
struct CheckedTable {
    Dbptr db{};       // the scratch record (field dbALL)
    Dbptr table{};    // the table (field and record dbALL)
    Database *database = nullptr;
    Relation *relation = nullptr;
    Table *slot = nullptr;
    char *scratch = nullptr;
    // The primary, alternate and other keys (each may be empty).
    Tbl *keys[3] = {nullptr, nullptr, nullptr};
    const char *timedate = nullptr;
    char *idname = nullptr;  // null when the relation has no id
    const char *path = nullptr;
};

// Resolves db to its table and refuses, registering why, a pointer that
// names no table, a view and a table open read-only: false then (the
// insertion's result is dbINVALID).  The scratch record and the keys are
// found once the caller holds the table's lock (prepare_records).
bool find_checked_table(Dbptr db, CheckedTable &checked);
// The scratch record and the keys, under the table's own lock: false when
// the scratch record can't be made.
bool prepare_records(CheckedTable &checked);

// Places record in the scratch record, cut or blank-padded to the record
// size.
void place_record(const CheckedTable &checked, const char *record);

// Whether key `which` (0 primary, 1 alternate, 2 other) is checked for the
// record in the scratch record: it has texts, and the primary and
// alternate keys are not the id alone while the id is null.
bool key_checked(const CheckedTable &checked, int which);

// No record of the table matched the key: never a result of a check.
constexpr long kNoMatch = LONG_MIN;

// Checks the scratch record's key `which` against the records of the
// table: the number of one it repeats, -(103 + r) for a conflict with r
// (registered), dbINVALID, or kNoMatch when no record matched.  With
// refresh, the key's index is found (or built) and brought up to date
// with the file first; without, the caller knows it is, having kept it so
// since the last check with refresh under the same lock.
long check_key(const CheckedTable &checked, int which, bool refresh = true);

// The scratch id field's text, put back when it goes out of scope.
class RestoredField {
  public:
    RestoredField() = default;
    ~RestoredField();
    RestoredField(const RestoredField &) = delete;
    RestoredField &operator=(const RestoredField &) = delete;
    void keep(char *at, long size);
    bool kept() const { return at_ != nullptr; }

  private:
    char *at_ = nullptr;
    std::string saved_;
};

// The id field of the record in the scratch record when it is null and
// the relation has an id to draw for it, else null.
const Field *id_to_draw(const CheckedTable &checked);

// A record that passed its key checks made ready to append: a null id
// drawn (its former text kept in id_text), then its keys refused when null.
// 0, or dbINVALID after registering why.
int complete_record(const CheckedTable &checked, RestoredField &id_text);

}  // namespace lg_keys
