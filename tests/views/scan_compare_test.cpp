// The scan program against the evaluator: a table of expressions of every
// result type, evaluated both ways on every record of the demo database,
// of a generated one and of records with damaged or unusual text, must
// give the same value wherever the program answers; the number readers
// against the storage layer's conversion on every numeric field; and
// dbsubset against a plain loop of dbex_eval.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo_database.h"
#include "expr/scan_program.h"
#include "storage/plain_number.h"
#include "messages.h"
#include "p_host.h"
#include "p_resolve.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "views/scan_loop.h"

namespace {

using lg_expr::ScanAnswer;
using lg_expr::ScanProgram;
using lg_expr::ScanValue;

// One row of the comparison table. The text is compiled against the named table, and decided is
// checked in both directions: a row marked true must get a program from ScanProgram::compile and a
// row marked false must get none, so teaching the program a new operator means changing its row
// here.
struct Expr {
    const char *table;
    const char *text;
    bool decided;  // the program is expected to know it
};

// Constants near the demo's and the generator's values, so that the
// comparisons go both ways.
const Expr kExpressions[] = {
    {"arrival", "sta == \"ST06\"", true},
    {"arrival", "sta != \"ST17\"", true},
    {"arrival", "\"ST04\" == sta", true},
    {"arrival", "sta < \"ST10\"", true},
    {"arrival", "sta >= \"ST10\" && sta <= \"ST12\"", true},
    {"arrival", "sta == \"\"", true},
    {"arrival", "sta == \"ST06 \"", true},
    {"arrival", "sta == \"ST06ST06ST06\"", true},
    {"arrival", "time > 1704070634.48316", true},
    {"arrival", "time > 1704080000 && sta == \"ST06\"", true},
    {"arrival", "time < 1704100000 || iphase == \"S\"", true},
    {"arrival", "time == 1704070421.43494", true},
    {"arrival", "arid > 40 && chan == \"BHZ\"", true},
    {"arrival", "arid <= 3 || arid == 100", true},
    {"arrival", "jdate == 2024001", true},
    {"arrival", "jdate > 2024001", true},
    {"arrival", "amp > 50.5", true},
    {"arrival", "amp != -1 && slow < 10", true},
    {"arrival", "deltim >= 0.5", true},
    {"arrival", "time > arid", true},
    {"arrival", "arid > 2.5", true},
    {"arrival", "sta", true},
    {"arrival", "arid", true},
    {"arrival", "amp", true},
    {"arrival", "time", true},
    {"arrival", "jdate", true},
    {"arrival", "stype", true},
    {"arrival", "42", true},
    {"arrival", "\"text\"", true},
    {"arrival", "(time > 1704080000) == (arid > 50)", true},
    {"arrival", "arid + 1 > 3", false},
    {"arrival", "sta =~ /ST0.*/", false},
    {"arrival", "time > \"2024001 01:00\"", true},
    {"arrival", "time > 2024001", true},
    {"arrival", "amp > -1.5 && arid != -1", true},
    {"arrival", "auth == \"lggen\" && qual == \"i\"", true},
    {"origin", "lat > 30 && depth < 100", true},
    {"origin", "mb > 4.0 || ml > 4.0", true},
    {"origin", "orid == 3", true},
    {"origin", "etype == \"eq\"", true},
    {"origin", "lat", true},
    {"origin", "depth", true},
    {"origin", "algorithm", true},
    {"site", "lat < 40 && elev > 0.5", true},
    {"site", "ondate < 2000001", true},
    {"wfdisc", "samprate == 40 && chan == \"BHZ\"", true},
    {"wfdisc", "endtime - time > 100", false},
};

// The type is that of the compiled tree and tells which member of the caller's union the evaluator
// filled, so plain is read through the matching pointer. Truth values agree when both are zero or
// both are not, while integers must be equal.
bool same_value(int type, const ScanValue &fast, void *plain) {
    switch (type) {
    case dbBOOLEAN:
        return (fast.i != 0) == (*static_cast<long *>(plain) != 0);
    case dbINTEGER:
    case dbYEARDAY:
        return fast.i == *static_cast<long *>(plain);
    case dbREAL:
    case dbTIME: {
        const double d = *static_cast<double *>(plain);
        // Comparing the bytes tells -0.0 from 0.0, which == would call equal. Two NaNs are
        // accepted whatever their bits, since neither == nor a byte comparison can be relied on to
        // match them.
        return std::memcmp(&d, &fast.d, sizeof d) == 0 || (std::isnan(d) && std::isnan(fast.d));
    }
    default: {
        // The program gives text as a start and a length, the evaluator as a terminated string.
        // Building the string with fast.n keeps a NUL inside that length, so such a value differs
        // from evaluator text that ends at the NUL. A null fast.s stands for empty text.
        const char *s = *static_cast<char **>(plain);
        return s && std::string(fast.s ? fast.s : "", fast.n) == s;
    }
    }
}

class ScanCompareTest : public ::testing::Test {
  protected:
    // Drops messages left by earlier tests, so that the text a failing check prints belongs to the
    // running test.
    void SetUp() override { lgtest::take_messages(); }

