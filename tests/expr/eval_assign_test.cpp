// Assignment during evaluation: written through only with the set flag,
// once per evaluation along the chosen branch of a conditional, in the
// field's own type, and refused by a read-only table with a message.
#include <string>

#include "eval_fixture.h"

namespace {

using lgtest::Outcome;

// Evaluates assignments and then reads the fields back, so that the value an expression returns
// and the value stored are checked separately. The last argument of eval() is the set flag, which
// decides whether anything is written. The helpers read through dbgetv and not through another
// expression, so they don't depend on the evaluator under test. Expected numbers rest on the
// starting rows, such as nass being 7 in record 0.
class EvalAssign : public lgtest::EvalDatabase {
  protected:
    // The field must be an integer one, since dbgetv stores through the pointer in the field's own
    // type. Starting at -1 keeps a failed read from passing as a stored 0.
    long integer(const char *field, long rec) {
        long v = -1;
        EXPECT_EQ(dbgetv(record("origin", rec), nullptr, const_cast<char *>(field), &v, nullptr), 0);
        return v;
    }
    double real(const char *field, long rec) {
        double v = -1;
        EXPECT_EQ(dbgetv(record("origin", rec), nullptr, const_cast<char *>(field), &v, nullptr), 0);
        return v;
    }
    // dbgetv is not told the size of the buffer, so it must be larger than any field read through
    // here.
    std::string text(const char *field, long rec) {
        char v[256] = "";
        EXPECT_EQ(dbgetv(record("origin", rec), nullptr, const_cast<char *>(field), v, nullptr), 0);
        return v;
    }
};

TEST_F(EvalAssign, SetFlagDecides) {
    Outcome o = eval("nass := 42", "origin", 0, 0);
    EXPECT_EQ(o.i, 42);
    EXPECT_EQ(o.code, 1);
    // The expression gave 42, yet the row still holds its old value, because the flag was 0.
    EXPECT_EQ(integer("nass", 0), 7);
    o = eval("nass := 42", "origin", 0, 1);
    EXPECT_EQ(o.i, 42);
    EXPECT_EQ(integer("nass", 0), 42);
}

TEST_F(EvalAssign, ValueInTheFieldsType) {
    // nass is 7, so the integer sum 8 is converted to the type of lat and comes back as the real
    // 8.0.
    Outcome o = eval("lat := nass + 1", "origin", 0, 1);
    EXPECT_EQ(o.type, dbREAL);
    EXPECT_DOUBLE_EQ(o.d, 8.0);
    EXPECT_DOUBLE_EQ(real("lat", 0), 8.0);
    o = eval("nass := lat * 2", "origin", 1, 1);  // -90.0 floored
    EXPECT_EQ(o.i, -90);
    EXPECT_EQ(integer("nass", 1), -90);
    o = eval("auth := 'by' . orid", "origin", 1, 1);
    EXPECT_EQ(o.s, "by2");
    EXPECT_EQ(text("auth", 1), "by2");
    // The right one is carried out first and its value is handed on, so a single evaluation writes
    // both fields.
    o = eval("nass := ndef := 9", "origin", 0, 1);
    EXPECT_EQ(integer("nass", 0), 9);
    EXPECT_EQ(integer("ndef", 0), 9);
}

TEST_F(EvalAssign, ConditionalWritesOnce) {
    // The same choice is written in two ways: an assignment in each branch, and one assignment of
    // a chosen value. Record 0 has nass 7 and gets 1; record 1 is not above 5 and gets 2.
    for (const char *text : {"nass > 5 ? ndef := 1 : ndef := 2", "ndef := nass > 5 ? 1 : 2"}) {
        SCOPED_TRACE(text);
        eval(text, "origin", 0, 1);
        eval(text, "origin", 1, 1);
        EXPECT_EQ(integer("ndef", 0), 1);
        EXPECT_EQ(integer("ndef", 1), 2);
        // Both rows are set back to 0, so the second text cannot pass on what the first one wrote.
        eval("ndef := 0", "origin", 0, 1);
        eval("ndef := 0", "origin", 1, 1);
    }
}

TEST_F(EvalAssign, FailedValueIsNotWritten) {
    const Outcome o = eval("nass := auth", "origin", 1, 1);  // '12x'
    EXPECT_EQ(o.code, dbINVALID);
    // Reading just the leading digits of '12x' would have stored 12.
    EXPECT_EQ(integer("nass", 1), 0);
}

TEST_F(EvalAssign, ReadOnlyTableRefuses) {
    // A second database holding a copy of the origin table, opened "r".
    lgtest::write_file(dir.file("rodb"), "css3.0\n");
    lgtest::write_file(dir.file("rodb.origin"), lgtest::read_file(dir.file("db.origin")));
    Dbptr ro;
    std::string path = dir.file("rodb");
    ASSERT_EQ(dbopen(path.data(), const_cast<char *>("r"), &ro), 0) << lgtest::take_messages();
    ro = dblookup(ro, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    ro.record = 0;
    Expression *tree = nullptr;
    // Compiling an assignment does not need a writable table; the refusal comes only when it is
    // evaluated with the set flag.
    ASSERT_EQ(dbex_compile(ro, const_cast<char *>("nass := 5"), &tree, 0), dbINTEGER);
    long v = 0;
    elog_clear_register(0);
    EXPECT_EQ(dbex_eval(ro, tree, 1, &v), dbINVALID);
    EXPECT_NE(lgtest::take_messages().find("can't ASSIGN 5 to nass\n"), std::string::npos);

    dbex_free(tree);
    ASSERT_EQ(dbex_compile(ro, const_cast<char *>("lat := 1.5"), &tree, 0), dbREAL);
    double d = 0;
    EXPECT_EQ(dbex_eval(ro, tree, 1, &d), dbINVALID);
    // Reals are shown ten columns wide with five decimals, hence the extra spaces before 1.50000.
    EXPECT_NE(lgtest::take_messages().find("can't ASSIGN    1.50000 to lat\n"), std::string::npos);
    dbex_free(tree);
    ASSERT_EQ(dbex_compile(ro, const_cast<char *>("auth := 'me'"), &tree, 0), dbSTRING);
    char *s = nullptr;
    EXPECT_EQ(dbex_eval(ro, tree, 1, &s), dbINVALID);
    // A failed evaluation leaves the pointer null, so there is nothing to free.
    EXPECT_EQ(s, nullptr);
    EXPECT_NE(lgtest::take_messages().find("can't ASSIGN me to auth\n"), std::string::npos);
    dbex_free(tree);
    // Without the set flag nothing is tried.
    ASSERT_EQ(dbex_compile(ro, const_cast<char *>("nass := 5"), &tree, 0), dbINTEGER);
    EXPECT_EQ(dbex_eval(ro, tree, 0, &v), 1);
    dbex_free(tree);
    dbclose(ro);
    // The first database has its own file, so it must be untouched.
    EXPECT_EQ(integer("nass", 0), 7);
}

}  // namespace
