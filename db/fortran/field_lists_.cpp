// dbgetv_, dbputv_ and dbaddv_: field lists of (name, value) pairs ended by
// an integer 0, with the hidden text lengths after them.  A length is read
// only when the pair it belongs to is reached, because whether a value has
// one depends on its field's type.
#include <cstdarg>
#include <cstdlib>
#include <optional>
#include <vector>

#include "storage/bus_guard.h"
#include "storage/field_lookup.h"
#include "storage/field_read.h"
#include "storage/put_values.h"
#include "storage/record_check.h"
#include "p_fortran.h"

using lg_fortran::CText;
using lg_fortran::dbptr_of;

namespace {

struct Pair {
    const void *name;
    void *value;
};

// The pairs of one call, then its hidden lengths in order.
class FieldList {
  public:
    // Reads the pairs from *ap up to the name that is an integer 0; the
    // lengths follow in *ap.
    FieldList(const void *table, va_list *ap) : ap_(ap), table_(table) {
        for (;;) {
            const void *name = va_arg(*ap, const void *);
            if (_ptr2zero(name)) break;
            pairs_.push_back(Pair{name, va_arg(*ap, void *)});
        }
        if (!_ptr2zero(table)) table_len_ = next_length();
        else table_ = nullptr;
    }
    ~FieldList() {
        for (char *text : texts_) std::free(text);
    }
    FieldList(const FieldList &) = delete;
    FieldList &operator=(const FieldList &) = delete;

    // The table to look up, or null to keep the pointer's.
    char *table() {
        if (!table_) return nullptr;
        char *name = keep(newcs(static_cast<const char *>(table_), static_cast<long>(table_len_)));
        return *name ? name : nullptr;
    }
    size_t count() const { return pairs_.size(); }
    void *value(size_t i) const { return pairs_[i].value; }
    // Name i as a terminated text; reads its hidden length.  A zero length
    // in the first name's place is that of a table given as '' (which may
    // look like an integer 0), so it is passed over.
    char *name(size_t i) {
        size_t n = next_length();
        if (i == 0 && n == 0) n = next_length();
        return keep(newcs(static_cast<const char *>(pairs_[i].name), static_cast<long>(n)));
    }
    size_t next_length() { return va_arg(*ap_, size_t); }
    char *keep(char *text) {
        texts_.push_back(text);
        return text;
    }

  private:
    va_list *ap_;
    const void *table_;
    size_t table_len_ = 0;
    std::vector<Pair> pairs_;
    std::vector<char *> texts_;
};

// The pairs of dbputv_ and dbaddv_ as the C calls' writer reads them.
class FortranValues final : public lg_storage::ValueSource {
  public:
    explicit FortranValues(FieldList &list) : list_(list) {}
    const char *next_name() override {
        if (next_ == list_.count()) return nullptr;
        current_ = next_++;
        return list_.name(current_);
    }
    void next_value(int type, Dbvalue *value) override {
        void *v = list_.value(current_);
        switch (type) {
        case dbINTEGER:
        case dbYEARDAY: value->i = *static_cast<int *>(v); break;
        case dbREAL:
        case dbTIME: value->d = *static_cast<double *>(v); break;
        case dbSTRING: {
            const size_t n = list_.next_length();
            value->t = list_.keep(newcs(static_cast<const char *>(v), static_cast<long>(n)));
            break;
        }
        default: _fdb2db(static_cast<int *>(v), &value->db); break;
        }
    }
    const char *caller(bool) const override { return "dbputv_"; }

