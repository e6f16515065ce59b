// What the time files of the host library share: proleptic Gregorian
// calendar arithmetic, the range of times the readers accept, and the time
// zones read from the zone database (TZif files and their POSIX rules).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lg_host {

// ---- Calendar: days are counted from 1970-01-01 (day 0), years are
// astronomical (year 0 is 1 BC), months 1..12.

int64_t floor_div(int64_t a, int64_t b);  // rounds toward minus infinity; b > 0
bool is_leap_year(int64_t y);
int days_in_month(int64_t y, int m);
int days_in_year(int64_t y);
// Valid for |y| up to about 1e15; m and d must be in range.
int64_t days_from_civil(int64_t y, int m, int d);
int weekday_of_days(int64_t days);  // 0 = Sunday
void civil_from_days(int64_t days, int64_t *y, int *m, int *d);

// The times that str2epoch reads and that every rendering reads back:
// 0001-01-01 00:00:00 up to (not including) 10000-01-01 00:00:00 UTC,
// after rounding to the millisecond.
constexpr double kFirstTime = -62135596800.0;
constexpr double kEndTime = 253402300800.0;
// Renderings work from the time in whole milliseconds; beyond this many
// seconds from 1970 that no longer fits exactly and a time is shown as a
// plain number instead.
constexpr double kRenderLimit = 1e15;

// t in whole milliseconds, rounded once from its exact value to the
// nearest (ties to even), as printf's "%.3f" rounds it: so a time shown
// as a number and as a date shows the same millisecond.  |t| below
// kRenderLimit.  (t * 1000 + 0.5 rounds twice: 1700000000.0015, just
// below .0015, became .002 as a date and stayed .001 as a number.)
int64_t rounded_milliseconds(double t);

// ---- Time zones.

struct TimeType {
    int32_t utoff = 0;   // seconds east of UTC
    bool isdst = false;
    std::string abbr;    // "PST", "CEST", "+0330", ...
};

// One date of a POSIX TZ rule: Jn, n or Mm.w.d, plus a local time of day
// (seconds, may be negative or past 24 hours).
struct RuleDate {
    enum Kind { julian_no_leap, zero_based, month_week_day } kind = month_week_day;
    int day = 0;      // n of Jn (1..365) or of n (0..365)
    int month = 0, week = 0, weekday = 0;
    int32_t time = 7200;
};

// A POSIX TZ rule, the footer of a TZif file: standard time, and
// optionally daylight time with the dates it starts and ends.
struct PosixRule {
    TimeType std_type;
    bool has_dst = false;
    TimeType dst_type;
    RuleDate start, end;
};

struct Zone {
    std::string name;
    std::vector<int64_t> times;        // transition instants, ascending
    std::vector<uint8_t> type_index;   // the type in effect from each transition
    std::vector<TimeType> types;       // at least one
    bool has_rule = false;             // rule for instants past the last transition
    PosixRule rule;
};

// Reads a TZif image (version 1, or 2 and later with 64-bit data and a
// footer rule).  false with the reason in why for anything malformed.
bool parse_tzif(const unsigned char *data, size_t size, Zone &zone, std::string &why);
// Reads the TZif file at path (regular files of at most 1 MiB).
bool read_tzfile(const std::string &path, Zone &zone, std::string &why);
// Reads a POSIX TZ rule such as "CET-1CEST,M3.5.0,M10.5.0/3".
bool parse_posix_rule(const std::string &text, PosixRule &rule);
// The local time type in effect at instant t (seconds since 1970 UTC).
TimeType zone_type_at(const Zone &zone, int64_t t);
// The instant at which the zone's clocks show local seconds `local`.  An
// ambiguous local time (clocks set back) gives the earlier instant; one
// skipped by clocks set forward is read with the offset in effect before.
int64_t local_to_utc(const Zone &zone, int64_t local);

// Names the zone reader accepts: components of [A-Za-z0-9_+-] joined by
// single "/", none leading or trailing, at most 255 characters.
bool valid_zone_name(const char *name);
// True for the names that mean UTC without the zone database:
// "", "UTC", "GMT" and "Z" (any case).
bool is_utc_name(const char *name);
// The zone of that name from the zone database (/usr/share/zoneinfo),
// loaded once per process and shared; the UTC names give a built-in zone.
// nullptr, with the reason in why, for a bad name or an unknown or damaged
// zone.  Safe to call from several threads.
std::shared_ptr<const Zone> find_zone(const char *name, std::string &why);

// ---- Reading times (the engine behind str2epoch and its relatives).
// true and *t for a readable text; otherwise false, with why naming a zone
// problem when that was the cause (else left empty).
bool read_time(const char *text, double *t, std::string &why);

// ---- Rendering: t in the given zone with strftime-like codes.  The text
// is appended to out.
void render_time(double t, const char *fmt, const Zone &zone, std::string &out);

// Text of a time for messages: at most 80 characters, longer ones cut and
// ended by "...".
std::string quoted_text(const char *s);

}  // namespace lg_host
