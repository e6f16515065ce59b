// The Fortran entries of the view operators: subsets, sorts, joins and the
// join keys they infer, the writing of a view's records apart, and saved
// views.
#include "p_fortran.h"

using lg_fortran::CText;
using lg_fortran::dbptr_of;
using lg_fortran::put_result_pointer;

namespace {

// The list argument of a join: absent when passed as an integer 0; a list
// variable holding -1 is cleared so that the join stores its keys there.
Tbl **list_argument(Tbl **list) {
    if (_ptr2zero(list)) return nullptr;
    if (*reinterpret_cast<long *>(list) == -1) *list = nullptr;
    return list;
}

}  // namespace

extern "C" {

int dbsubset_(int *fdbr, int *fdb, char *expression, char *name, size_t expression_len, size_t name_len) {
    CText cexpression(expression, expression_len), cname(name, name_len);
    return put_result_pointer(dbsubset(dbptr_of(fdb), cexpression.get(), cname.get()), fdbr);
}

int dbsort_(int *fdbr, int *fdb, Tbl **keys, int *flags, char *name, size_t name_len) {
    CText cname(name, name_len);
    Tbl *list = _ptr2zero(keys) ? nullptr : *keys;
    return put_result_pointer(dbsort(dbptr_of(fdb), list, *flags, cname.get()), fdbr);
}

int dbjoin_(int *fdbr, int *fdb1, int *fdb2, Tbl **keys1, Tbl **keys2, int *outer, Tbl **nojoin, char *name,
            size_t name_len) {
    CText cname(name, name_len);
    Tbl **nojoin_list = _ptr2zero(nojoin) ? nullptr : nojoin;
    const Dbptr view = dbjoin(dbptr_of(fdb1), dbptr_of(fdb2), list_argument(keys1), list_argument(keys2), *outer,
                              nojoin_list, cname.get());
    return put_result_pointer(view, fdbr);
}

int dbfind_join_keys_(int *fdb1, int *fdb2, Tbl **keys1, Tbl **keys2) {
    return dbfind_join_keys(dbptr_of(fdb1), dbptr_of(fdb2), keys1, keys2);
}
int dbfind_join_keys__(int *fdb1, int *fdb2, Tbl **keys1, Tbl **keys2) {
    return dbfind_join_keys_(fdb1, fdb2, keys1, keys2);
}

int dbunjoin_(int *fdb, char *database, int *overwrite, size_t database_len) {
    CText name(database, database_len);
    return dbunjoin(dbptr_of(fdb), name.get(), *overwrite);
}

int dbsave_view_(int *fdb) { return lg_fortran::narrow(dbsave_view(dbptr_of(fdb)), "dbsave_view status"); }
int dbsave_view__(int *fdb) { return dbsave_view_(fdb); }

// A Fortran program has no other way to give back the lists the joins
// hand it.
int freetbl_(Tbl **list) {
    if (!_ptr2zero(list)) {
        freetbl(*list, nullptr);
        *list = nullptr;
    }
    return 0;
}

}  // extern "C"
