// Which values are null, and the options that say how nulls print (see
// null_values.h).
#include "null_values.h"

#include <set>

namespace lgdb {

namespace {

// Collects the field names tree reads into names; false when it mentions
// NULL anywhere.
bool collect_fields(const Expression *tree, std::set<std::string> &names) {
    if (!tree) return true;
    switch (tree->kind) {
    case exNULL:
        return false;
    case exFIELD:
        if (tree->value.s) names.insert(tree->value.s);
        return true;
    case exAGGREGATE:
        // Its argument is evaluated over the table or group, not this record.
        return true;
    default:
        break;
    }
    bool plain = collect_fields(tree->left, names);
    // The target of an assignment is written, not read.
    if (!(tree->kind == exOPERATOR && tree->value.i == exASSIGN)) plain = collect_fields(tree->right, names) && plain;
    plain = collect_fields(tree->x3, names) && plain;
    plain = collect_fields(tree->x4, names) && plain;
    if (tree->expr_tbl) {
        const long n = maxtbl(tree->expr_tbl);
        for (long i = 0; i < n; i++)
            plain = collect_fields(static_cast<const Expression *>(gettbl(tree->expr_tbl, i)), names) && plain;
    }
    return plain;
}

}  // namespace

int read_null_output(const Args &args, NullOutput *out) {
    out->stored = args.has("--stored-nulls");
    out->text = args.value("--null");
    if (out->stored && out->text)
        return usage_error(*args.command, "--null and --stored-nulls ask for two different things: give one");
    return kOk;
}

NullFields NullFields::of_expression(Dbptr db, const Expression *tree) {
    NullFields n;
    std::set<std::string> names;
    if (!collect_fields(tree, names)) return n;
    const int mark = elog_mark();
    for (const std::string &name : names) {
        Dbptr f = dblookup(db, nullptr, nullptr, const_cast<char *>(name.c_str()), nullptr);
        if (f.field >= 0) n.fields_.push_back(f);
    }
    elog_flush(0, mark);
    return n;
}

bool NullFields::any_null(Dbptr record) const {
    for (Dbptr f : fields_) {
        f.record = record.record;
        if (dbis_null(f)) return true;
    }
    return false;
}

}  // namespace lgdb
