// The zone database reader: TZif files (version 1, and 2 and later with
// 64-bit transition times and a POSIX TZ rule as footer), the rule itself,
// and the lookups from an instant to local time and back.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "p_host.h"
#include "p_time.h"

namespace lg_host {

namespace {

// Turns the bytes of a zone database file into a Zone and answers which offset holds at a given
// instant. read_tzfile loads a whole regular file and hands it to parse_tzif, which checks each
// header and block against the bytes left, fills a local Zone and passes it out only once
// everything is accepted. A footer goes through parse_posix_rule. Later zone_type_at chooses
// between the stored transitions and that rule, and local_to_utc inverts it by trying candidate
// offsets. Failures return false with a reason in why, except in parse_posix_rule, which gives
// none.
constexpr size_t kHeaderSize = 44;
// 1048576 bytes; read_tzfile refuses a larger file before allocating memory for it.
constexpr size_t kMaxFileSize = 1 << 20;

struct Header {
    char version;
    uint32_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
};

uint32_t be32(const unsigned char *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Shifts in an unsigned value and converts at the end, so times before 1970 come out negative
// without shifting a signed number.
int64_t be64(const unsigned char *p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v = (v << 8) | p[i];
    return static_cast<int64_t>(v);
}

// The six counts are big-endian and fill bytes 20 to 43 in the order of the struct. They are taken
// as found here; read_block and parse_tzif must bound them before use.
bool read_header(const unsigned char *p, size_t left, Header &h) {
    if (left < kHeaderSize || std::memcmp(p, "TZif", 4) != 0) return false;
    h.version = static_cast<char>(p[4]);
    h.isutcnt = be32(p + 20);
    h.isstdcnt = be32(p + 24);
    h.leapcnt = be32(p + 28);
    h.timecnt = be32(p + 32);
    h.typecnt = be32(p + 36);
    h.charcnt = be32(p + 40);
    return true;
}

// Bytes of the data block after a header; time_size is 4 or 8.  The counts
// are bounded by the file size before this is called, so nothing wraps.
size_t block_size(const Header &h, size_t time_size) {
    // For example, 2 transitions, 2 types and 8 abbreviation bytes with 8-byte times, all other
    // counts 0, take 16 + 2 + 12 + 8 = 38 bytes. The leap-second records and both indicator arrays
    // count towards the size but are never interpreted.
    return size_t(h.timecnt) * time_size + h.timecnt + size_t(h.typecnt) * 6 + h.charcnt +
           size_t(h.leapcnt) * (time_size + 4) + h.isstdcnt + h.isutcnt;
}

// Fills z as it goes, so after a failure z is half filled and must be discarded. On success
// z.types is not empty, which zone_type_at relies on.
bool read_block(const unsigned char *p, size_t left, const Header &h, size_t time_size, Zone &z,
                std::string &why) {
    if (h.typecnt == 0 || h.charcnt == 0) return why = "no local time types", false;
    if (h.isstdcnt != 0 && h.isstdcnt != h.typecnt) return why = "bad standard/wall indicator count", false;
    if (h.isutcnt != 0 && h.isutcnt != h.typecnt) return why = "bad UT/local indicator count", false;
    // A transition names its type in one byte, so no type past the 256th could be reached.
    if (h.typecnt > 256) return why = "more than 256 local time types", false;
    // Guard each count against the bytes there are before multiplying.
    if (h.timecnt > left || h.typecnt > left || h.charcnt > left || h.leapcnt > left) return why = "truncated", false;
    if (block_size(h, time_size) > left) return why = "truncated", false;

    const unsigned char *times = p;
    const unsigned char *idx = times + size_t(h.timecnt) * time_size;
    const unsigned char *ttinfo = idx + h.timecnt;
    const unsigned char *chars = ttinfo + size_t(h.typecnt) * 6;

    z.times.resize(h.timecnt);
    z.type_index.resize(h.timecnt);
    for (uint32_t i = 0; i < h.timecnt; i++) {
        // The 32-bit form goes through int32_t to extend the sign: bytes FF FF FF FF mean -1, not
        // 4294967295.
        z.times[i] = time_size == 8 ? be64(times + size_t(i) * 8)
                                    : static_cast<int64_t>(static_cast<int32_t>(be32(times + size_t(i) * 4)));
        // Strictly increasing times are what the binary search in zone_type_at depends on;
        // duplicates are refused too.
        if (i > 0 && z.times[i] <= z.times[i - 1]) return why = "transition times out of order", false;
        z.type_index[i] = idx[i];
        if (idx[i] >= h.typecnt) return why = "transition names a missing time type", false;
    }
    z.types.resize(h.typecnt);
    for (uint32_t i = 0; i < h.typecnt; i++) {
        const unsigned char *t = ttinfo + size_t(i) * 6;
        int32_t utoff = static_cast<int32_t>(be32(t));
        // The one 32-bit value whose negation does not fit in 32 bits.
        if (utoff == INT32_MIN) return why = "bad UT offset", false;
        if (t[4] > 1) return why = "bad daylight indicator", false;
        if (t[5] >= h.charcnt) return why = "bad abbreviation index", false;
        const unsigned char *a = chars + t[5];
        // Abbreviations are zero-terminated texts in one shared pool, and the index may point
        // anywhere in it: in "LMT", zero, "EST", zero, index 4 gives "EST". The search stops at
        // the end of the pool, so a missing terminator is noticed instead of read past.
        const void *nul = std::memchr(a, 0, h.charcnt - t[5]);
        if (!nul) return why = "unterminated abbreviation", false;
        z.types[i].utoff = utoff;
        z.types[i].isdst = t[4] == 1;
        z.types[i].abbr.assign(reinterpret_cast<const char *>(a), static_cast<const unsigned char *>(nul) - a);
    }
    return true;
}

// ---- POSIX TZ rules.

struct RuleScanner {
    const char *p;

    // Two spellings: in angle brackets, where digits and signs may appear and one character is
    // enough, or bare letters, at least three, ending where the offset begins. "<+03>-3" gives
    // "+03" and leaves p at "-3".
    bool name(std::string &out) {
        if (*p == '<') {
            const char *s = ++p;
            while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-') p++;
            if (*p != '>' || p - s < 1) return false;
            out.assign(s, p - s);
            p++;
            return true;
        }
        const char *s = p;
        while (std::isalpha(static_cast<unsigned char>(*p))) p++;
        if (p - s < 3) return false;
        out.assign(s, p - s);
        return true;
    }

    bool number(int max, int &v) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        v = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            v = v * 10 + (*p++ - '0');
            // Checked after every digit, so a long run of digits is refused before v can overflow.
            if (v > max) return false;
        }
        return true;
    }

