// Fixtures for the tests of the function library: calling a row of the
// function table directly in the shape the evaluator uses, with the
// failures it counts, and a css3.0 database holding origins, sites, a view
// joining them and grouped records whose bundles point into the origins.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "expr_fixture.h"
#include "lg/db.h"

namespace lgtest {

// The row of the function table named name; fails the test when absent.
const Function &row(const char *name);

// Calls row `name` as the evaluator does for a result of type R (double
// through dblf, long through intf, char * through strf) with args in
// their argtype representation.  *failures, when given, gets the
// failures the call counted.
template <class R, class... A>
R call_row(const char *name, int *failures, A... args) {
    const Function &f = row(name);
    void (*generic)(void) = nullptr;
    if constexpr (std::is_same_v<R, double>)
        generic = reinterpret_cast<void (*)(void)>(f.dblf);
    else if constexpr (std::is_same_v<R, long>)
        generic = reinterpret_cast<void (*)(void)>(f.intf);
    else
        generic = reinterpret_cast<void (*)(void)>(f.strf);
    EXPECT_NE(generic, nullptr) << name << " has no implementation of that result";
    if (!generic) return R{};
    int saved = Db_ex_err;
    Db_ex_err = 0;
    R result = reinterpret_cast<R (*)(A...)>(generic)(args...);
    if (failures) *failures = Db_ex_err;
    Db_ex_err = saved;
    return result;
}

// A text result taken over (freed here) as a std::string.
std::string text_of(char *s);

// css3.0 in a fresh directory (ExprDatabase) with:
//   origin  0: lat 0 lon 0 depth 0 time 1000; 1: lat 10 lon 20 depth 100
//           time 2000; 2: lat -5 lon 0 depth 700 time 3000 (auth "A1",
//           "B2", "C3"; orid 1 to 3)
//   site    0: AAK lat 0 lon 90; 1: BBB lat 0 lon 0.5
//   os      a view over origin and site with rows {origin 0, site 0},
//           {origin 1, site 1}, {origin 2, site 0}
//   grouped lat 1, 2: bundles of origin [0, 2) and [2, 3)
class FunctionDatabase : public ExprDatabase {
  protected:
    void SetUp() override;

    // Record n of a table of the database.
    Dbptr record(const char *table_name, long n);
    // Evaluates text compiled against record db with dbex_evalstr of type.
    int eval(Dbptr db, const std::string &text, int type, void *value);
    // The real value of text on db, or +infinity (with the messages in
    // *why) when it fails.
    double real(Dbptr db, const std::string &text, std::string *why = nullptr);
    std::string string(Dbptr db, const std::string &text, std::string *why = nullptr);

    long origin_id = -1, site_id = -1, os_id = -1, grouped_id = -1;
};

}  // namespace lgtest
