// The records of the evaluation tests and the evaluation helper (contracts
// in eval_fixture.h).
#include "eval_fixture.h"

#include <cstdlib>

namespace lgtest {

namespace {

// Fills the database opened by the base fixture with three origin and two arrival records, then
// offers one call that takes a text from compiling to a filled Outcome. SetUp must run first,
// since the expected values in the tests come from these records. In eval the tree's type decides
// which variable receives the result, and the tree is freed before returning.
char *c(const char *s) { return const_cast<char *>(s); }

}  // namespace

void EvalDatabase::SetUp() {
    ExprDatabase::SetUp();
    // A fatal failure in the base SetUp returns from that function alone. Without this check the
    // code would go on to use a database that never opened.
    if (HasFatalFailure()) return;
    Dbptr origin = table("origin");
    // Record 0: a typical event; 1: another; 2: nulls throughout.
    origin.record = dbaddnull(origin);
    ASSERT_GE(origin.record, 0) << take_messages();
    ASSERT_EQ(dbputv(origin, nullptr, c("lat"), 10.5, c("lon"), -20.25, c("depth"), 5.0, c("time"), 1e9, c("orid"), 1L,
                     c("nass"), 7L, c("ndef"), 3L, c("jdate"), 2001252L, c("auth"), c("12"), c("algorithm"), c("AB"),
                     c("etype"), c("qb"), nullptr),
              0)
        << take_messages();
    origin.record = dbaddnull(origin);
    ASSERT_GE(origin.record, 0) << take_messages();
    // These values feed the edge cases: '12x' is no number, the blank etype reads as an empty
    // text, and nass and time are zero, so their truth is false.
    ASSERT_EQ(dbputv(origin, nullptr, c("lat"), -45.0, c("lon"), 170.0, c("depth"), 0.0, c("time"), 0.0, c("orid"), 2L,
                     c("nass"), 0L, c("ndef"), -3L, c("jdate"), 1970001L, c("auth"), c("12x"), c("algorithm"), c("ABC"),
                     c("etype"), c("  "), nullptr),
              0)
        << take_messages();
    origin.record = dbaddnull(origin);
    ASSERT_GE(origin.record, 0) << take_messages();

    Dbptr arrival = table("arrival");
    arrival.record = dbaddnull(arrival);
    ASSERT_GE(arrival.record, 0) << take_messages();
    ASSERT_EQ(dbputv(arrival, nullptr, c("sta"), c("AB"), c("time"), 100.5, c("deltim"), 0.25, c("slow"), 3.5,
                     c("arid"), 11L, nullptr),
              0)
        << take_messages();
    arrival.record = dbaddnull(arrival);
    ASSERT_GE(arrival.record, 0) << take_messages();
    ASSERT_EQ(dbputv(arrival, nullptr, c("sta"), c("ABC"), c("time"), 200.0, c("deltim"), 1.5, c("slow"), 1.0,
                     c("arid"), 12L, nullptr),
              0)
        << take_messages();
    elog_clear_register(0);
}

// The record number is not checked, which lets tests ask for one that does not exist.
Dbptr EvalDatabase::record(const char *table_name, long rec) {
    Dbptr t = table(table_name);
    t.record = rec;
    return t;
}

Outcome EvalDatabase::eval(const std::string &text, const char *table_name, long rec, int setflag, int type) {
    elog_clear_register(0);
    Outcome out;
    Dbptr at = record(table_name, rec);
    // dbex_compile takes a writable text, so it gets a copy and the caller's string stays
    // untouched.
    std::string copy = text;
    Expression *tree = nullptr;
    out.compiled = dbex_compile(at, copy.data(), &tree, type);
    // With no tree, type stays 0 and code stays dbINVALID, and the messages tell why.
    if (!tree) {
        out.messages = take_messages();
        return out;
    }
    out.type = tree->type;
    switch (tree->type) {
    case dbREAL:
    case dbTIME:
        out.code = dbex_eval(at, tree, setflag, &out.d);
        break;
    case dbSTRING: {
        char *s = nullptr;
        out.code = dbex_eval(at, tree, setflag, &s);
        // A null pointer and an empty text both leave s empty; this flag tells them apart.
        out.s_null = s == nullptr;
        if (s) out.s = s;
        std::free(s);
        break;
    }
    default:
        out.code = dbex_eval(at, tree, setflag, &out.i);
        break;
    }
    dbex_free(tree);
    out.messages = take_messages();
    return out;
}

}  // namespace lgtest
