// Field text to binary value, read straight from the record: integers and
// year-days through atol, reals strictly, times leniently (a date text
// reads as its epoch time), strings without their trailing blanks.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "p_host.h"
#include "storage/p_storage.h"
#include "storage/small_buffer.h"

namespace {

// A terminated copy of a field, on the stack when it is small; its
// trailing blanks left out when strip is set.
class FieldText {
  public:
    FieldText(const char *location, int length, bool strip)
        : n_(length > 0 ? static_cast<size_t>(length) : 0), text_(n_, "field text") {
        if (strip) {
            copystrip(text_.get(), location, static_cast<long>(n_));
        } else {
            std::memcpy(text_.get(), location, n_);
            text_.get()[n_] = '\0';
        }
    }
    char *get() { return text_.get(); }

  private:
    size_t n_;
    lg_storage::SmallBuffer<128> text_;
};

// The number at the start of s (after blanks), when nothing but blanks
// follows it.
bool read_number(char *s, double *d) {
    char *end = s;
    *d = fix_strtod(s, &end);
    return end != s && lg_storage::only_blanks(end);
}

}  // namespace

extern "C" {

int dbd2c(char *location, int length, Dbvalue *value, int type) {
    switch (type) {
    case dbINTEGER:
    case dbYEARDAY:
    case DB_OFFDATE_TYPE: {
        FieldText text(location, length, false);
        value->i = std::atol(text.get());
        return 0;
    }
    case dbREAL: {
        FieldText text(location, length, true);
        return read_number(text.get(), &value->d) ? 0 : dbINVALID;
    }
    case dbTIME: {
        FieldText text(location, length, true);
        double t;
        if (read_number(text.get(), &t)) {
            value->d = t;
            return 0;
        }
        const char *s = text.get();
        while (*s == ' ' || *s == '\t') s++;
        if (!*s || std::strcmp(s, "-") == 0)
            t = 0.0;
        else if (!is_epoch_string(s, &t))
            t = HUGE_VAL;  // what a failed date reading gives, without its message
        value->d = t;
        return 0;
    }
    case dbSTRING:
        copystrip(value->s, location, length > 0 ? length : 0);
        return 0;
    case dbDBPTR: {
        const size_t width = length > 0 ? static_cast<size_t>(length) : 0;
        const size_t n = width < sizeof(Dbptr) ? width : sizeof(Dbptr);
        std::memcpy(&value->db, location, n);
        return 0;
    }
    default:
        elog_log(0, "invalid type code %d", type);
        return dbINVALID;
    }
}

}  // extern "C"
