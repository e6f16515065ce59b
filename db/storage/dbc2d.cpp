// Binary value to field text, in place in the record: formatted, cut to the
// field's width or blank-padded, with the rule that tells a harmless cut
// (trailing fraction zeros, trailing blanks) from a lost value.
#include <cstring>
#include <string>

#include "storage/p_storage.h"

namespace {

constexpr size_t kTextRoom = 1024;  // the formatted text of one value

// Writes n bytes of text into the field, cut or blank-padded to width.
void place(char *location, long width, const char *text, size_t n) {
    if (width <= 0) return;
    const size_t w = static_cast<size_t>(width);
    const size_t kept = n < w ? n : w;
    std::memcpy(location, text, kept);
    std::memset(location + kept, ' ', w - kept);
}

// Cutting a formatted number loses nothing when what stays holds the
// decimal point (so the integer digits are all there), no exponent was
// reached, and only zeros fall off.
bool number_cut_is_harmless(const char *text, size_t n, size_t width) {
    bool point = false;
    for (size_t i = 0; i < width; i++) {
        if (text[i] == 'e' || text[i] == 'E') return false;
        if (text[i] == '.') point = true;
    }
    if (!point) return false;
    for (size_t i = width; i < n; i++)
        if (text[i] != '0') return false;
    return true;
}

}  // namespace

extern "C" {

int dbc2d(Dbvalue *value, char *location, int length, char *fmt, int type) {
    const size_t width = length > 0 ? static_cast<size_t>(length) : 0;
    switch (type) {
    case dbINTEGER:
    case dbYEARDAY:
    case dbREAL:
    case dbTIME: {
        std::string format;
        if (!lg_storage::checked_format(fmt, type, format)) {
            elog_log(0, "format '%s' can't print a value of type %d\n", okstr(fmt), type);
            return dbINVALID;
        }
        char room[kTextRoom];
        char *text = room;
        const bool integer = type == dbINTEGER || type == dbYEARDAY;
        int full = integer ? lg_storage::format_value(text, sizeof room, format.c_str(), value->i)
                           : lg_storage::format_value(text, sizeof room, format.c_str(), value->d);
        if (full < 0) full = 0;
        size_t n = static_cast<size_t>(full) < kTextRoom ? static_cast<size_t>(full) : kTextRoom - 1;
        // A field wider than the room gets the whole text its format makes
        // (the schema compiler bounds formats by the field's width).
        std::string wide;
        if (n < static_cast<size_t>(full) && width > n) {
            wide.resize(static_cast<size_t>(full));
            if (integer)
                lg_storage::format_value(wide.data(), wide.size() + 1, format.c_str(), value->i);
            else
                lg_storage::format_value(wide.data(), wide.size() + 1, format.c_str(), value->d);
            text = wide.data();
            n = wide.size();
        }
        place(location, length, text, n);
        if (n <= width) return 0;
        if (!integer && number_cut_is_harmless(text, n, width)) return 0;
        return 1;
    }
    case dbSTRING: {
        const char *s = value->t ? value->t : "";
        size_t n = std::strlen(s);
        place(location, length, s, n);
        return n > width && !lg_storage::only_blanks(s + width) ? 1 : 0;
    }
    case dbDBPTR: {
        // A field narrower than a pointer gets what fits, and says so.
        const size_t n = width < sizeof(Dbptr) ? width : sizeof(Dbptr);
        std::memcpy(location, &value->db, n);
        return n < sizeof(Dbptr) ? 1 : 0;
    }
    default:
        elog_log(0, "bad type %d\n", type);
        return dbINVALID;
    }
}

}  // extern "C"
