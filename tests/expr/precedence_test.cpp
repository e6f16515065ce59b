// How the parser groups operators: the binding levels from assignment to
// unary minus, left associativity, the right-associative conditional,
// assignment wherever an operand stands, calls and Exec word lists, each
// shown as the postfix order of the compiled tree.
#include "expr_fixture.h"

namespace {

struct Grouping {
    const char *text;
    const char *postfix;
};

class Precedence : public lgtest::ExprDatabase {};

TEST_F(Precedence, GroupsAsTheLevelsSay) {
    // Integer fields of origin (nass ndef orid evid grn), its text auth
    // and real constants keep conversions out of most trees.
    const Grouping cases[] = {
        {"nass + ndef * orid", "nass ndef orid * +"},
        {"nass * ndef + orid", "nass ndef * orid +"},
        {"nass - ndef - orid", "nass ndef - orid -"},
        {"nass / ndef * orid", "nass ndef / orid *"},
        {"nass % ndef * orid", "nass ndef % orid *"},
        {"(nass + ndef) * orid", "nass ndef + orid *"},
        {"2.0 * 3.0 ^ 2.0", "2 3 2 ^ *"},
        {"2.0 ^ 3.0 ^ 2.0", "2 3 ^ 2 ^"},
        {"2.0 ^ 3.0 * 2.0", "2 3 ^ 2 *"},
        {"1 ^ 2 | 3", "1 type-conversion 2 3 | type-conversion ^"},
        {"nass | ndef >> 1", "nass ndef 1 >> |"},
        {"nass & ndef | orid", "nass ndef & orid |"},
        {"nass >> 1 << 2", "nass 1 >> 2 <<"},
        {"nass << 1 . 2", "nass 1 type-conversion 2 type-conversion . type-conversion <<"},
        {"auth . auth . auth", "auth auth . auth ."},
        {"-nass . auth", "nass negative type-conversion auth ."},
        {"-2.0 ^ 2.0", "2 negative 2 ^"},
        {"- - nass", "nass negative negative"},
        {"nass - -ndef", "nass ndef negative -"},
        {"nass == ndef =~ /x/", "nass ndef type-conversion /RE/ LIKE EQ"},
        {"auth + nass =~ /x/", "auth type-conversion nass + type-conversion /RE/ LIKE"},
        {"auth =~ /x/ !~ /y/", "auth /RE/ LIKE type-conversion /RE/ UNLIKE"},
        {"nass < ndef == orid", "nass ndef LT orid EQ"},
        {"nass + 1 >= ndef * 2", "nass 1 + ndef 2 * GE"},
        {"nass || ndef && orid", "nass ndef orid AND OR"},
        {"nass && ndef || orid", "nass ndef AND orid OR"},
        {"nass == 1 && ndef != 2", "nass 1 EQ ndef 2 NE AND"},
        {"nass ? ndef : orid ? evid : grn", "nass ndef orid evid grn ? ?"},
        {"nass ? ndef ? orid : evid : grn", "nass ndef orid evid ? grn ?"},
        {"nass || ndef ? orid : evid", "nass ndef OR orid evid ?"},
        {"nass ? ndef : orid || evid", "nass ndef orid evid OR ?"},
        {"nass + ndef := 3 + 4", "nass 3 4 + ndef := +"},
        {"nass := ndef := 1", "1 ndef := nass :="},
        {"nass := nass > 1 ? 2 : 3", "nass 1 GT 2 3 ? nass :="},
        {"nass ? ndef := 1 : ndef := 2", "nass 1 ndef := 2 ndef := ?"},
        {"-nass := 2 + 1", "2 1 + nass := negative"},
        {"max(nass + 1, ndef) * 2", "nass 1 + type-conversion ndef type-conversion max 2 type-conversion *"},
        {"[ 'ls' '-l' auth ]", "\"ls\" \"-l\" auth Exec"},
        {"[ 'a' - 1 ]", "\"a\" type-conversion 1 - type-conversion Exec"},
        {"[ 'a' (nass) ]", "\"a\" nass type-conversion Exec"},
        {"[| auth ]", "auth Pipe"},
        {"((((nass))))", "nass"},
    };
    for (const Grouping &c : cases) EXPECT_EQ(tree_of(c.text), c.postfix) << c.text;
}

}  // namespace
