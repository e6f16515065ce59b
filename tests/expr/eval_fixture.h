// Fixtures for the evaluation tests: the css3.0 database of the expression
// tests with a few origin and arrival records, and evaluation of a text on
// one record with the outcome in every representation.
#pragma once

#include <string>

#include "expr_fixture.h"

namespace lgtest {

// One evaluation: the result code, the tree's type, and the value.
struct Outcome {
    int compiled = dbINVALID;  // dbex_compile's answer
    int type = 0;              // the tree's type
    int code = dbINVALID;      // dbex_eval's answer
    long i = 0;
    double d = 0.0;
    std::string s;
    bool s_null = false;       // a text result that was a null pointer
    std::string messages;      // registered while compiling and evaluating
};

class EvalDatabase : public ExprDatabase {
  protected:
    void SetUp() override;

    // record of table_name (dbNULL and dbSCRATCH allowed).
    Dbptr record(const char *table_name, long record);
    // text compiled against table_name, asking for type, and evaluated on
    // its record with setflag.
    Outcome eval(const std::string &text, const char *table_name = "origin", long rec = 0, int setflag = 0,
                 int type = 0);
};

}  // namespace lgtest