    // [+-]hh[:mm[:ss]] in seconds, hours up to max_hours.
    bool clock(int max_hours, int32_t &secs) {
        int sign = 1;
        if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
        int h, m = 0, s = 0;
        if (!number(max_hours, h)) return false;
        if (*p == ':') {
            p++;
            if (!number(59, m)) return false;
            if (*p == ':') {
                p++;
                if (!number(59, s)) return false;
            }
        }
        secs = sign * (h * 3600 + m * 60 + s);
        return true;
    }

    // Three forms: Mm.w.d, Jn counting from 1 and ignoring February 29, and a plain n counting
    // from 0 and including it. The optional time after "/" may be negative or run past the day:
    // "/-1" gives -3600, and the limit of 167 hours keeps it under a week. Without it the change
    // is at 02:00.
    bool date(RuleDate &d) {
        if (*p == 'M') {
            p++;
            d.kind = RuleDate::month_week_day;
            if (!number(12, d.month) || d.month < 1 || *p++ != '.') return false;
            if (!number(5, d.week) || d.week < 1 || *p++ != '.') return false;
            if (!number(6, d.weekday)) return false;
        } else if (*p == 'J') {
            p++;
            d.kind = RuleDate::julian_no_leap;
            if (!number(365, d.day) || d.day < 1) return false;
        } else {
            d.kind = RuleDate::zero_based;
            if (!number(365, d.day)) return false;
        }
        d.time = 7200;
        if (*p == '/') {
            p++;
            if (!clock(167, d.time)) return false;
        }
        return true;
    }
};

// Seconds from local midnight of January 1 of year y to the rule date.
int64_t rule_offset_in_year(const RuleDate &d, int64_t y) {
    int64_t day;  // 0-based day of the year
    switch (d.kind) {
    case RuleDate::julian_no_leap:
        // Day 60 is March 1 in every year, so from there on a leap year needs one more: J60 gives
        // index 59 in a common year and 60 in a leap year.
        day = d.day - 1 + (is_leap_year(y) && d.day >= 60 ? 1 : 0);
        break;
    case RuleDate::zero_based:
        day = d.day;
        break;
    default: {
        int64_t first = days_from_civil(y, d.month, 1);
        int wday_first = weekday_of_days(first);
        // The first matching weekday of the month, plus whole weeks. For M3.2.0 in 2024, March 1
        // is a Friday (5), so 1 + 2 + 7 = March 10. Week 5 means the last one: M10.5.0 in 2024
        // first gives 34, which the loop below brings back to October 27.
        int mday = 1 + (d.weekday - wday_first + 7) % 7 + (d.week - 1) * 7;
        while (mday > days_in_month(y, d.month)) mday -= 7;
        day = first + mday - 1 - days_from_civil(y, 1, 1);
    }
    }
    return day * 86400 + d.time;
}

TimeType rule_type_at(const PosixRule &r, int64_t t) {
    if (!r.has_dst) return r.std_type;
    int64_t y;
    int m, d;
    // Standard time is used even when daylight time holds; a year wrong by one near New Year does
    // no harm, because the neighbouring years are tried as well.
    civil_from_days(floor_div(t + r.std_type.utoff, 86400), &y, &m, &d);
    // The latest change at or before t among those of the neighbouring
    // years decides, which also covers rules whose dates run past the end
    // of the year.  A start that meets the previous end keeps daylight time
    // going (daylight time all year round).
    int64_t best = INT64_MIN;
    bool dst = false;
    for (int64_t yy = y - 1; yy <= y + 1; yy++) {
        int64_t jan1 = days_from_civil(yy, 1, 1) * 86400;
        // Rule times are wall-clock times before the change, so the start is converted with the
        // standard offset and the end with the daylight offset. For EST5EDT a start at 02:00 is
        // 07:00 UTC and an end at 02:00 is 06:00 UTC.
        int64_t start = jan1 + rule_offset_in_year(r.start, yy) - r.std_type.utoff;
        int64_t end = jan1 + rule_offset_in_year(r.end, yy) - r.dst_type.utoff;
        if (start <= t && start >= best) best = start, dst = true;
        // The strict comparison here, against >= for the start, lets the start win a tie whichever
        // of the two is met first.
        if (end <= t && end > best) best = end, dst = false;
    }
    return dst ? r.dst_type : r.std_type;
}

}  // namespace