    // The check is an EXPECT because a fatal assertion can't be used in a function that returns a
    // value. A failed open is therefore recorded and the test goes on with whatever dbopen left in
    // db.
    static Dbptr open(const std::string &path) {
        Dbptr db;
        EXPECT_EQ(dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r"), &db), 0) << lgtest::take_messages();
        return db;
    }
    static Dbptr table(Dbptr db, const char *name) {
        return dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr);
    }
    // The pointer is passed by value, so setting record and field here leaves the caller's alone.
    // With the field at dbALL dbresolve has to answer at record level, and the address it gives is
    // what the program reads.
    static const char *record_at(Dbptr t, long r) {
        t.record = r;
        t.field = dbALL;
        char *location = nullptr;
        EXPECT_EQ(dbresolve(t, nullptr, nullptr, nullptr, nullptr, &location, nullptr), dbRECORD_LEVEL);
        return location;
    }

    // Every expression of the table on every record of db, both ways, as
    // its own type and as a condition.
    static void compare_all(Dbptr db, const std::string &what) {
        // The ASSERT checks below leave only this function when they fail. The test that called it
        // still goes on to its next comparison.
        for (const Expr &e : kExpressions) {
            Dbptr t = table(db, e.table);
            ASSERT_GE(t.table, 0) << e.table;
            long count = 0;
            dbquery(t, dbRECORD_COUNT, &count);
            ASSERT_GT(count, 0) << what << " " << e.table;
            // Passing 0 leaves the expression its own type, and dbBOOLEAN compiles it as a
            // condition, the way subsets_agree does. The row "sta" is thus compared once as text
            // and once as a truth value.
            for (int as : {0, static_cast<int>(dbBOOLEAN)}) {
                Expression *tree = nullptr;
                ASSERT_NE(dbex_compile(t, const_cast<char *>(e.text), &tree, as), dbINVALID)
                    << e.text << lgtest::take_messages();
                // Read back from the tree, because a request of 0 doesn't say what type came out.
                // It picks the comparison in same_value and tells whether a string has to be
                // freed.
                const int type = tree->type;
                std::unique_ptr<ScanProgram> program = ScanProgram::compile(tree, t);
                EXPECT_EQ(program != nullptr, e.decided) << what << ": " << e.text;
                long answered = 0;
                // Without a program there is nothing to compare, so a row marked false checks only
                // that compile declined it.
                for (long r = 0; program && r < count; r++) {
                    Dbptr at = t;
                    at.record = r;
                    // dbex_eval stores its result through an untyped pointer, so the union offers
                    // room for an integer, a real or a string pointer, whichever the tree yields.
                    union {
                        long i;
                        double d;
                        char *s;
                    } plain{};
                    // The return value is kept apart from the stored value: above zero it means
                    // the record satisfies the expression, and program->test is held to that
                    // further down.
                    const int truth = dbex_eval(at, tree, 0, &plain);
                    ASSERT_NE(truth, dbINVALID) << e.text << " #" << r << lgtest::take_messages();
                    const char *record = record_at(t, r);
                    ScanValue fast;
                    // The program may decline a record, and then no value is compared. Once it
                    // does answer, the value has to be the evaluator's.
                    if (program->value(record, &fast) == ScanAnswer::yes) {
                        answered++;
                        EXPECT_TRUE(same_value(type, fast, &plain))
                            << what << ": " << e.text << " on " << e.table << " #" << r;
                    }
                    // test is asked even when value gave no answer, and for expressions that
                    // aren't conditions too. Here unsure is acceptable, but a yes or a no must
                    // agree with the sign of the evaluator's return.
                    const ScanAnswer test = program->test(record);
                    if (test != ScanAnswer::unsure) {
                        EXPECT_EQ(test == ScanAnswer::yes, truth > 0) << e.text << " #" << r;
                    }
                    // The evaluator's string belongs to the caller and is freed for every record,
                    // after same_value has read it.
                    if (type == dbSTRING) std::free(plain.s);
                }
                // Plain text is always answered; the undecided records
                // are the unusual ones.
                if (program) {
                    // Without this lower bound a program that declined every record would pass.
                    // With 120 records at least 61 must be answered, with 5 records at least 3.
                    EXPECT_GT(answered, count / 2) << what << ": " << e.text;
                }
                dbex_free(tree);
            }
        }
    }

