// dbmatches: the records of a target table whose keys match one record's
// key, through the target's index; a caller-held hook keeps the patterns,
// index and jig from one call to the next.
#include "keys/p_sort.h"

namespace {

using namespace lg_keys;

// Adapts free_match_state to the callback a hook takes, so freeing the hook frees the jig, key
// buffer and pattern lists kept in it.
void free_MatchesHook(void *state) { free_match_state(static_cast<MatchState *>(state)); }

}  // namespace

extern "C" {

long dbmatches(Dbptr dbk, Dbptr dbt, Tbl **kpatternp, Tbl **tpatternp, Hook **hookp, Tbl **tblp) {
    dbt.field = dbALL;
    dbt.record = dbALL;
    Hook *private_hook = nullptr;
    if (!hookp) hookp = &private_hook;
    Hook *hook = *hookp;
    if (hook && (hook->magic != HOOK_MAGIC || hook->type != kMatchesHook || !hook->p ||
                 !match_state_fits(static_cast<MatchState *>(hook->p), dbk, dbt, kpatternp, tpatternp)))
        free_hook(hookp);

    if (!*hookp) {
        MatchFailure why;
        MatchState *made = make_match_state(dbk, dbt, kpatternp, tpatternp, &why);
        if (!made) {
            if (why == MatchFailure::no_index) elog_log(0, "Can't get index\n");
            if (why == MatchFailure::no_jig) elog_log(0, "Can't make jig.\n");
            *tblp = newtbl(0);
            return dbINVALID;
        }
        *hookp = new_hook(free_MatchesHook);
        (*hookp)->type = kMatchesHook;
        (*hookp)->p = made;
    } else {
        hand_back_patterns(static_cast<MatchState *>((*hookp)->p), kpatternp, tpatternp);
    }
    auto *state = static_cast<MatchState *>((*hookp)->p);
    Dbindex *dbindex = state->dbindex;
    // Brought up to date in place: the index stays the one the state holds.
    if (Db_dbmatches_update_index) dbupdate_index(dbindex);
    // Keys of unique indexes can still grow equal ones by appends: the flag
    // is read now.
    const int unique = dbindex->unique && !state->ranges;

    dbmake_key(dbk, state->jig, state->key);
    long ns = 0, ne = -1;
    search_index(dbindex, state->plan, state->steps, state->jig, state->key, unique, &ns, &ne);
    Tbl *found = newtbl(ne >= ns ? ne - ns + 1 : 1);
    const char *entries = dbindex->index->data;
    const long size = dbindex->index->size;
    for (long i = ns; i <= ne; i++) {
        const char *entry = entries + i * size;
        if (state->ranges && exact_compare(dbindex, state->jig, state->key, entry) != 0) continue;
        pushtbl(found, reinterpret_cast<void *>(static_cast<intptr_t>(key_long(entry, 0))));
    }
    *tblp = found;
    if (private_hook) free_hook(&private_hook);
    return maxtbl(found);
}

}  // extern "C"
