// The function-library fixtures (contracts in functions_fixture.h).
#include "unchecked_add.h"
#include "functions_fixture.h"

#include <cmath>
#include <cstring>

#include "p_db.h"
#include "storage/p_storage.h"

namespace lgtest {

// Looks up function rows, builds the test database and evaluates texts on its records. SetUp
// compiles the view, keeps the table ids, appends origins and sites, and then adds view rows and
// bundles that point at those origins and sites by table id and record number, so the append order
// fixes what they refer to. The evaluating helpers go through eval; real and string clear the
// message register first and collect its text afterwards. A failed lookup is reported as a test
// failure, yet row still returns a valid reference, to row 0.
const Function &row(const char *name) {
    int i = eqfunct(const_cast<char *>(name));
    EXPECT_GE(i, 0) << "no row " << name;
    return LGFunctions[i < 0 ? 0 : i];
}

std::string text_of(char *s) {
    EXPECT_NE(s, nullptr);
    // The expectation above reports a null but does not return, and a std::string cannot be built
    // from a null pointer.
    if (!s) return "(null)";
    std::string out = s;
    std::free(s);
    return out;
}

void FunctionDatabase::SetUp() {
    ExprDatabase::SetUp();
    // A fatal failure in the base SetUp leaves only that function, so it is checked here before
    // the database is used.
    if (HasFatalFailure()) return;
    char view[] = "Relation os Fields ( origin site ) Transient ;\n";
    ASSERT_EQ(dbcompile(db, view), 0) << take_messages();
    origin_id = table("origin").table;
    site_id = table("site").table;
    os_id = table("os").table;
    grouped_id = table("grouped").table;

    Dbptr origin = table("origin"), site = table("site"), grouped = table("grouped");
    struct Origin {
        double lat, lon, depth, time;
        long orid;
        const char *auth;
    };
    const Origin origins[] = {{0, 0, 0, 1000, 1, "A1"}, {10, 20, 100, 2000, 2, "B2"}, {-5, 0, 700, 3000, 3, "C3"}};
    for (const Origin &o : origins)
        ASSERT_GE(lgtest::add_unchecked(origin, nullptr, "lat", o.lat, "lon", o.lon, "depth", o.depth, "time", o.time, "orid", o.orid,
                         "auth", o.auth, nullptr),
                  0)
            << take_messages();
    ASSERT_GE(lgtest::add_unchecked(site, nullptr, "sta", "AAK", "lat", 0.0, "lon", 90.0, nullptr), 0) << take_messages();
    ASSERT_GE(lgtest::add_unchecked(site, nullptr, "sta", "BBB", "lat", 0.0, "lon", 0.5, nullptr), 0) << take_messages();

    Table *rows = nullptr;
    ASSERT_EQ(dbresolve(table("os"), nullptr, nullptr, &rows, nullptr, nullptr, nullptr), dbTABLE_LEVEL);
    // Origin and site record numbers; site 0 is joined twice, to origins 0 and 2.
    const long pairs[][2] = {{0, 0}, {1, 1}, {2, 0}};
    for (const auto &p : pairs) {
        // A view row is stored as one Dbptr per joined table, in the order of the Fields list:
        // origin first, then site.
        Dbptr r[2] = {{db.database, origin_id, dbALL, p[0]}, {db.database, site_id, dbALL, p[1]}};
        char bytes[sizeof r];
        std::memcpy(bytes, r, sizeof r);
        ASSERT_GE(transient_append(rows, bytes), 0);
    }
    // A bundle holds its first record in the record member and the end of
    // its range in the field member.
    ASSERT_GE(lgtest::add_unchecked(grouped, nullptr, "lat", 1.0, "bundle", Dbptr{db.database, origin_id, 2, 0}, nullptr), 0)
        << take_messages();
    // Record 2 with end 3 is the range [2, 3), which holds origin 2 alone.
    ASSERT_GE(lgtest::add_unchecked(grouped, nullptr, "lat", 2.0, "bundle", Dbptr{db.database, origin_id, 3, 2}, nullptr), 0)
        << take_messages();
    // Drops whatever the setup logged, so a test reads only its own messages.
    elog_clear_register(0);
}

Dbptr FunctionDatabase::record(const char *table_name, long n) {
    Dbptr r = table(table_name);
    r.record = n;
    return r;
}

int FunctionDatabase::eval(Dbptr at, const std::string &text, int type, void *value) {
    // dbex_evalstr takes a writable char pointer, so it gets a copy and the caller's text stays
    // untouched.
    std::string copy = text;
    return dbex_evalstr(at, copy.data(), type, value);
}

double FunctionDatabase::real(Dbptr at, const std::string &text, std::string *why) {
    double v = 0;
    elog_clear_register(0);
    if (eval(at, text, dbREAL, &v) < 0) {
        if (why) *why = take_messages();
        // A result that is truly infinite looks the same as a failure, so callers also look at the
        // messages.
        return HUGE_VAL;
    }
    // The messages are handed over on success too, because an evaluation can succeed and still log
    // something.
    if (why) *why = take_messages();
    return v;
}

std::string FunctionDatabase::string(Dbptr at, const std::string &text, std::string *why) {
    char *v = nullptr;
    elog_clear_register(0);
    if (eval(at, text, dbSTRING, &v) < 0) {
        if (why) *why = take_messages();
        // v is still null if nothing was stored, and free accepts that.
        std::free(v);
        return "(failed)";
    }
    if (why) *why = take_messages();
    return text_of(v);
}

}  // namespace lgtest
