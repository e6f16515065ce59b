// The library's functions in SQL.  Each takes its arguments as numbers (a
// text that reads as one counts) and computes as the expression evaluator
// does, through the same host calls: angles in degrees, times in epoch
// seconds.  A NULL argument, or one that is no number, gives NULL; so does
// an answer the library marks as none (a phase without an arrival, a
// latitude beyond the poles, a text that is no time, a date off the
// calendar), where the evaluator fails or hands the mark on.
#include "sql_functions.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "lg/host.h"
#include "library_messages.h"

namespace lg_sql {

namespace {

// Multiplying by this turns degrees into radians for the host calls, and dividing turns radians
// back: pi / 2 divided by it is 90.
constexpr double kDegree = M_PI / 180;

// The arguments from `from` on as numbers, or false (the result set NULL).
bool numbers(sqlite3_context *context, int argc, sqlite3_value **argv, int from, double *out) {
    for (int i = from; i < argc; i++) {
        // Numeric affinity is applied first, so the text '12.5' comes back as a float and passes,
        // while 'abc' stays text and a NULL stays NULL, and both end the call.
        const int type = sqlite3_value_numeric_type(argv[i]);
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
            sqlite3_result_null(context);
            return false;
        }
        // Each number is stored at its argument's own index: with from = 1 the slots out[1] and up
        // are filled and out[0] is left unset. The array needs argc slots.
        out[i] = sqlite3_value_double(argv[i]);
    }
    return true;
}

// Infinity and NaN both become NULL, so no caller needs a test of its own before handing over a
// computed value.
void real_result(sqlite3_context *context, double v) {
    if (std::isfinite(v)) sqlite3_result_double(context, v);
    else sqlite3_result_null(context);
}

// A new text of the host's (the caller's to free), or NULL for none.
void owned_text_result(sqlite3_context *context, char *text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy before the text is freed below.
    if (text) sqlite3_result_text(context, text, -1, SQLITE_TRANSIENT);
    else sqlite3_result_null(context);
    std::free(text);
}

// The mark is tested by equality before anything else, since real_result would hand over a finite
// one as if it were a time or a slowness.
void phase_result(sqlite3_context *context, double answer) {
    if (answer == LG_NO_ARRIVAL) sqlite3_result_null(context);
    else real_result(context, answer);
}

// The messages a call registers are its own business here: NULL says it.
struct Quiet {
    LibraryMessages messages;
    // The destructor runs on every way out of a function, so one declared ahead of the library
    // calls covers the early returns too.
    ~Quiet() { messages.take(); }
};

// The host's dist works in radians and gives distance and azimuth together; the azimuth is dropped
// here, as the distance is in azimuth_fn.
void distance_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    double a[4];
    if (!numbers(context, argc, argv, 0, a)) return;
    double delta = 0, az = 0;
    dist(a[0] * kDegree, a[1] * kDegree, a[2] * kDegree, a[3] * kDegree, &delta, &az);
    real_result(context, delta / kDegree);
}

void azimuth_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    double a[4];
    if (!numbers(context, argc, argv, 0, a)) return;
    double delta = 0, az = 0;
    dist(a[0] * kDegree, a[1] * kDegree, a[2] * kDegree, a[3] * kDegree, &delta, &az);
    real_result(context, az / kDegree);
}

// One body serves two SQL functions: the template argument picks which of latlon's two outputs is
// returned, and the other is dropped.
template <bool kLatitude>
void point_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    double a[4];
    if (!numbers(context, argc, argv, 0, a)) return;
    double lat = 0, lon = 0;
    latlon(a[0] * kDegree, a[1] * kDegree, a[2] * kDegree, a[3] * kDegree, &lat, &lon);
    real_result(context, (kLatitude ? lat : lon) / kDegree);
}

// The host function is a template argument, so each instance has the plain signature SQLite calls
// and needs no user data.
template <double (*F)(double)>
void unary_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    double a[1];
    if (numbers(context, argc, argv, 0, a)) real_result(context, F(a[0]));
}

// Both arguments go to the host call as they stand, with no conversion to radians, unlike those of
// distance_fn.
template <double (*F)(double, double)>
void phase_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    double a[2];
    Quiet quiet;
    if (numbers(context, argc, argv, 0, a)) phase_result(context, F(a[0], a[1]));
}

