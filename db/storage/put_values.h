// What dbputv and dbaddv share: writing a list of named, typed values into
// one record (a table's record, or the scratch record of a record to be
// added), with the load-date stamp and the overflow reports.
#pragma once

#include <cstdarg>

#include "p_resolve.h"

namespace lg_storage {

// Whose record the values go to; it decides the wording of the reports and
// whether the table file's times are touched.
enum class PutTarget {
    existing_record,  // dbputv: a record of the table (or its scratch record)
    new_record,       // dbaddv: the scratch record of a record to be added
};

// Where the (field name, value) pairs come from: the C calls' argument
// list, or another binding's arguments, read one pair at a time in order.
class ValueSource {
  public:
    // The next field name, or null at the end of the list.
    virtual const char *next_name() = 0;
    // The value of the pair just named, by the field's type: .i for
    // dbINTEGER and dbYEARDAY, .d for dbREAL and dbTIME, .t for dbSTRING,
    // .db for dbDBPTR (no other type is asked for).
    virtual void next_value(int type, Dbvalue *value) = 0;
    // The call named in "Can't resolve db pointer in ..." reports.
    virtual const char *caller(bool adding) const { return adding ? "dbaddv" : "dbputv"; }

  protected:
    ~ValueSource() = default;
};

// The pairs of a C variadic call: a name (char *), then a long, double,
// char * or Dbptr by the field's type.
class VaListValues final : public ValueSource {
  public:
    explicit VaListValues(va_list *ap) : ap_(ap) {}
    const char *next_name() override { return va_arg(*ap_, char *); }
    void next_value(int type, Dbvalue *value) override {
        switch (type) {
        case dbINTEGER:
        case dbYEARDAY: value->i = va_arg(*ap_, long); break;
        case dbREAL:
        case dbTIME: value->d = va_arg(*ap_, double); break;
        case dbSTRING: value->t = va_arg(*ap_, char *); break;
        default: value->db = va_arg(*ap_, Dbptr); break;
        }
    }

  private:
    va_list *ap_;
};

// Writes the (field name, value) pairs of values, ended by a null name, into
// record db (field dbALL), resolved as record.  The first time a base
// table is met its load-date field, when the schema names one, is stamped
// with the time of this call and (for a record of the file, not a scratch
// record) the file's times are set to now.  Overflows are reported at once
// and do not fail the call.  0, or dbINVALID after registering why; fields
// written before a failure stay written.
int put_values(Dbptr db, const lg_resolve::Resolved &record, PutTarget target, ValueSource &values);

// dbputv and dbaddv with their pairs from values.
int dbputv_values(Dbptr db, const char *tablename, ValueSource &values);
long dbaddv_values(Dbptr db, const char *tablename, ValueSource &values);

// The record dbputv and dbaddv write to: db resolved into *record; whether
// that reached a record or a field (the caller says what went wrong).
inline bool resolve_record(Dbptr db, lg_resolve::Resolved *record) {
    const int level = lg_resolve::resolve(db, *record);
    return level == dbRECORD_LEVEL || level == dbFIELD_LEVEL;
}

// The read-only refusal shared by the writers: a table whose file is open
// but not writeable, unless the record written is its scratch record.
bool refuses_update(const Table *table, bool scratch);

}  // namespace lg_storage