// Works on a local rule and assigns it only at the end, so a refused text leaves the caller's rule
// unchanged. "EST5EDT,M3.2.0,M11.1.0" gives offsets of -18000 and -14400 seconds.
bool parse_posix_rule(const std::string &text, PosixRule &rule) {
    RuleScanner s{text.c_str()};
    PosixRule r;
    int32_t off;
    if (!s.name(r.std_type.abbr) || !s.clock(24, off)) return false;
    r.std_type.utoff = -off;  // the rule counts hours west of Greenwich
    if (*s.p) {
        r.has_dst = true;
        r.dst_type.isdst = true;
        if (!s.name(r.dst_type.abbr)) return false;
        // Daylight time is one hour ahead of standard time unless the text gives its own offset.
        r.dst_type.utoff = r.std_type.utoff + 3600;
        if (*s.p && *s.p != ',') {
            if (!s.clock(24, off)) return false;
            r.dst_type.utoff = -off;
        }
        if (*s.p == ',') {
            s.p++;
            if (!s.date(r.start) || *s.p++ != ',' || !s.date(r.end)) return false;
        } else {
            // No dates given: the customary United States rule.
            r.start = RuleDate{RuleDate::month_week_day, 0, 3, 2, 0, 7200};
            r.end = RuleDate{RuleDate::month_week_day, 0, 11, 1, 0, 7200};
        }
    }
    // Text left over after a complete rule refuses the whole rule.
    if (*s.p) return false;
    rule = r;
    return true;
}

