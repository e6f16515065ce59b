// The view lgdb show prints: the table joined with others (keys inferred),
// kept where an expression holds (dbsubset; the parts that read one table
// alone subset it before the joins), sorted, and grouped into one row per
// run of equal group values with its count.
#include <cstring>

#include "show_view.h"

#include "early_subset.h"

namespace lgdb {

namespace {

Tbl *list_of(const std::vector<std::string> &words) {
    Tbl *t = newtbl(static_cast<long>(words.size()));
    for (const std::string &w : words) pushtbl(t, const_cast<char *>(w.c_str()));
    return t;
}

}  // namespace

// The plain way: every join, then one subset of the joined view.
int ViewOptions::join_then_subset(Dbptr *db) const {
    for (const std::string &name : joins) {
        Dbptr other = dblookup(*db, nullptr, const_cast<char *>(name.c_str()), nullptr, nullptr);
        if (other.table < 0) {
            elog_log(0, "no table %s to join%s\n", name.c_str(), did_you_mean(name, table_names(*db)).c_str());
            return 1;
        }
        Dbptr joined = dbjoin(*db, other, nullptr, nullptr, 0, nullptr, nullptr);
        if (joined.table < 0) return 1;
        *db = joined;
    }
    if (where) {
        // Compiled here first for the account of a misspelt name.
        Expression *tree = nullptr;
        if (compile_expression(*db, where, &tree, dbBOOLEAN) == dbINVALID) return 1;
        dbex_free(tree);
        Dbptr kept = dbsubset(*db, const_cast<char *>(where), nullptr);
        if (kept.table < 0) return 1;
        *db = kept;
    }
    return 0;
}

ViewOptions::ViewOptions(const Args &args)
    : joins(args.values("--join")), sort(keys_of(args.values("--sort"))), group(words_of(args.values("--group"))),
      where(args.value("--where")), reverse(args.has("--reverse")), unique(args.has("--unique")) {}

// The first table joined with the others in turn, and kept where the
// condition holds, with the parts of the condition that read one table
// alone applied to it before the joins (early_subset.h); false when that
// does not apply, for the plain way.
bool ViewOptions::join_early(Dbptr *db) const {
    if (!where || joins.empty() || !early_subsets_enabled()) return false;
    std::vector<Dbptr> operands = {*db};
    for (const std::string &name : joins) {
        Dbptr other = dblookup(*db, nullptr, const_cast<char *>(name.c_str()), nullptr, nullptr);
        if (other.table < 0) return false;  // the plain way names it
        operands.push_back(other);
    }
    return join_with_early_subsets(operands, where, db);
}

int ViewOptions::build(Dbptr *db) const {
    if (!join_early(db)) {
        if (const int failed = join_then_subset(db)) return failed;
    }
    // Groups are runs of equal values: the group fields lead the sort.
    std::vector<std::string> keys = group;
    keys.insert(keys.end(), sort.begin(), sort.end());
    if (!check_field_names(*db, group, " to group by") || !check_field_names(*db, sort, " to sort on")) return 1;
    if (!keys.empty()) {
        Tbl *list = list_of(keys);
        const int flags = (reverse ? dbSORT_REVERSE : 0) | (unique ? dbSORT_UNIQUE : 0);
        Dbptr sorted = dbsort(*db, list, flags, nullptr);
        freetbl(list, nullptr);
        if (sorted.table < 0) return 1;
        *db = sorted;
    }
    if (!group.empty()) {
        Tbl *list = list_of(group);
        Dbptr grouped = dbgroup(*db, list, nullptr, 0);
        freetbl(list, nullptr);
        if (grouped.table < 0) return 1;
        *db = grouped;
    }
    return 0;
}

}  // namespace lgdb
