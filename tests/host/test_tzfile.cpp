// The zone database reader: real zones with daylight time in both
// hemispheres (including instants past a file's last transition, where the
// footer rule decides), POSIX rules, built TZif images of both versions,
// damaged and truncated files, zone names, and the shared zone cache.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "lg/host.h"
#include "p_time.h"
#include "temp_dir.h"

namespace {

using lg_host::Zone;

// Records a failed lookup with EXPECT, since ASSERT needs a void function and this one returns a
// value. A null pointer can therefore come back, which is why callers run ASSERT_TRUE on the
// result before dereferencing it.
std::shared_ptr<const Zone> zone(const char *name) {
    std::string why;
    auto z = lg_host::find_zone(name, why);
    EXPECT_TRUE(z) << name << ": " << why;
    return z;
}

// One offset change, probed on both sides: before must hold at second at - 1, and after already at
// second at itself.
struct Change {
    int64_t at;          // instant of a change of offset
    // Seconds to add to UTC, positive east of Greenwich: -28800 is UTC-8.
    int32_t before, after;
    const char *abbr_after;
};

// The 2100 changes lie past the last transition of every zone file (files
// hold transitions up to 2037 at most), so the footer rule gives them.
TEST(TzFile, RealZonesPastTheirLastTransition) {
    // Both changes of a zone lie in 2100, in time order. 4108701600 is March 14, 10:00 UTC, which
    // is 02:00 at -28800. In Sydney the year's first change ends daylight time, so its offset
    // falls from 39600 to 36000.
    const struct {
        const char *name;
        Change changes[2];
    } cases[] = {
        {"US/Pacific", {{4108701600, -28800, -25200, "PDT"}, {4129261200, -25200, -28800, "PST"}}},
        {"Europe/Berlin", {{4109878800, 3600, 7200, "CEST"}, {4128627600, 7200, 3600, "CET"}}},
        {"Australia/Sydney", {{4110451200, 39600, 36000, "AEST"}, {4126176000, 36000, 39600, "AEDT"}}},
        // Its rule changes at -1:00 local time, the day before.
        {"America/Godthab", {{4109878800, -7200, -3600, "-01"}, {4128627600, -3600, -7200, "-02"}}},
    };
    for (const auto &c : cases) {
        auto z = zone(c.name);
        ASSERT_TRUE(z);
        ASSERT_TRUE(z->has_rule) << c.name;
        for (const Change &ch : c.changes) {
            // A zone may hold no transitions at all, and back() on an empty vector is undefined.
            // Where there are some, this check proves that the instant really is past them and so
            // tests the rule.
            if (!z->times.empty()) {
                EXPECT_GT(ch.at, z->times.back()) << c.name;
            }
            EXPECT_EQ(lg_host::zone_type_at(*z, ch.at - 1).utoff, ch.before) << c.name << " " << ch.at;
            lg_host::TimeType after = lg_host::zone_type_at(*z, ch.at);
            EXPECT_EQ(after.utoff, ch.after) << c.name << " " << ch.at;
            EXPECT_EQ(after.abbr, ch.abbr_after) << c.name;
        }
    }
}

// 978350400 is noon UTC on January 1, 2001 and 993988800 noon on July 1, so the two hemispheres
// must give opposite isdst values. -3786825600 is the start of 1850, when local mean time applied:
// -28378 is -7:52:58.
TEST(TzFile, RealZonesWithinTheirTransitions) {
    const struct {
        const char *name;
        int64_t t;
        int32_t utoff;
        bool isdst;
        const char *abbr;
    } cases[] = {
        {"US/Pacific", 978350400, -28800, false, "PST"},   {"US/Pacific", 993988800, -25200, true, "PDT"},
        {"Europe/Berlin", 978350400, 3600, false, "CET"},  {"Europe/Berlin", 993988800, 7200, true, "CEST"},
        {"Australia/Sydney", 978350400, 39600, true, "AEDT"}, {"Australia/Sydney", 993988800, 36000, false, "AEST"},
        {"Asia/Kolkata", 993988800, 19800, false, "IST"},  {"US/Pacific", -3786825600, -28378, false, "LMT"},
        // US daylight time of 2001 began on April 1 at 10:00 UTC.
        {"US/Pacific", 986119199, -28800, false, "PST"},   {"US/Pacific", 986119200, -25200, true, "PDT"},
    };
    for (const auto &c : cases) {
        auto z = zone(c.name);
        ASSERT_TRUE(z);
        lg_host::TimeType tt = lg_host::zone_type_at(*z, c.t);
        EXPECT_EQ(tt.utoff, c.utoff) << c.name << " " << c.t;
        EXPECT_EQ(tt.isdst, c.isdst) << c.name << " " << c.t;
        EXPECT_EQ(tt.abbr, c.abbr) << c.name << " " << c.t;
    }
}

TEST(TzFile, PosixRules) {
    // The same object takes each rule in turn, so a parse must also clear what the previous one
    // set: has_dst is true after the first rule and has to be false after the second.
    lg_host::PosixRule r;
    // POSIX offsets count westward, so CET-1 becomes +3600. A daylight name without an offset is
    // one hour ahead, here 7200, and a date without a time means 02:00, also 7200 seconds.
    ASSERT_TRUE(lg_host::parse_posix_rule("CET-1CEST,M3.5.0,M10.5.0/3", r));
    EXPECT_EQ(r.std_type.abbr, "CET");
    EXPECT_EQ(r.std_type.utoff, 3600);
    EXPECT_TRUE(r.has_dst);
    EXPECT_EQ(r.dst_type.abbr, "CEST");
    EXPECT_EQ(r.dst_type.utoff, 7200);
    EXPECT_EQ(r.start.month, 3);
    EXPECT_EQ(r.start.week, 5);
    EXPECT_EQ(r.start.time, 7200);
    EXPECT_EQ(r.end.time, 3 * 3600);

    // Angle brackets let a name contain digits and signs. The sign of -3:30 covers the minutes
    // too, giving +12600.
    ASSERT_TRUE(lg_host::parse_posix_rule("<+0330>-3:30", r));
    EXPECT_EQ(r.std_type.abbr, "+0330");
    EXPECT_EQ(r.std_type.utoff, 3 * 3600 + 1800);
    EXPECT_FALSE(r.has_dst);

    // Times of change may be negative: /-1 is 23:00 on the day before the date.
    ASSERT_TRUE(lg_host::parse_posix_rule("<-02>2<-01>,M3.5.0/-1,M10.5.0/0", r));
    EXPECT_EQ(r.dst_type.utoff, -3600);
    EXPECT_EQ(r.start.time, -3600);

    // South of the equator the start month comes after the end month, and the daylight offset is
    // written out instead of implied.
    ASSERT_TRUE(lg_host::parse_posix_rule("NZST-12NZDT-13,M9.5.0,M4.1.0/3", r));
    EXPECT_EQ(r.dst_type.utoff, 13 * 3600);

    ASSERT_TRUE(lg_host::parse_posix_rule("EST5EDT", r));  // customary dates
    EXPECT_EQ(r.start.month, 3);
    EXPECT_EQ(r.end.month, 11);
    // Hours may also run past 24: 26:00 on the fourth Thursday of March is 02:00 on the Friday.
    ASSERT_TRUE(lg_host::parse_posix_rule("IST-2IDT,M3.4.4/26,M10.5.0", r));
    EXPECT_EQ(r.start.time, 26 * 3600);

    // Each string breaks one limit: names need three letters, a standard offset is required, and
    // dates come in pairs. Months run 1 to 12, weeks 1 to 5, weekdays 0 to 6, Jn from 1 and n up
    // to 365. Offsets stop at 24 hours, minutes at 59 and times at 167 hours, and nothing may
    // follow the rule.
    for (const char *bad : {"", "EST", "ES5", "<+03", "<>3", "EST5EDT,M3.2.0", "EST5EDT,M13.1.0,M11.1.0",
                            "EST5EDT,M3.6.0,M11.1.0", "EST5EDT,M3.2.7,M11.1.0", "EST5EDT,J0,J365",
                            "EST5EDT,366,0", "EST25", "EST5:60", "EST5EDT,M3.2.0/168,M11.1.0", "EST5 EDT",
                            "EST5EDT,M3.2.0,M11.1.0x"}) {
        EXPECT_FALSE(lg_host::parse_posix_rule(bad, r)) << bad;
    }
}

// Gives a zone with no transitions, so that the rule decides every instant asked for. Type X is
// only a filler with offset 0.
Zone rule_zone(const char *rule) {
    Zone z;
    z.types.push_back(lg_host::TimeType{0, false, "X"});
    EXPECT_TRUE(lg_host::parse_posix_rule(rule, z.rule)) << rule;
    z.has_rule = true;
    return z;
}

TEST(TzFile, RuleDates) {
    // Daylight time all year: starts at the first instant, ends after the last.
    Zone all_year = rule_zone("EST5EDT,0/0,J365/25");
    // The instants are the first second of 2000 in EST, midsummer, the last second of 2000, and
    // the first of 2001. J365/25 is 25:00 daylight time on December 31, which equals midnight EST,
    // exactly when the next year's start falls, so no gap opens between the years.
    for (int64_t t : {946684800LL + 5 * 3600, 962409600LL, 978307199LL + 5 * 3600, 978307200LL + 5 * 3600})
        EXPECT_EQ(lg_host::zone_type_at(all_year, t).utoff, -4 * 3600) << t;

    // Jn never counts February 29: J60 is March 1 in every year.
    Zone julian = rule_zone("AAA0BBB,J60/0,J61/0");
    // March 1 is the 61st day of 2000 but the 60th of 2001, and J60 has to find it in both. Noon
    // keeps the probes well away from the changes around midnight.
    EXPECT_TRUE(lg_host::zone_type_at(julian, 951912000).isdst);   // 2000-03-01 12:00
    EXPECT_FALSE(lg_host::zone_type_at(julian, 951825600).isdst);  // 2000-02-29 12:00
    EXPECT_TRUE(lg_host::zone_type_at(julian, 983448000).isdst);   // 2001-03-01 12:00
    // In a leap year this span lasts two days, because February 29 falls between J59 and J60
    // without a number of its own.
    Zone feb = rule_zone("AAA0BBB,J59/0,J60/0");                   // Feb 28 up to Mar 1
    EXPECT_TRUE(lg_host::zone_type_at(feb, 951739200).isdst);      // 2000-02-28 12:00
    EXPECT_TRUE(lg_host::zone_type_at(feb, 951825600).isdst);      // 2000-02-29 12:00
    EXPECT_FALSE(lg_host::zone_type_at(feb, 951912000).isdst);     // 2000-03-01 12:00

    // n counts from 0 and does count February 29: day 59 is Feb 29 or Mar 1.
    Zone zero_based = rule_zone("AAA0BBB,59/0,60/0");
    // January's 31 days and February's first 28 take up numbers 0 to 58, so 59 is February 29 in
    // 2000 and March 1 in 2001.
    EXPECT_TRUE(lg_host::zone_type_at(zero_based, 951825600).isdst);   // 2000-02-29 12:00
    EXPECT_FALSE(lg_host::zone_type_at(zero_based, 951912000).isdst);  // 2000-03-01 12:00
    EXPECT_TRUE(lg_host::zone_type_at(zero_based, 983448000).isdst);   // 2001-03-01 12:00
    EXPECT_FALSE(lg_host::zone_type_at(zero_based, 983361600).isdst);  // 2001-02-28 12:00

    // Week 5 means the last such weekday, even in months with four.
    Zone last = rule_zone("AAA0BBB,M2.5.0/0,M2.5.1/0");
    // The Sundays of February 2001 are the 4th, 11th, 18th and 25th. Taking week 5 literally would
    // run into March.
    EXPECT_TRUE(lg_host::zone_type_at(last, 983102400).isdst);  // 2001-02-25 (last Sunday) 12:00
    EXPECT_FALSE(lg_host::zone_type_at(last, 983016000).isdst);  // 2001-02-24 12:00
}

// Builds a TZif image: version 0 gives 32-bit data only; '2' and up add
// the 64-bit block and the footer.
struct Image {
    // A character for '2' and up, but the number 0, not '0', for the oldest format.
    char version = '2';
    std::vector<int64_t> times;
    // Parallel to times: index[i] is the type in force from times[i] on, so both need the same
    // length for a well-formed image.
    std::vector<uint8_t> index;
    struct Type {
        int32_t utoff;
        uint8_t isdst;
        std::string abbr;
    };
    std::vector<Type> types;
    std::string footer;