bool parse_tzif(const unsigned char *data, size_t size, Zone &zone, std::string &why) {
    Header h;
    if (!read_header(data, size, h)) return why = "not a TZif file", false;
    Zone z;
    const unsigned char *p = data + kHeaderSize;
    size_t left = size - kHeaderSize;
    if (h.version == 0) {
        if (!read_block(p, left, h, 4, z, why)) return false;
    } else if (h.version >= '2') {
        // The version 1 block comes first; the 64-bit block follows it.
        if (h.timecnt > left || h.typecnt > left || h.charcnt > left || h.leapcnt > left ||
            block_size(h, 4) > left)
            return why = "truncated", false;
        // Both steps use the first header's counts, so they must come before read_header
        // overwrites h with those of the 64-bit block.
        p += block_size(h, 4);
        left -= block_size(h, 4);
        if (!read_header(p, left, h)) return why = "missing 64-bit header", false;
        p += kHeaderSize;
        left -= kHeaderSize;
        if (!read_block(p, left, h, 8, z, why)) return false;
        // read_block has already checked that this many bytes are there, so left cannot wrap below
        // zero.
        size_t used = block_size(h, 8);
        p += used;
        left -= used;
        // The footer is a text between two newlines; an empty one, meaning no rule, still takes
        // both, hence at least 2 bytes.
        if (left < 2 || p[0] != '\n') return why = "missing footer", false;
        const void *nl = std::memchr(p + 1, '\n', left - 1);
        if (!nl) return why = "unterminated footer", false;
        std::string footer(reinterpret_cast<const char *>(p + 1), static_cast<const unsigned char *>(nl) - (p + 1));
        // A rule this reader does not understand leaves the last
        // transition's type in force, as for files without a rule.
        if (!footer.empty() && parse_posix_rule(footer, z.rule)) z.has_rule = true;
    } else {
        return why = "unknown TZif version", false;
    }
    zone = std::move(z);
    return true;
}

bool read_tzfile(const std::string &path, Zone &zone, std::string &why) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the file type check
    // below then refuses it.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return why = std::strerror(errno), false;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // The reason is taken before close, which may change errno.
        why = std::strerror(errno);
        close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaxFileSize)) {
        why = S_ISDIR(st.st_mode) ? "is a directory" : "not a zone file";
        close(fd);
        return false;
    }
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // End of file before the expected size, as when the file was cut after fstat, also ends
        // the loop and is reported below as a short read.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got != bytes.size()) return why = "short read", false;
    return parse_tzif(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), zone, why);
}

// Needs at least one entry in z.types. Times before the first transition take type 0, and the rule
// takes over from the last transition on, or everywhere when there are no transitions.
TimeType zone_type_at(const Zone &z, int64_t t) {
    if (z.times.empty()) return z.has_rule ? rule_type_at(z.rule, t) : z.types[0];
    if (t < z.times.front()) return z.types[0];
    if (t >= z.times.back() && z.has_rule) return rule_type_at(z.rule, t);
    // Finds the first transition after t, so the one before it is in force and a transition's own
    // instant already has the new type. With times 100 and 200, t = 100 gives i = 1 and entry 0.
    // The checks above ensure i is at least 1.
    size_t i = std::upper_bound(z.times.begin(), z.times.end(), t) - z.times.begin();
    return z.types[z.type_index[i - 1]];
}

int64_t local_to_utc(const Zone &z, int64_t local) {
    // Offsets in effect within two days either side are the only ones the
    // local time can have been shown with (real zones change at most once
    // in that span).
    int32_t offsets[5];
    // The local time is passed as if it were UTC; the days on either side absorb that error.
    for (int k = 0; k < 5; k++) offsets[k] = zone_type_at(z, local + (k - 2) * 86400).utoff;
    bool found = false;
    int64_t best = 0;
    for (int32_t o : offsets) {
        int64_t t = local - o;
        // An offset counts only if it is really in force at the instant it yields. When clocks go
        // back two may pass, and the earlier instant wins: 01:30 in New York that night is 05:30
        // UTC (daylight time), not 06:30.
        if (zone_type_at(z, t).utoff == o && (!found || t < best)) best = t, found = true;
    }
    // A local time skipped when clocks go forward matches no offset, so the one from two days
    // earlier is used: 02:30 in New York becomes 07:30 UTC, shown there as 03:30.
    return found ? best : local - offsets[0];
}

}  // namespace lg_host