// The first argument is a phase name and must not go through the number test, so numbers starts at
// 1 and the values are a[1] and a[2].
template <double (*F)(const char *, double, double)>
void named_phase_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    double a[3];
    Quiet quiet;
    // A number given as the name is read as its text. The pointer stays valid below because
    // numbers converts only the later arguments.
    const unsigned char *phase = sqlite3_value_text(argv[0]);
    if (!phase) {
        sqlite3_result_null(context);
        return;
    }
    if (numbers(context, argc, argv, 1, a)) phase_result(context, F(reinterpret_cast<const char *>(phase), a[1], a[2]));
}

// The geographic region of a point, or 0 (NULL) for none.
bool region(sqlite3_context *context, int argc, sqlite3_value **argv, int *grn) {
    double a[2];
    if (!numbers(context, argc, argv, 0, a)) return false;
    *grn = grnumber(a[0], a[1]);
    // Zero passes as a region number; only a negative one gives NULL. When region returns false
    // the result is already set, so callers just return.
    if (*grn >= 0) return true;
    sqlite3_result_null(context);
    return false;
}

void grn_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    Quiet quiet;
    int grn = 0;
    if (region(context, argc, argv, &grn)) sqlite3_result_int(context, grn);
}

void srn_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    Quiet quiet;
    int grn = 0;
    if (!region(context, argc, argv, &grn)) return;
    // The second number is derived from the first and not from the point, so it can be none even
    // where the region was found; that also gives NULL.
    const int srn = srnumber(grn);
    if (srn >= 0) sqlite3_result_int(context, srn);
    else sqlite3_result_null(context);
}

// An empty name counts as none. The text is copied because it can lie in a buffer on the caller's
// stack, gone once that function returns.
void name_result(sqlite3_context *context, const char *name) {
    if (*name) sqlite3_result_text(context, name, -1, SQLITE_TRANSIENT);
    else sqlite3_result_null(context);
}

void grname_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    Quiet quiet;
    int grn = 0;
    char name[136] = "";
    if (region(context, argc, argv, &grn)) name_result(context, grname(grn, name));
}

void srname_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    Quiet quiet;
    int grn = 0;
    char name[136] = "";
    if (region(context, argc, argv, &grn)) name_result(context, srname(srnumber(grn), name));
}

void epoch_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    double a[1];
    // Here numbers only checks the argument. The value is read again as an integer, so a fraction
    // is cut off: 1992001.7 is taken as 1992001.
    if (numbers(context, argc, argv, 0, a)) real_result(context, epoch(sqlite3_value_int64(argv[0])));
}

void yearday_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    double a[1];
    if (!numbers(context, argc, argv, 0, a)) return;
    const long yd = yearday(a[0]);
    // A negative day from the library is its sign of no answer and becomes NULL.
    if (yd >= 0) sqlite3_result_int64(context, yd);
    else sqlite3_result_null(context);
}

void date2e_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    double a[4];
    Quiet quiet;
    if (!numbers(context, argc, argv, 0, a)) return;
    for (int i = 0; i < 3; i++) {
        // The bound keeps the casts to long below within range, as casting a double too large for
        // the type is undefined. The negated test also refuses NaN, which a plain >= would let
        // through.
        if (!(std::fabs(a[i]) < 1e15)) {
            sqlite3_result_null(context);
            return;
        }
    }
    // Fractions of the year, month and day are cut off here, while those of the seconds in a[3]
    // are kept.
    const long year = static_cast<long>(a[0]);
    const long doy = mday2doy(year, static_cast<long>(a[1]), static_cast<long>(a[2]));
    if (doy == LONG_MIN) {
        sqlite3_result_null(context);
        return;
    }
    // The seconds are added to the start of the day and may run past it: (1970, 1, 2, 30) is day 2
    // of the year, so 86400 + 30 = 86430.
    real_result(context, h2e(year, doy, 0, 0, 0.0) + a[3]);
}

// F must return text allocated with malloc, or null, because owned_text_result frees it.
template <char *(*F)(double)>
void time_text_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    double a[1];
    if (numbers(context, argc, argv, 0, a)) owned_text_result(context, F(a[0]));
}

// The time of an argument: a number, or a text read as the library reads
// times; false (NULL set) when it is neither.
bool time_of(sqlite3_context *context, sqlite3_value *value, double *t) {
    // The number test comes first, so a text such as '2024' means 2024 epoch seconds and is not
    // read as a date.
    const int type = sqlite3_value_numeric_type(value);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        *t = sqlite3_value_double(value);
        return true;
    }
    const unsigned char *text = sqlite3_value_text(value);
    // The type test keeps blobs from being parsed as times; they and NULL fall through to the NULL
    // result. A return of 0 from zstr2epoch means the text was read.
    if (type == SQLITE_TEXT && text && zstr2epoch(reinterpret_cast<const char *>(text), t) == 0) return true;
    sqlite3_result_null(context);
    return false;
}