    // Appends the low bytes of v, most significant first as TZif requires: 3600 in 4 bytes is 00
    // 00 0e 10. Higher bytes are dropped silently.
    static void be(std::string &out, uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; i--) out += static_cast<char>((v >> (8 * i)) & 0xff);
    }
    // Abbreviations lie end to end, each closed by a NUL: AST and ADT take 8 bytes. Equal names
    // are not merged.
    std::string chars() const {
        std::string c;
        for (const Type &t : types) c += t.abbr + '\0';
        return c;
    }
    // Writes a 44-byte header (magic, version, 15 reserved bytes, six counts), then times,
    // indexes, 6-byte type records and characters. DamagedImages computes byte positions from this
    // layout, so a change here must be carried over there.
    void block(std::string &out, int time_size) const {
        out += "TZif";
        out += version;
        out += std::string(15, '\0');
        std::string c = chars();
        // The first three counts, for UT indicators, standard indicators and leap seconds, are
        // zero, so those sections are absent. The order is fixed by the format.
        for (uint64_t n : {uint64_t(0), uint64_t(0), uint64_t(0), uint64_t(times.size()), uint64_t(types.size()),
                           uint64_t(c.size())})
            be(out, n, 4);
        for (int64_t t : times) be(out, static_cast<uint64_t>(t), time_size);
        for (uint8_t i : index) out += static_cast<char>(i);
        // Running position of each abbreviation within chars(): 0 for AST, then 4 for ADT.
        size_t at = 0;
        for (const Type &t : types) {
            be(out, static_cast<uint32_t>(t.utoff), 4);
            out += static_cast<char>(t.isdst);
            out += static_cast<char>(at);
            at += t.abbr.size() + 1;
        }
        out += c;
    }
    std::string bytes() const {
        std::string out;
        block(out, 4);
        // Both blocks carry the same transitions, and the footer follows only the second, enclosed
        // in newlines.
        if (version != 0) {
            block(out, 8);
            out += "\n" + footer + "\n";
        }
        return out;
    }
};

