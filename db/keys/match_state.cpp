// The state dbmatches and dbmatch_range keep between calls: the patterns
// (given or found as join keys), the target's index, the key jig and a key
// buffer, and the test of whether a later call may use it again.
#include <cstdlib>
#include <cstring>

#include "keys/p_sort.h"
#include "p_host.h"

namespace lg_keys {

namespace {

// Record and field are left out, so one state serves a loop over the rows of a table.
bool same_table(Dbptr a, Dbptr b) { return a.database == b.database && a.table == b.table; }

// same_pattern without a string made or measured per text: a search of
// one join row after another asks this of the same short texts each time.
bool same_texts(const Pattern &kept, const Tbl *pattern) {
    if (static_cast<long>(kept.size()) != pattern->count) return false;
    for (size_t i = 0; i < kept.size(); i++) {
        const char *text = static_cast<const char *>(gettbl(const_cast<Tbl *>(pattern), static_cast<long>(i)));
        if (std::strcmp(kept[i].c_str(), text ? text : "") != 0) return false;
    }
    return true;
}

// Fails the making of a state, freeing what it holds.
MatchState *fail(MatchState *state, MatchFailure reason, MatchFailure *why) {
    // May be given a half-made state: members not yet reached still hold their null defaults.
    free_match_state(state);
    *why = reason;
    return nullptr;
}

}  // namespace

MatchState *make_match_state(Dbptr dbk, Dbptr dbt, Tbl **kpatternp, Tbl **tpatternp, MatchFailure *why) {
    *why = MatchFailure::none;
    auto *state = new MatchState;
    state->key_table = Dbptr{dbk.database, dbk.table, dbALL, dbALL};
    state->target = Dbptr{dbt.database, dbt.table, dbALL, dbALL};

    Tbl *kpattern = kpatternp ? *kpatternp : nullptr;
    Tbl *tpattern = tpatternp ? *tpatternp : nullptr;
    if (!kpattern) {
        if (dbfind_join_keys(state->key_table, state->target, &state->kkeys, &state->tkeys) != 0) {
            char *kname = nullptr, *tname = nullptr;
            dbquery(state->key_table, dbTABLE_NAME, &kname);
            dbquery(state->target, dbTABLE_NAME, &tname);
            elog_log(0, "No keys join tables %s and %s\n", okstr(kname), okstr(tname));
            return fail(state, MatchFailure::no_keys, why);
        }
        kpattern = state->kkeys;
        tpattern = state->tkeys;
        hand_back_patterns(state, kpatternp, tpatternp);
    } else if (!tpattern) {
        tpattern = kpattern;
    }
    state->kpattern = pattern_of(kpattern);
    state->tpattern = pattern_of(tpattern);

    if (dbget_index(state->target, tpattern, &state->dbindex) < 0) return fail(state, MatchFailure::no_index, why);
    state->index_name = state->dbindex->name;
    if (dbmake_jig(state->key_table, kpattern, &state->jig) != 0) return fail(state, MatchFailure::no_jig, why);
    if (!comparable(state->jig, state->dbindex->index_jig)) {
        elog_log(0, "key patterns compare texts with numbers\n");
        return fail(state, MatchFailure::no_jig, why);
    }
    state->key = static_cast<char *>(lg_malloc(static_cast<size_t>(state->jig->size), "matches_pvt->key"));
    // What every search with the state would work out again: the index
    // and jig stay as they are while the state fits.
    state->ranges = state->jig->range || state->dbindex->index_jig->range;
    state->steps = search_plan(state->jig, state->dbindex->index_jig, state->plan);
    return state;
}

bool match_state_fits(const MatchState *state, Dbptr dbk, Dbptr dbt, Tbl **kpatternp, Tbl **tpatternp) {
    if (!same_table(state->key_table, dbk) || !same_table(state->target, dbt)) return false;
    Tbl *kpattern = kpatternp ? *kpatternp : nullptr;
    Tbl *tpattern = tpatternp ? *tpatternp : nullptr;
    if (!kpattern) {
        if (!state->kkeys) return false;
    } else if (!same_texts(state->kpattern, kpattern) || !same_texts(state->tpattern, tpattern ? tpattern : kpattern)) {
        return false;
    }
    // The index may have been flushed or replaced under its name.
    Table *table = table_of(dbt);
    return table && getarr(table->index_arr, state->index_name.c_str()) == state->dbindex;
}

void hand_back_patterns(const MatchState *state, Tbl **kpatternp, Tbl **tpatternp) {
    // Null kkeys means the caller supplied the patterns, so there is nothing to hand back.
    if (!state->kkeys) return;
    // The caller gets a list of its own, but the texts in it are shared with the state's list and
    // must not be freed with it.
    if (kpatternp && !*kpatternp) *kpatternp = duptbl(state->kkeys, nullptr);
    if (tpatternp && !*tpatternp) *tpatternp = duptbl(state->tkeys, nullptr);
}

// The index is left alone because it belongs to the target table's list, and the pattern lists are
// freed without their texts, which are the schema's.
void free_match_state(MatchState *state) {
    if (!state) return;
    dbfree_jig(state->jig);
    std::free(state->key);
    freetbl(state->kkeys, nullptr);
    freetbl(state->tkeys, nullptr);
    delete state;
}

}  // namespace lg_keys
