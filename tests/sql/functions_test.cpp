// The library's functions in SQL give what the expression evaluator gives
// on the same records of the demo, and NULL for NULL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "lg/db.h"
#include "sql_fixture.h"

namespace {

using sqltest::Connection;

class Functions : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(sql.run("CREATE VIRTUAL TABLE origin USING lg('" + demo.db() + "', origin)").error, "");
        ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0);
        db = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    }
    // Declared before sql, so it is destroyed after it: the database files are still there when
    // the SQL connection goes away.
    lgtest::DemoCopy demo;
    Connection sql;
    Dbptr db{};
};

struct Same {
    const char *sql;         // over the module's columns
    // When null, the SQL text serves for both sides.
    const char *expression;  // the evaluator's spelling, when it differs
    // Also picks the variable that the evaluator writes to: char * for dbSTRING, long for
    // dbINTEGER, double for anything else. A wrong type here would have it write to the wrong kind
    // of variable.
    int type;
    double tolerance;  // for reals
};

const Same kSame[] = {
    {"distance(lat, lon, 10.5, 20.25)", nullptr, dbREAL, 1e-9},
    {"azimuth(lat, lon, 10.5, 20.25)", nullptr, dbREAL, 1e-9},
    {"latitude(lat, lon, 30, 45)", nullptr, dbREAL, 1e-9},
    {"longitude(lat, lon, 30, 45)", nullptr, dbREAL, 1e-9},
    {"deg2km(lat)", nullptr, dbREAL, 1e-9},
    {"km2deg(depth)", nullptr, dbREAL, 1e-12},
    {"ptime(distance(lat, lon, 10.5, 20.25), depth)", nullptr, dbREAL, 1e-9},
    {"pphasetime(35.5, depth)", nullptr, dbREAL, 1e-9},
    {"stime(35.5, depth)", nullptr, dbREAL, 1e-9},
    {"sphasetime(35.5, depth)", nullptr, dbREAL, 1e-9},
    {"pphase_slowness(35.5, depth)", nullptr, dbREAL, 1e-9},
    {"sphase_slowness(35.5, depth)", nullptr, dbREAL, 1e-9},
    // The evaluator hands these their numbers as texts.
    {"phasetime('PcP', 40, depth)", nullptr, dbREAL, 1e-3},
    {"phase_slowness('ScS', 40, depth)", nullptr, dbREAL, 1e-3},
    {"grn(lat, lon)", nullptr, dbINTEGER, 0},
    {"srn(lat, lon)", nullptr, dbINTEGER, 0},
    {"grname(lat, lon)", nullptr, dbSTRING, 0},
    {"gregion(lat, lon)", nullptr, dbSTRING, 0},
    {"srname(lat, lon)", nullptr, dbSTRING, 0},
    {"sregion(lat, lon)", nullptr, dbSTRING, 0},
    {"strtime(time)", nullptr, dbSTRING, 0},
    {"strdate(time)", nullptr, dbSTRING, 0},
    {"strydtime(time)", nullptr, dbSTRING, 0},
    {"strtdelta(depth * 1000)", nullptr, dbSTRING, 0},
    {"epoch2str(time, '%Y-%j %H:%M')", nullptr, dbSTRING, 0},
    {"yearday(time)", nullptr, dbINTEGER, 0},
    {"epoch(jdate)", nullptr, dbTIME, 0},
    {"str2epoch('2024-01-02 03:04:05.25')", nullptr, dbTIME, 0},
    {"date2e(2024, 3, 1, nass)", nullptr, dbTIME, 0},
};

TEST_F(Functions, EqualTheEvaluatorsResults) {
    const long n = dbquery(db, dbRECORD_COUNT, nullptr);
    // A fixed count, so that an empty table cannot pass by running the loop zero times.
    ASSERT_EQ(n, 12);
    for (const Same &f : kSame) {
        const std::string expression = f.expression ? f.expression : f.sql;
        // Records count from 0 and the module's rowid is the record number, so the same number
        // goes into the query.
        for (db.record = 0; db.record < n; db.record++) {
            SCOPED_TRACE(std::string(f.sql) + " at record " + std::to_string(db.record));
            const std::string query =
                std::string("SELECT ") + f.sql + " FROM origin WHERE rowid = " + std::to_string(db.record);
            char *text = const_cast<char *>(expression.c_str());
            if (f.type == dbSTRING) {
                char *value = nullptr;
                ASSERT_EQ(dbex_evalstr(db, text, dbSTRING, &value), dbSTRING);
                EXPECT_EQ(sql.one(query), value);
                std::free(value);
            } else if (f.type == dbINTEGER) {
                long value = 0;
                // A negative return means failure. The numeric branches accept any type code from
                // 0 up, where the string branch demands dbSTRING itself.
                ASSERT_GE(dbex_evalstr(db, text, dbINTEGER, &value), 0);
                EXPECT_EQ(sql.one(query), std::to_string(value));
            } else {
                double value = 0;
                ASSERT_GE(dbex_evalstr(db, text, f.type, &value), 0);
                // Zero tolerance asks for the very same double, as for the epoch times. Otherwise
                // the tolerance is absolute up to 1 and relative above: 1e-9 lets a value of 5000
                // differ by 5e-6.
                if (f.tolerance == 0) EXPECT_EQ(sql.real(query), value);
                else EXPECT_NEAR(sql.real(query), value, f.tolerance * std::max(1.0, std::fabs(value)));
            }
        }
    }
}