// AST up to second 0, ADT until 999999, then AST again. The footer agrees with the last type, so
// tests that need to tell rule and type apart change one of them.
Image sample_image() {
    Image im;
    im.times = {0, 1000000};
    im.index = {1, 0};
    im.types = {{3600, 0, "AST"}, {7200, 1, "ADT"}};
    im.footer = "AST-1";
    return im;
}

bool parse(const std::string &bytes, Zone &z, std::string &why) {
    return lg_host::parse_tzif(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), z, why);
}

TEST(TzFile, BuiltImages) {
    for (char version : {'\0', '2', '3', '4'}) {
        Image im = sample_image();
        im.version = version;
        Zone z;
        std::string why;
        ASSERT_TRUE(parse(im.bytes(), z, why)) << why;
        ASSERT_EQ(z.times.size(), 2u);
        EXPECT_EQ(lg_host::zone_type_at(z, -1).abbr, "AST");  // before the first: type 0
        EXPECT_EQ(lg_host::zone_type_at(z, 0).abbr, "ADT");
        EXPECT_EQ(lg_host::zone_type_at(z, 999999).utoff, 7200);
        EXPECT_EQ(lg_host::zone_type_at(z, 1000000).abbr, "AST");
        EXPECT_EQ(z.has_rule, version != 0);
    }
    // A footer rule this reader cannot use leaves the last type in force.
    Image im = sample_image();
    // Swapped so that ADT is the last type: falling back to type 0 would give AST and fail below.
    im.index = {0, 1};
    im.footer = "not a rule";
    Zone z;
    std::string why;
    ASSERT_TRUE(parse(im.bytes(), z, why)) << why;
    EXPECT_FALSE(z.has_rule);
    EXPECT_EQ(lg_host::zone_type_at(z, 2000000000).abbr, "ADT");
    // With a rule, instants past the last transition follow it.
    im.footer = "XST-3";
    // z still holds the previous result, with has_rule false, so this also needs the parser to
    // replace old contents.
    ASSERT_TRUE(parse(im.bytes(), z, why)) << why;
    EXPECT_EQ(lg_host::zone_type_at(z, 2000000000).utoff, 3 * 3600);
    // Transitions beyond 32 bits are read from the 64-bit block.
    im = sample_image();
    // In the 32-bit block this time is cut to 705032704, so reading back 5000000000 proves which
    // block was used.
    im.times = {0, 5000000000LL};
    ASSERT_TRUE(parse(im.bytes(), z, why)) << why;
    EXPECT_EQ(z.times[1], 5000000000LL);
}

