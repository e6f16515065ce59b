// Conditions applied before joining: a --where over a join (or a script's
// dbsubset after its dbjoin lines) split at its top-level && into
// conjuncts, and each conjunct that reads the fields of one operand of
// the join alone made a subset of that operand before it is joined, so
// that the join makes only the rows that can be kept.  The rows of the
// result, and their order, are the ones the join of everything and one
// subset after it give: only inner joins with inferred keys are planned
// (an outer join keeps the rows without a partner), a subset keeps its
// table's order and the join lists the first operand's records in order
// and each one's partners in the second's index order, which is the
// order of its records among equal keys.  Whatever cannot be shown to
// give the same rows is left where it was: see plan_early_subsets.
#pragma once

#include <string>
#include <vector>

#include "lg/db.h"

namespace lgdb {

// One operand of && at the top of an expression.
struct Conjunct {
    std::string text;
    // The names read as fields (name or table.name), and the functions
    // called, with the number of arguments of each call.
    std::vector<std::string> fields;
    std::vector<std::pair<std::string, int>> calls;
    // Only comparisons, && and || of fields, numbers and time constants:
    // one that cannot fail to evaluate once its fields are numbers.
    bool plain_comparisons = false;
};

// Splits expression text, as the expression language reads it, at the
// && that bind loosest: true with the conjuncts in order (one, the whole
// text, when there is no such &&, as with || or ?: at the top).  False
// when it cannot be split safely: unbalanced parentheses, an empty
// operand, a program run per record ([ ... ]), an included file (@), a
// comment or a newline, an assignment or a conditional at the top.
bool split_conjuncts(const std::string &text, std::vector<Conjunct> *out);

// Where each part of a condition is applied.
struct EarlySubsetPlan {
    // For each operand, the condition that subsets it before the joins;
    // "" for none.
    std::vector<std::string> before;
    // What is left for the joined view; "" for nothing.
    std::string after;
    bool moves_any() const;
};

// The plan for the join of operands[0] with operands[1], then with
// operands[2] and so on (inner joins, keys inferred), kept where `where`
// holds.  A conjunct moves to the operand whose fields it reads when:
//   - each field it names belongs to exactly one of the base tables of
//     all the operands (a name several tables hold, such as time, only
//     when written TABLE.FIELD); no table appears in two operands;
//   - it calls only functions of the record's own values (not null(), a
//     file or path function, now(), the arrival functions that read
//     fields they do not name);
//   - every conjunct before it that stays after the join cannot fail
//     (plain_comparisons over numeric fields): && stops at the first
//     false operand, so a later conjunct moved ahead must not keep a
//     record from the evaluation that would have failed on it.
// A name that is no field of any operand, or a condition that cannot be
// split, moves nothing: the plain way reports the mistake.  Nor does one
// that calls an aggregate (count, sum, min, max, the _table forms),
// record() or a function the plan does not know anywhere: those read the
// view the condition is tested on, or the row's place in it, and the
// joined view has fewer rows once anything moves.
EarlySubsetPlan plan_early_subsets(const std::vector<Dbptr> &operands, const std::string &where);

// Whether conditions are moved before joins: set LGDB_NO_EARLY_SUBSET (to
// anything) in the environment to have every condition applied after the
// joins, as a check that both give the same rows.
bool early_subsets_enabled();

// The operands joined in turn and kept where `where` holds, by the plan
// when it moves anything: true with *view.  False when nothing moves or
// the planned way failed (a subset or join refused, a condition that
// failed on a record it reached): what it made is freed and its messages
// discarded, and the caller takes the plain way, which gives the plain
// way's answer or failure.  With only_rows set an empty result counts as a
// failure too (a script stops at the first empty view, which the planned
// way cannot tell).
bool join_with_early_subsets(const std::vector<Dbptr> &operands, const std::string &where, Dbptr *view,
                             bool only_rows = false);

}  // namespace lgdb