  private:
    FieldList &list_;
    size_t next_ = 0;
    size_t current_ = 0;
};

// Reads one field into its Fortran variable; the conversion's status.
// None (registered, the variable untouched) for a field of a binary type:
// its bytes are only copied raw, so no Fortran variable could take them.
std::optional<int> get_field(const char *name, const lg_resolve::Resolved &place, void *variable, FieldList &list) {
    const int type = place.field->tableref ? dbDBPTR : place.field->ref.attr->type;
    const long length = place.length;
    Dbvalue value;
    using lg_storage::FieldRead;
    const auto status_of = [](FieldRead read) { return read == FieldRead::read ? 0 : dbINVALID; };
    switch (type) {
    case dbSTRING: {
        // The variable's length follows only now, with the pair it belongs to.
        const size_t n = list.next_length();
        std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
        const FieldRead read = lg_storage::read_field_value(place.location, length, type, &value, text.data());
        lg_fortran::put_text(static_cast<char *>(variable), n, text.data());
        int status = status_of(read);
        if (n < static_cast<size_t>(length)) status += dbINVALID;
        return read == FieldRead::shrunk ? dbINVALID : status;
    }
    case dbREAL:
    case dbTIME: {
        const int status = status_of(lg_storage::read_field_value(place.location, length, type, &value, nullptr));
        *static_cast<double *>(variable) = value.d;
        return status;
    }
    case dbDBPTR: {
        const int status = status_of(lg_storage::read_field_value(place.location, length, type, &value, nullptr));
        const int narrowed = _db2fdb(value.db, static_cast<int *>(variable));
        return status + narrowed;
    }
    case dbBOOLEAN:
    case dbINTEGER:
    case dbYEARDAY:
    case dbLINK: {
        const int status =
            status_of(lg_storage::read_field_value(place.location, length, dbINTEGER, &value, nullptr));
        const int narrowed = lg_fortran::narrow(value.i, name);
        *static_cast<int *>(variable) = narrowed;
        return status + (narrowed == dbINVALID && value.i != dbINVALID ? dbINVALID : 0);
    }
    default:
        elog_log(0, "unknown data type %d for fieldname %s", type, name);
        return std::nullopt;
    }
}

int getv(Dbptr db, FieldList &list) {
    if (char *table = list.table()) db = dblookup(db, nullptr, table, nullptr, nullptr);
    db.field = dbALL;
    lg_resolve::Resolved record;
    if (lg_resolve::resolve(db, record) != dbRECORD_LEVEL) return dbINVALID;
    if (lg_storage::bus_guard_install() != 0) return dbINVALID;
    // A record that does not end in its separator is damaged: its fields
    // would be read from the wrong bytes, as dbgetv refuses them too.
    const Relation *relation = record.relation;
    if (lg_storage::record_checked(relation, record.table, db.record)) {
        char last = relation->recsep;  // a fault here is met again by the field reads
        if (lg_storage::guarded_copy(&last, record.location + relation->size - 1, 1) && last != relation->recsep)
            return lg_storage::report_broken_record(record.database, relation, record.table, db.record, last);
    }
    lg_storage::FieldMemory *memory = lg_storage::field_memory();
    int result = 0;
    for (size_t i = 0; i < list.count(); i++) {
        const char *name = list.name(i);
        Dbptr at;
        lg_resolve::Resolved place;
        const lg_storage::FieldFound found = lg_storage::find_field(memory, db, record, name, &at, &place);
        if (found == lg_storage::FieldFound::unknown) {
            elog_log(0, "no field %s in table %s.\n", name, record.relation->name);
            return dbINVALID;
        }
        if (found == lg_storage::FieldFound::unresolved) {
            elog_log(0, "Can't resolve db pointer in dbgetv_: %ld %ld %ld %ld\n", at.database, at.table, at.field,
                     at.record);
            return dbINVALID;
        }
        const std::optional<int> status = get_field(name, place, list.value(i), list);
        // The call fails whole, as for an unknown name: the pairs after it
        // are not read.
        if (!status) return dbINVALID;
        result += *status;
    }
    return result;
}

int putv(Dbptr db, FieldList &list) {
    char *table = list.table();
    Dbptr record = table ? dblookup(db, nullptr, table, nullptr, nullptr) : db;
    record.field = dbALL;
    lg_resolve::Resolved resolved;
    if (!lg_storage::resolve_record(record, &resolved)) {
        elog_log(0, "bad db type in dbputv\n");
        return dbINVALID;
    }
    FortranValues values(list);
    return lg_storage::dbputv_values(db, table, values);
}

int addv(Dbptr db, FieldList &list) {
    FortranValues values(list);
    return lg_fortran::narrow(lg_storage::dbaddv_values(db, list.table(), values), "record number");
}

}  // namespace

// The texts of a list are freed with it, after va_end: they never point
// into the argument list.
extern "C" {

int dbgetv_(int *fdb, char *table, ...) {
    va_list ap;
    va_start(ap, table);
    FieldList list(table, &ap);
    const int result = getv(dbptr_of(fdb), list);
    va_end(ap);
    return result;
}

int dbputv_(int *fdb, char *table, ...) {
    va_list ap;
    va_start(ap, table);
    FieldList list(table, &ap);
    const int result = putv(dbptr_of(fdb), list);
    va_end(ap);
    return result;
}

int dbaddv_(int *fdb, char *table, ...) {
    va_list ap;
    va_start(ap, table);
    FieldList list(table, &ap);
    const int result = addv(dbptr_of(fdb), list);
    va_end(ap);
    return result;
}

}  // extern "C"