    // sum, max and min over a whole table (read in place where the
    // argument's program can) against the same arguments evaluated record
    // by record and folded in the same order: bit for bit the same.
    static void aggregates_agree(Dbptr db, const std::string &what) {
        // Plain fields stand beside arithmetic on fields, the kind of expression that kExpressions
        // marks as having no program.
        const char *const arguments[] = {"amp", "time", "deltim", "arid", "amp * 2", "time - 1000", "-amp", "jdate"};
        Dbptr t = table(db, "arrival");
        long count = 0;
        dbquery(t, dbRECORD_COUNT, &count);
        ASSERT_GT(count, 64) << what;  // long enough for the in-place reading
        for (const char *argument : arguments) {
            // Compiled as dbREAL so that an integer field such as arid also arrives as a double,
            // the type of v and of the aggregate's result below.
            Expression *each = nullptr;
            ASSERT_NE(dbex_compile(t, const_cast<char *>(argument), &each, dbREAL), dbINVALID) << argument;
            double sum = 0.0, max = 0.0, min = 0.0;
            for (long r = 0; r < count; r++) {
                Dbptr at = t;
                at.record = r;
                double v = 0.0;
                const bool ok = dbex_eval(at, each, 0, &v) != dbINVALID;
                if (r == 0) {
                    // The first record sets both extremes, and if it fails both start at HUGE_VAL.
                    // When the next value is then 5, max stays at HUGE_VAL because nothing exceeds
                    // it, while min becomes 5.
                    max = min = ok ? v : HUGE_VAL;
                } else if (ok) {
                    // The negated comparisons matter for the bit by bit check. On a tie the later
                    // value is taken, which decides between 0.0 and -0.0, and a NaN on either side
                    // makes the comparison false, so the new value replaces the old one.
                    if (!(max > v)) max = v;
                    if (!(min < v)) min = v;
                }
                // Failed records add nothing. The additions must run in record order, because
                // floating-point sums depend on the order of their terms.
                if (ok) sum += v;
            }
            dbex_free(each);
            // Records that failed to evaluate may have left messages, and these must not show up
            // under the aggregate's own checks.
            lgtest::take_messages();
            const std::pair<std::string, double> expected[] = {
                {"sum", sum}, {"max", max}, {"min", min}};
            for (const auto &[function, value] : expected) {
                const std::string text = function + "(" + argument + ")";
                Expression *tree = nullptr;
                ASSERT_NE(dbex_compile(t, const_cast<char *>(text.c_str()), &tree, dbREAL), dbINVALID) << text;
                Dbptr at = t;
                // The aggregate takes its values from the whole table. Record 0 only gives the
                // evaluation a record to stand on.
                at.record = 0;
                double got = 0.0;
                dbex_eval(at, tree, 0, &got);
                // No tolerance is allowed: a sum that differs in its last bit, or a zero of the
                // other sign, is a failure.
                EXPECT_EQ(std::memcmp(&got, &value, sizeof got), 0)
                    << what << ": " << text << " gives " << got << ", record by record " << value;
                dbex_free(tree);
            }
            lgtest::take_messages();
        }
    }