TEST(TzFile, DamagedImages) {
    struct Damage {
        const char *what;
        void (*apply)(Image &);
    };
    // Each change hits one rule. The first clears all three lists, so that the transitions do not
    // refer to types that are gone. With two types the valid indexes are 0 and 1, hence 2 is out
    // of range.
    const Damage cases[] = {
        {"no types", [](Image &im) { im.types.clear(), im.times.clear(), im.index.clear(); }},
        {"index past the types", [](Image &im) { im.index[1] = 2; }},
        {"times out of order", [](Image &im) { im.times = {1000000, 0}; }},
        {"repeated time", [](Image &im) { im.times = {5, 5}; }},
        {"daylight flag 2", [](Image &im) { im.types[0].isdst = 2; }},
        {"offset -2^31", [](Image &im) { im.types[1].utoff = INT32_MIN; }},
        {"version 1", [](Image &im) { im.version = '1'; }},
    };
    for (const Damage &d : cases) {
        Image im = sample_image();
        d.apply(im);
        Zone z;
        std::string why;
        EXPECT_FALSE(parse(im.bytes(), z, why)) << d.what;
        EXPECT_FALSE(why.empty()) << d.what;
    }
    std::string good = sample_image().bytes();
    // The footer "\nAST-1\n" is 7 bytes long, so cutting 7 and adding "XAST-1\n" swaps only its
    // opening newline.
    std::vector<std::pair<const char *, std::string>> raw = {
        {"bad magic", "TZIF" + good.substr(4)},
        {"no footer newline", good.substr(0, good.size() - 1)},
        {"footer not started by a newline", good.substr(0, good.size() - 7) + "XAST-1\n"},
    };
    // An abbreviation index beyond the characters (second type's index byte).
    std::string bad_abbr = good;
    // Searching from 4 skips the magic at the start and finds the second block, at byte 74 of this
    // image.
    size_t v2 = bad_abbr.find("TZif", 4);
    // Past the 44-byte header, two 8-byte times and two index bytes: 74 + 44 + 16 + 2 = 136.
    size_t ttinfo = v2 + 44 + 2 * 8 + 2;
    // A type record is 6 bytes with the abbreviation index last. 9 lies beyond the 8 characters.
    bad_abbr[ttinfo + 6 + 5] = 9;
    raw.push_back({"abbreviation index out of range", bad_abbr});
    // An abbreviation without its terminating NUL.
    std::string unterminated = good;
    // Two records take 12 bytes, and the last of the 8 characters is the NUL that closes ADT.
    unterminated[ttinfo + 12 + 7] = 'X';
    raw.push_back({"unterminated abbreviation", unterminated});
    // A count far beyond the file.
    std::string huge = good;
    // Byte 32 is the top byte of the transition count, after 20 bytes and three counts. The count
    // becomes 0x7f000002, over two billion, and at 8 bytes each the size no longer fits 32 bits.
    huge[v2 + 32] = '\x7f';
    raw.push_back({"huge count", huge});
    for (auto &[what, bytes] : raw) {
        Zone z;
        std::string why;
        EXPECT_FALSE(parse(bytes, z, why)) << what;
    }
}