void epoch2str_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    Quiet quiet;
    double t = 0;
    if (!time_of(context, argv[0], &t)) return;
    const unsigned char *format = sqlite3_value_text(argv[1]);
    if (!format) {
        sqlite3_result_null(context);
        return;
    }
    const char *fmt = reinterpret_cast<const char *>(format);
    // The function is registered for two and three arguments; argv[2], the time zone, may be
    // touched only in the second case.
    if (argc == 2) {
        owned_text_result(context, epoch2str(t, fmt));
        return;
    }
    const unsigned char *zone = sqlite3_value_text(argv[2]);
    if (!zone) {
        sqlite3_result_null(context);
        return;
    }
    owned_text_result(context, zepoch2str(t, fmt, reinterpret_cast<const char *>(zone)));
}

// Unlike time_of, this hands even a number to the library as text: the integer 1992001 is parsed
// as the time text "1992001" and not taken as seconds.
void str2epoch_fn(sqlite3_context *context, int, sqlite3_value **argv) {
    Quiet quiet;
    double t = 0;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const unsigned char *text = sqlite3_value_text(argv[0]);
    if (text && zstr2epoch(reinterpret_cast<const char *>(text), &t) == 0) real_result(context, t);
    else sqlite3_result_null(context);
}

void now_fn(sqlite3_context *context, int, sqlite3_value **) { sqlite3_result_double(context, std_now()); }

// These wrappers have exactly the type double(double) that unary_fn's template argument asks for,
// however the host declares its own.
double deg2km_of(double d) { return deg2km(d); }
double km2deg_of(double d) { return km2deg(d); }

// SQLite refuses a call with any other number of arguments than args, which is why the functions
// index argv without looking at argc.
struct Entry {
    const char *name;
    int args;
    void (*fn)(sqlite3_context *, int, sqlite3_value **);
    bool deterministic;
};

// Some names are aliases that share one function, such as ptime and pphasetime. A function with
// two argument counts needs an entry for each, as epoch2str has.
const Entry kFunctions[] = {
    {"distance", 4, distance_fn, true},
    {"azimuth", 4, azimuth_fn, true},
    {"latitude", 4, point_fn<true>, true},
    {"longitude", 4, point_fn<false>, true},
    {"deg2km", 1, unary_fn<deg2km_of>, true},
    {"km2deg", 1, unary_fn<km2deg_of>, true},
    {"ptime", 2, phase_fn<pphasetime>, true},
    {"pphasetime", 2, phase_fn<pphasetime>, true},
    {"stime", 2, phase_fn<sphasetime>, true},
    {"sphasetime", 2, phase_fn<sphasetime>, true},
    {"pphase_slowness", 2, phase_fn<pphase_slowness>, true},
    {"sphase_slowness", 2, phase_fn<sphase_slowness>, true},
    {"phasetime", 3, named_phase_fn<phasetime>, true},
    {"phase_slowness", 3, named_phase_fn<phase_slowness>, true},
    {"grn", 2, grn_fn, true},
    {"grname", 2, grname_fn, true},
    {"gregion", 2, grname_fn, true},
    {"srn", 2, srn_fn, true},
    {"srname", 2, srname_fn, true},
    {"sregion", 2, srname_fn, true},
    {"epoch", 1, epoch_fn, true},
    {"yearday", 1, yearday_fn, true},
    {"date2e", 4, date2e_fn, true},
    {"strdate", 1, time_text_fn<strdate>, true},
    {"strtime", 1, time_text_fn<strtime>, true},
    {"strydtime", 1, time_text_fn<strydtime>, true},
    {"strtdelta", 1, time_text_fn<strtdelta>, true},
    {"epoch2str", 2, epoch2str_fn, true},
    {"epoch2str", 3, epoch2str_fn, true},
    {"str2epoch", 1, str2epoch_fn, true},
    {"now", 0, now_fn, false},
};

}  // namespace

int register_functions(sqlite3 *db) {
    for (const Entry &e : kFunctions) {
        // The flag lets SQLite compute a call with constant arguments once and use the function in
        // indexes. The clock's answer changes between calls, so now goes without it.
        const int flags = SQLITE_UTF8 | (e.deterministic ? SQLITE_DETERMINISTIC : 0);
        const int rc = sqlite3_create_function_v2(db, e.name, e.args, flags, nullptr, e.fn, nullptr, nullptr, nullptr);
        // The loop stops at the first failure; functions registered before it stay on the
        // connection.
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

}  // namespace lg_sql