    // The records of t that dbsubset keeps for text, in order.
    static std::vector<long> subset_rows(Dbptr t, const char *text) {
        // The view is built from the text alone, so dbsubset does its own compiling and shares no
        // tree with the loop it is compared against.
        Dbptr view = dbsubset(t, const_cast<char *>(text), nullptr);
        EXPECT_GE(view.table, 0) << text << lgtest::take_messages();
        std::vector<long> rows;
        long n = 0;
        dbquery(view, dbRECORD_COUNT, &n);
        // view.record is itself the loop counter, because dbref reads the row through the pointer
        // it is given. Element 0 is the row's reference to its first table, and its record is the
        // number in t.
        for (view.record = 0; view.record < n; view.record++) rows.push_back(dbref(&view)[0].record);
        dbfree(view);
        return rows;
    }

    // dbsubset's rows against dbex_eval on each record, for each condition.
    static void subsets_agree(Dbptr db) {
        // Rows marked false are included, so dbsubset is also checked on conditions for which
        // there is no program.
        for (const Expr &e : kExpressions) {
            Dbptr t = table(db, e.table);
            long count = 0;
            dbquery(t, dbRECORD_COUNT, &count);
            Expression *tree = nullptr;
            ASSERT_NE(dbex_compile(t, const_cast<char *>(e.text), &tree, dbBOOLEAN), dbINVALID);
            std::vector<long> expected;
            for (long r = 0; r < count; r++) {
                Dbptr at = t;
                at.record = r;
                long v = 0;
                // The return value decides and v only receives the result. A record whose
                // evaluation doesn't come out above zero is not expected in the view.
                if (dbex_eval(at, tree, 0, &v) > 0) expected.push_back(r);
            }
            dbex_free(tree);
            // Comparing the vectors checks the order of the rows as well as which ones were kept.
            EXPECT_EQ(subset_rows(t, e.text), expected) << e.text;
        }
    }
};

TEST_F(ScanCompareTest, DemoDatabaseGivesTheEvaluatorsValues) {
    lgtest::DemoCopy demo;
    Dbptr db = open(demo.db());
    compare_all(db, "demo");
    subsets_agree(db);
    aggregates_agree(db, "demo");
    dbclose(db);
}

TEST_F(ScanCompareTest, GeneratedDatabaseGivesTheEvaluatorsValues) {
    lgtest::TempDir dir;
    const std::string path = dir.file("gen");
    const std::string command = std::string(LG_TEST_LGGEN) + " --origins 500 --seed 7 " + path + " > /dev/null";
    // Nothing can be compared without the generated files, so a command that doesn't exit with 0
    // ends the test here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    Dbptr db = open(path);
    compare_all(db, "generated");
    subsets_agree(db);
    aggregates_agree(db, "generated");
    {
        // The same subsets run again with DBNOTHREADS set. The inner block bounds the setting's
        // life, so it is gone again before the database is closed.
        lgtest::ScopedEnv one("DBNOTHREADS", "1");
        subsets_agree(db);
    }
    dbclose(db);
}

// Records whose sta and time hold text outside the plain forms: every way
// the program could read them wrongly, each decided by the evaluator or
// by the program with the same answer.
TEST_F(ScanCompareTest, UnusualFieldTextGivesTheEvaluatorsValues) {
    lgtest::DemoCopy demo;
    const std::string file = demo.dir().file("demo.arrival");
    std::string text = lgtest::read_file(file);
    // The first record with its newline serves as the template, so each altered record keeps
    // ordinary text in the fields that aren't replaced.
    const std::string first = text.substr(0, text.find('\n') + 1);
    // sta is bytes 0-5, time 7-23 of an arrival record.
    const char *const stas[] = {"ST06  ", "ST06\t ", "ST06 x", " ST06 ", "ST0   ", "ST06\n ", "      ", "ST06\r\t"};
    // Each text has to be exactly 17 bytes, since the replace below takes that many from it. Among
    // them are exponents, calendar text, a lone sign, all blanks, a number followed by a word, a
    // leading zero, a leading plus and 17 digits with no point.
    const char *const times[] = {" 1704080000.00000", "1704080000.000001", "     1704080000.5", "       -1.0000000",
                                 "  1.704080000e+09", "        -0.000000", "2024001 01:00:00 ", "                -",
                                 "                 ", "1704080000.0 junk", " 01704080000.0000", "             1e-3",
                                 "  .50000000000000", "  12.            ", "+1704080000.00000", "12345678901234567"};
    std::string extra;
    // Pairing 8 stations with 16 times gives 128 records, so a condition on both fields, such as
    // time > 1704080000 && sta == "ST06", meets every combination of the two.
    for (const char *sta : stas) {
        for (const char *time : times) {
            std::string r = first;
            // Both replacements put in as many bytes as they take out. The record's length and the
            // offsets of its other fields must not move, or the table would no longer divide into
            // records.
            r.replace(0, 6, sta, 6);
            r.replace(7, 17, time, 17);
            extra += r;
        }
    }
    // A NUL inside a field: the file format allows any byte there.
    std::string nul = first;
    // Offset 4 lies inside sta. The evaluator's terminated string can't carry what follows the
    // NUL, while the program works with a length, so here the two could part.
    nul[4] = '\0';
    extra += nul;
    // The altered records go after the original ones, so record 0 stays ordinary, and the file is
    // complete before the database is opened.
    lgtest::write_file(file, text + extra);
    Dbptr db = open(demo.db());
    compare_all(db, "unusual text");
    subsets_agree(db);
    aggregates_agree(db, "unusual text");
    dbclose(db);
}

// The number readers against the storage layer's conversion of every
// numeric field of every record of the demo and of a generated table.
TEST_F(ScanCompareTest, NumberReadersAgreeWithTheConversion) {
    lgtest::DemoCopy demo;
    lgtest::TempDir dir;
    const std::string gen = dir.file("gen");
    ASSERT_EQ(std::system((std::string(LG_TEST_LGGEN) + " --origins 300 " + gen + " > /dev/null").c_str()), 0);
    // Counts the values actually compared, so that the check at the end fails if the loops found
    // few records or none.
    long read = 0;
    for (const std::string &path : {demo.db(), gen}) {
        Dbptr db = open(path);
        for (const char *name : {"arrival", "origin", "site", "sitechan", "wfdisc", "event", "assoc"}) {
            Dbptr t = table(db, name);
            long count = 0, fields = 0;
            dbquery(t, dbRECORD_COUNT, &count);
            Tbl *list = nullptr;
            dbquery(t, dbTABLE_FIELDS, &list);
            fields = maxtbl(list);
            for (long f = 0; f < fields; f++) {
                Dbptr at = t;
                at.field = f;
                long type = 0, size = 0;
                dbquery(at, dbFIELD_TYPE, &type);
                dbquery(at, dbFIELD_SIZE, &size);
                // Only these four types are numbers. Text fields have no reader to compare.
                if (type != dbREAL && type != dbTIME && type != dbINTEGER && type != dbYEARDAY) continue;
                for (at.record = 0; at.record < count; at.record++) {
                    char *location = nullptr;
                    // With both record and field set, dbresolve has to answer at field level. The
                    // address points into the record, where the field has no terminator of its
                    // own, so size is what bounds it.
                    ASSERT_EQ(dbresolve(at, nullptr, nullptr, nullptr, nullptr, &location, nullptr), dbFIELD_LEVEL);
                    // dbd2c takes a writable, unbounded-looking pointer, so it works on a copy,
                    // while the readers get the record's own bytes.
                    std::string copy(location, static_cast<size_t>(size));
                    Dbvalue value;
                    const int converted = dbd2c(copy.data(), static_cast<int>(size), &value, static_cast<int>(type));
                    if (type == dbREAL || type == dbTIME) {
                        double d = 0;
                        // A reader may not decline here, unlike a scan program on odd text: every
                        // number in these tables has to be in the plain form.
                        ASSERT_TRUE(lg_storage::plain_real(location, size, &d)) << "'" << copy << "'";
                        ASSERT_EQ(converted, 0);
                        ASSERT_EQ(std::memcmp(&d, &value.d, sizeof d), 0) << "'" << copy << "'";
                    } else {
                        long i = 0;
                        ASSERT_TRUE(lg_storage::plain_integer(location, size, &i)) << "'" << copy << "'";
                        ASSERT_EQ(i, value.i) << "'" << copy << "'";
                    }
                    read++;
                }
            }
        }
        dbclose(db);
    }
    EXPECT_GT(read, 100000);
}

// Texts at the edges of the plain forms: where the readers answer, they
// answer what the conversion gives; where they do not, the text is one
// the conversion reads some other way.
TEST_F(ScanCompareTest, NumberReadersAtTheEdges) {
    // Each flag says whether that reader must accept the text, and a false demands a refusal. The
    // two differ often: ".5" is only for the real reader, "1e5" only for the integer one. Of the
    // long integers, 18 digits are accepted and 19 refused.
    struct Case {
        const char *text;
        bool real_plain, integer_plain;
    } cases[] = {
        {"  12.5  ", true, true},
        {"-0.0", true, true},
        {"12.", true, true},
        {".5", true, false},
        {"-.5", true, false},
        {"1e5", false, true},
        {"1d5", false, true},
        {"", false, false},
        {"    ", false, false},
        {"-", false, false},
        {"+5", false, false},
        {"5\t", false, true},
        {"\t5", false, false},
        {"123456789012345678901234567890.5", true, false},
        {"0.0000000000000000000000012345", true, true},
        {"9007199254740993", true, true},
        {"123456789012345678", true, true},
        {"1234567890123456789", true, false},
        {"12 34", false, true},
        {"-999.0000", true, true},
        {"1704070326.86861", true, true},
    };
    for (const Case &c : cases) {
        // The length leaves out the terminator, so the empty text reaches the readers with a
        // length of 0.
        const long n = static_cast<long>(std::strlen(c.text));
        std::string copy(c.text);
        Dbvalue value;
        double d = 0;
        EXPECT_EQ(lg_storage::plain_real(c.text, n, &d), c.real_plain) << "'" << c.text << "'";
        // A refused text leaves no value to check, so the conversion is consulted only where the
        // reader must answer. For 9007199254740993, which is 2 to the 53rd plus 1 and has no exact
        // double, both must round to the same bits.
        if (c.real_plain) {
            ASSERT_EQ(dbd2c(copy.data(), static_cast<int>(n), &value, dbREAL), 0) << c.text;
            EXPECT_EQ(std::memcmp(&d, &value.d, sizeof d), 0) << "'" << c.text << "' " << d << " " << value.d;
        }
        long i = 0;
        EXPECT_EQ(lg_storage::plain_integer(c.text, n, &i), c.integer_plain) << "'" << c.text << "'";
        if (c.integer_plain) {
            // Only the converted value is compared here, not the status dbd2c returns.
            dbd2c(copy.data(), static_cast<int>(n), &value, dbINTEGER);
            EXPECT_EQ(i, value.i) << "'" << c.text << "'";
        }
    }
}

// A table file cut short under the mapping while a scan runs: the scan's
// guard catches the fault and the evaluator reports it, instead of the
// process dying.
TEST_F(ScanCompareTest, TableCutShortUnderTheScanFailsIt) {
    lgtest::DemoCopy demo;
    Dbptr db = open(demo.db());
    Dbptr arrival = table(db, "arrival");
    char text[] = "sta == \"ST06\"";
    Expression *tree = nullptr;
    ASSERT_NE(dbex_compile(arrival, text, &tree, dbBOOLEAN), dbINVALID);
    // One plan, made while the file is whole, serves both scans. It is built from tree, which is
    // therefore freed only after the second scan.
    const lg_views::ScanPlan plan = lg_views::plan_scan(arrival, tree);
    // Without a program the records would not be decided in place, and the test would not reach
    // the guard it is about.
    ASSERT_TRUE(plan.program);
    std::vector<long> kept;
    long failed = -1;
    // The same range has to succeed first and keep something, so that the later failure can only
    // come from the truncation.
    ASSERT_EQ(lg_views::scan_records(plan, 0, 120, &kept, &failed), 0) << lgtest::take_messages();
    const size_t before = kept.size();
    EXPECT_GT(before, 0u);
    // On a mapped file, touching a page wholly past the new end raises a bus error instead of
    // returning a read error. The database keeps its mapping open while the file is cut through
    // its path.
    ASSERT_EQ(truncate(demo.dir().file("demo.arrival").c_str(), 0), 0);
    // Emptied so that the check after the second scan shows what that scan alone kept.
    kept.clear();
    EXPECT_EQ(lg_views::scan_records(plan, 0, 120, &kept, &failed), dbINVALID);
    // It held -1 before, so 0 shows that the scan reported its very first record, as nothing of
    // the file is left.
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(kept.empty());
    // Taking the messages also removes them, so they are held in a variable for both the search
    // and the failure text.
    const std::string messages = lgtest::take_messages();
    EXPECT_NE(messages.find("has shrunk unexpectedly: failed to read record #0"), std::string::npos) << messages;
    dbex_free(tree);
    dbclose(db);
}

// Workers deciding records in place, many at once, keep what one keeps.
class ScanThreads : public ScanCompareTest {};

TEST_F(ScanThreads, ManyWorkersKeepWhatOneKeeps) {
    lgtest::TempDir dir;
    const std::string path = dir.file("gen");
    ASSERT_EQ(std::system((std::string(LG_TEST_LGGEN) + " --origins 400 " + path + " > /dev/null").c_str()), 0);
    Dbptr db = open(path);
    Dbptr arrival = table(db, "arrival");
    long total = 0;
    for (const char *text : {"sta == \"ST06\"", "time > 1704100000 && sta < \"ST10\"", "amp > 50 || arid < 10"}) {
        // This run has to come before the variable is set, or both runs would use one worker. The
        // setting ends with each turn of the loop, so the next condition starts with threads
        // again.
        const std::vector<long> many = subset_rows(arrival, text);
        lgtest::ScopedEnv one("DBNOTHREADS", "1");
        EXPECT_EQ(many, subset_rows(arrival, text)) << text;
        total += static_cast<long>(many.size());
    }
    // Two empty lists would also be equal, so at least one condition has to keep something.
    EXPECT_GT(total, 0);
    dbclose(db);
}

// An aggregate in a threaded subset's condition: every worker reads the
// argument's values in place at once, and keeps what one worker keeps.
TEST_F(ScanThreads, AggregatesInWorkersKeepWhatOneKeeps) {
    lgtest::TempDir dir;
    const std::string path = dir.file("gen");
    ASSERT_EQ(std::system((std::string(LG_TEST_LGGEN) + " --origins 60 " + path + " > /dev/null").c_str()), 0);
    Dbptr db = open(path);
    Dbptr arrival = table(db, "arrival");
    // The first half keeps records whose amp is above a 600th of the sum: with a sum of 30000,
    // those above 50. The strict comparison in the second half drops the record or records with
    // the latest time.
    const char *condition = "amp * 600 > sum(amp) && time < max(time)";
    const std::vector<long> many = subset_rows(arrival, condition);
    EXPECT_FALSE(many.empty());
    // Set only after the threaded run, and then in force to the end of the test.
    lgtest::ScopedEnv one("DBNOTHREADS", "1");
    EXPECT_EQ(many, subset_rows(arrival, condition));
    dbclose(db);
}

}  // namespace