// Every cut of a real zone file is refused, never read past its end.
TEST(TzFile, TruncatedRealFile) {
    std::string bytes = lgtest::read_file("/usr/share/zoneinfo/America/Los_Angeles");
    ASSERT_GT(bytes.size(), 1000u);
    Zone z;
    std::string why;
    ASSERT_TRUE(parse(bytes, z, why)) << why;
    // Stops one short of the full size, so even the loss of the closing newline alone has to be
    // refused.
    for (size_t n = 0; n < bytes.size(); n++) {
        std::string cut = bytes.substr(0, n);  // a copy of its own, so ASan sees overreads
        ASSERT_FALSE(parse(cut, z, why)) << n;
    }
}

TEST(TzFile, ReadingFiles) {
    lgtest::TempDir dir;
    Zone z;
    std::string why;
    lgtest::write_file(dir.file("Test"), sample_image().bytes());
    EXPECT_TRUE(lg_host::read_tzfile(dir.file("Test"), z, why)) << why;
    EXPECT_FALSE(lg_host::read_tzfile(dir.file("missing"), z, why));
    EXPECT_EQ(why, "No such file or directory");
    // On Linux a directory can be opened for reading, so a successful open is not enough to accept
    // a path.
    EXPECT_FALSE(lg_host::read_tzfile(dir.path(), z, why));
    EXPECT_EQ(why, "is a directory");
    lgtest::write_file(dir.file("big"), std::string(2 << 20, 'x'));
    EXPECT_FALSE(lg_host::read_tzfile(dir.file("big"), z, why));
    lgtest::write_file(dir.file("empty"), "");
    EXPECT_FALSE(lg_host::read_tzfile(dir.file("empty"), z, why));
}

