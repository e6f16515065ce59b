// The printf formats that turn field values into record text: checking a
// schema's format before it reaches printf, and formatting with the "C"
// decimal point whatever locale the program runs in.
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "storage/p_storage.h"

namespace {

enum class Kind { integer, real, text, none };

Kind kind_of(int type) {
    switch (type) {
    case dbINTEGER:
    case dbYEARDAY:
        return Kind::integer;
    case dbREAL:
    case dbTIME:
        return Kind::real;
    case dbSTRING:
        return Kind::text;
    default:
        return Kind::none;
    }
}

bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\''; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// strchr also matches the terminating null of its set, so null is ruled out first; otherwise the
// scan in checked_format would run past the end of the format.
bool is_length(char c) { return c && std::strchr("hlLqjzt", c) != nullptr; }

}  // namespace

namespace lg_storage {

// Rebuilds the format in a local string, so out changes only on success. A '*' width or a
// positional '$' lands where the letter is expected and is refused, since either would change
// which arguments printf reads.
bool checked_format(const char *fmt, int type, std::string &out) {
    const Kind kind = kind_of(type);
    if (kind == Kind::none) return false;
    if (!fmt || !*fmt) {
        out = kind == Kind::integer ? "%ld" : kind == Kind::real ? "%e" : "%s";
        return true;
    }
    std::string result;
    int conversions = 0;
    for (const char *p = fmt; *p;) {
        if (*p != '%') {
            result += *p++;
            continue;
        }
        if (p[1] == '%') {
            result += "%%";
            p += 2;
            continue;
        }
        // One conversion: %[flags][width][.precision][length]letter.
        const char *start = p++;
        while (is_flag(*p)) p++;
        while (is_digit(*p)) p++;
        if (*p == '.') {
            p++;
            while (is_digit(*p)) p++;
        }
        const char *modifiers = p;
        while (is_length(*p)) p++;
        const char letter = *p;
        // A format that ends inside a conversion, such as "%5", must stop here, because strchr
        // would find the null letter in each set.
        if (!letter) return false;
        bool fits = false;
        if (kind == Kind::integer) fits = std::strchr("diouxX", letter) != nullptr;
        if (kind == Kind::real) fits = std::strchr("eEfFgGaA", letter) != nullptr;
        // Text takes no length modifier: with %ls printf would expect wide characters.
        if (kind == Kind::text) fits = letter == 's' && modifiers == p;
        if (!fits || ++conversions > 1) return false;
        // The schema's own length modifier is dropped and integers get 'l', so the value passed
        // must be a long: "%-8hd" becomes "%-8ld", and "%10.3lf" becomes "%10.3f".
        result.append(start, static_cast<size_t>(modifiers - start));
        if (kind == Kind::integer) result += 'l';
        result += letter;
        p++;
    }
    if (conversions != 1) return false;
    out = std::move(result);
    return true;
}

int format_value(char *buf, size_t room, const char *fmt, ...) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // uselocale switches the calling thread only, so other threads keep their locale. If newlocale
    // failed, the text is formatted in the current one.
    locale_t previous = c_locale ? uselocale(c_locale) : static_cast<locale_t>(nullptr);
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, room, fmt, ap);
    va_end(ap);
    if (previous) uselocale(previous);
    // As vsnprintf counts it: n of room or more means the text was cut short, and a negative n
    // means an error.
    return n;
}

}  // namespace lg_storage
