// The typed-value macros of <lg/db.h>: values of any number type reach
// dbaddv as the type their field needs, and a variable of the wrong type
// handed to dbgetv is refused by the compiler, in C and in C++.
#include <gtest/gtest.h>

#include <string>

#include "demo_copy.h"
#include "lg/db.h"
#include "messages.h"

namespace lgtest {
namespace {

// Checks the macros in three ways. The two templates turn the question whether a macro takes a
// given pointer type into a bool, which the static_asserts test while this file compiles; they
// must be templates, since outside one an ill-formed requires-expression is an error instead of
// false. One test then writes a record to a demo database and reads it back, and the last hands
// small C sources to the C compiler, whose check of the macros is separate from the C++ one.
template <typename T>
constexpr bool takes_as_long_variable = requires(T p) { dbLONG_PTR(p); };
template <typename T>
constexpr bool takes_as_double_variable = requires(T p) { dbDOUBLE_PTR(p); };

// dbgetv takes variadic arguments, so no prototype would catch an int * here, and a long stored
// through it would overrun the variable.
static_assert(takes_as_long_variable<long *> && !takes_as_long_variable<int *> && !takes_as_long_variable<double *>);
static_assert(takes_as_double_variable<double *> && !takes_as_double_variable<float *> &&
              !takes_as_double_variable<long *>);

TEST(TypedValues, NumbersOfAnyTypeArriveAsTheirFieldNeeds) {
    DemoCopy demo;
    Dbptr db;
    ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r+"), &db), 0) << take_messages();
    db = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    const int orid = 77;       // an int where a long is read
    const float lat = 12.5f;   // a float where a double is read
    const short nass = 3;
    // Variadic arguments get only the default promotions: the constant -4 and the short would
    // travel as int, so the conversion has to happen inside the macros.
    const long record = dbaddv(db, nullptr, "orid", dbLONG(orid), "lat", dbDOUBLE(lat), "lon", dbDOUBLE(-4),
                               "nass", dbLONG(nass), "time", dbDOUBLE(1704070209), nullptr);
    ASSERT_GE(record, 0) << take_messages();
    db.record = record;
    long got_orid = 0, got_nass = 0;
    double got_lat = 0, got_lon = 0, got_time = 0;
    ASSERT_EQ(dbgetv(db, nullptr, "orid", dbLONG_PTR(&got_orid), "lat", dbDOUBLE_PTR(&got_lat), "lon",
                     dbDOUBLE_PTR(&got_lon), "nass", dbLONG_PTR(&got_nass), "time", dbDOUBLE_PTR(&got_time),
                     nullptr),
              0)
        << take_messages();
    EXPECT_EQ(got_orid, 77);
    EXPECT_EQ(got_nass, 3);
    EXPECT_DOUBLE_EQ(got_lat, 12.5);
    EXPECT_DOUBLE_EQ(got_lon, -4.0);
    EXPECT_DOUBLE_EQ(got_time, 1704070209.0);
    dbclose(db);
}

TEST(TypedValues, TheCCompilerRefusesAVariableOfTheWrongType) {
    TempDir dir;
    const std::string include = "-I" + source_path("include");
    const struct {
        std::string variable;
        bool compiles;
    } cases[] = {
        {"long v; dbgetv(db, 0, \"orid\", dbLONG_PTR(&v), NULL);", true},
        {"double v; dbgetv(db, 0, \"lat\", dbDOUBLE_PTR(&v), NULL);", true},
        {"int v; dbgetv(db, 0, \"orid\", dbLONG_PTR(&v), NULL);", false},
        {"float v; dbgetv(db, 0, \"lat\", dbDOUBLE_PTR(&v), NULL);", false},
        {"long v; dbgetv(db, 0, \"lat\", dbDOUBLE_PTR(&v), NULL);", false},
    };
    for (const auto &c : cases) {
        const std::string file = dir.file("use.c");
        write_file(file, "#include <lg/db.h>\nvoid use(Dbptr db) { " + c.variable + " }\n");
        // The compiler only checks the source and writes no object file, so the exit status alone
        // tells whether the call was accepted.
        const Outcome run = run_program("/usr/bin/cc", {"-std=c11", "-fsyntax-only", include, file});
        EXPECT_EQ(run.status == 0, c.compiles) << c.variable << "\n" << run.err;
        if (!c.compiles) {
            // A missing header would also fail the compile; the selection's name in the error
            // shows that the macro itself refused the variable.
            EXPECT_NE(run.err.find("_Generic"), std::string::npos) << run.err;
        }
    }
}

}  // namespace
}  // namespace lgtest