TEST(TzFile, ZoneNames) {
    for (const char *good : {"UTC", "US/Pacific", "America/Argentina/Buenos_Aires", "Etc/GMT+5", "Etc/GMT-14",
                             "EST5EDT", "a"}) {
        EXPECT_TRUE(lg_host::valid_zone_name(good)) << good;
    }
    // No part may be empty or begin with a dot, which rules out absolute paths and climbing with
    // "..". Blanks, backslashes, newlines, colons and percent signs are refused anywhere.
    for (const char *bad : {"", "/", "/etc/passwd", "../x", "US/../x", "US/./Pacific", ".hidden", "US//Pacific",
                            "US/", "US Pacific", "US\\Pacific", "US/Pacific\n", "a:b", "x%s"}) {
        EXPECT_FALSE(lg_host::valid_zone_name(bad)) << bad;
    }
    EXPECT_FALSE(lg_host::valid_zone_name(nullptr));
    // 255 characters is the longest name accepted.
    EXPECT_TRUE(lg_host::valid_zone_name(std::string(255, 'a').c_str()));
    EXPECT_FALSE(lg_host::valid_zone_name(std::string(256, 'a').c_str()));
}

TEST(TzFile, OneZoneSharedByAllThreads) {
    // Sized before the threads start: each writes only its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<std::shared_ptr<const Zone>> got(16);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); i++) {
        // i is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, i] {
            std::string why;
            got[i] = lg_host::find_zone("America/Anchorage", why);
        });
    }
    for (auto &t : threads) t.join();
    ASSERT_TRUE(got[0]);
    // Equal addresses mean one shared object, not equal copies. got keeps every result alive, so
    // an address cannot have been freed and used again.
    for (auto &z : got) EXPECT_EQ(z.get(), got[0].get());
    EXPECT_EQ(got[0]->name, "America/Anchorage");
}

}  // namespace