TEST_F(Functions, InQueriesOverTheTables) {
    EXPECT_EQ(sql.rows("SELECT strtime(time), grname(lat, lon) FROM origin WHERE orid = 1"),
              sqltest::table({{"2024-01-01 00:50:09.620", "HINDU KUSH REGION, AFGHANISTAN"}}));
    // Counts by region name and by region number agree only if both functions place the records
    // alike.
    EXPECT_EQ(sql.one("SELECT count(*) FROM origin WHERE srname(lat, lon) LIKE '%Japan%'"),
              sql.one("SELECT count(*) FROM origin WHERE srn(lat, lon) = srn(40.7958, 142.1184)"));
}

TEST_F(Functions, NullInNullOut) {
    // Each function with its number of arguments. epoch2str is listed twice because its third
    // argument, the time zone, may be left out.
    const std::pair<const char *, int> functions[] = {
        {"distance", 4},        {"azimuth", 4},   {"latitude", 4},
        {"longitude", 4},       {"deg2km", 1},    {"km2deg", 1},
        {"ptime", 2},           {"stime", 2},     {"pphase_slowness", 2},
        {"sphase_slowness", 2}, {"phasetime", 3}, {"grn", 2},
        {"grname", 2},          {"srn", 2},       {"srname", 2},
        {"epoch", 1},           {"yearday", 1},   {"date2e", 4},
        {"strdate", 1},         {"strtime", 1},   {"strydtime", 1},
        {"strtdelta", 1},       {"epoch2str", 2}, {"epoch2str", 3},
        {"str2epoch", 1},
    };
    for (const auto &[name, args] : functions) {
        // Puts NULL in each argument in turn, so deg2km takes one call and distance four, from
        // distance(NULL, 10, 10, 10) to distance(10, 10, 10, NULL).
        for (int null = 0; null < args; null++) {
            std::string call = std::string("SELECT ") + name + "(";
            for (int i = 0; i < args; i++) {
                if (i) call += ", ";
                // The other arguments get values of a fitting kind, a phase name, a time format or
                // a zone where 10 would not do, so that NULL comes from the one argument under
                // test: phasetime('P', NULL, 10).
                if (i == null) call += "NULL";
                else if (std::string(name) == "phasetime" && i == 0) call += "'P'";
                else if (std::string(name).rfind("epoch2str", 0) == 0 && i > 0) call += i == 1 ? "'%Y'" : "'UTC'";
                else call += "10";
            }
            call += ")";
            EXPECT_EQ(sql.one(call), "NULL") << call;
        }
    }
}

// Where the library marks an answer as none, SQL has NULL.
TEST_F(Functions, NoAnswerIsNull) {
    // Each call fails for its own reason, among them a distance with no direct S, an unknown
    // phase, latitudes beyond 90 degrees, a year too large for an integer and a text that is no
    // number.
    for (const char *call : {"SELECT stime(150, 10)", "SELECT phasetime('XYZ', 10, 10)", "SELECT grn(95, 0)",
                             "SELECT grname(-91, 0)", "SELECT str2epoch('not a time')", "SELECT date2e(1e20, 1, 1, 0)",
                             "SELECT distance('north', 0, 0, 0)", "SELECT epoch2str(0, '%Y', 'Nowhere/Zone')"})
        EXPECT_EQ(sql.one(call), "NULL") << call;
    // By contrast, a text that does read as a time is accepted where a number of seconds is
    // expected.
    EXPECT_EQ(sql.one("SELECT epoch2str('2024-01-01 00:00', '%Y %j')"), "2024 001");
}

}  // namespace
