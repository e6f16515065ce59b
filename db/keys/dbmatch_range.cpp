// dbmatch_range: the stretch of index positions a record's key meets, the
// exact test of ranges left to the caller; its state stays in a plain
// pointer of the caller's, released with dbfree_match_range.
#include "keys/p_sort.h"

extern "C" {

long dbmatch_range(Dbptr dbk, Dbptr dbt, Tbl **kpatternp, Tbl **tpatternp, void **hookp, void **indexp, long *ns,
                   long *ne) {
    using namespace lg_keys;
    dbt.field = dbALL;
    dbt.record = dbALL;
    auto *state = static_cast<MatchState *>(*hookp);
    if (state && !match_state_fits(state, dbk, dbt, kpatternp, tpatternp)) {
        free_match_state(state);
        *hookp = state = nullptr;
    }
    if (!state) {
        MatchFailure why;
        state = make_match_state(dbk, dbt, kpatternp, tpatternp, &why);
        if (!state) {
            if (why == MatchFailure::no_index) elog_complain(0, "Can't get index\n");
            if (why == MatchFailure::no_jig) elog_complain(0, "Can't make jig.\n");
            return dbINVALID;
        }
        *hookp = state;
    } else {
        hand_back_patterns(state, kpatternp, tpatternp);
    }
    dbupdate_index(state->dbindex);
    if (indexp) *indexp = state->dbindex;
    dbmake_key(dbk, state->jig, state->key);
    return search_index(state->dbindex, state->jig, state->key, state->dbindex->unique, ns, ne);
}

void dbfree_match_range(void **hookp) {
    if (!hookp) return;
    lg_keys::free_match_state(static_cast<lg_keys::MatchState *>(*hookp));
    *hookp = nullptr;
}

}  // extern "C"
