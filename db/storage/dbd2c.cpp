// Field text to binary value, read straight from the record: integers and
// year-days through atol, reals strictly, times leniently (a date text
// reads as its epoch time), strings without their trailing blanks.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "p_host.h"
#include "storage/p_storage.h"

namespace {

constexpr int kOffdateKey = -357;  // key component type of an offdate field

// A terminated copy of a field, on the stack when it is small.
class FieldText {
  public:
    FieldText(const char *location, int length, bool strip) {
        const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
        text_ = n < sizeof small_ ? small_ : static_cast<char *>(lg_malloc(n + 1, "field text"));
        if (strip)
            copystrip(text_, location, static_cast<long>(n));
        else {
            std::memcpy(text_, location, n);
            text_[n] = '\0';
        }
    }
    ~FieldText() {
        if (text_ != small_) std::free(text_);
    }
    FieldText(const FieldText &) = delete;
    FieldText &operator=(const FieldText &) = delete;
    char *get() { return text_; }

  private:
    char small_[128];
    char *text_;
};

bool only_blanks(const char *s) {
    for (; *s; s++)
        if (*s != ' ' && *s != '\t') return false;
    return true;
}

// The number at the start of s (after blanks), when nothing but blanks
// follows it.
bool read_number(char *s, double *d) {
    char *end = s;
    *d = fix_strtod(s, &end);
    return end != s && only_blanks(end);
}

}  // namespace

extern "C" {

int dbd2c(char *location, int length, Dbvalue *value, int type) {
    switch (type) {
    case dbINTEGER:
    case dbYEARDAY:
    case kOffdateKey: {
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
