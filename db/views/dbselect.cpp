// dbselect_hdr and dbselect: quick listings of chosen fields and
// expressions over the records a pointer designates, one text line per
// record, with a heading line to go above them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "p_host.h"
#include "views/p_views.h"

namespace {

// How one item of a listing is shown: a field of the table, an expression
// (its tree, 0 when it did not compile), or a name that is neither.
struct Item {
    enum Kind { Field, Expr, Unknown } kind = Unknown;
    const char *text = "";
    Dbptr field{};
    long width = 0;
    Expression *expr = nullptr;
};

using TreeOwner = std::unique_ptr<Expression, int (*)(Expression *)>;

const char *item_text(Tbl *items, long i) {
    const char *s = static_cast<const char *>(gettbl(items, i));
    return s ? s : "";
}

// Looks a field name up in db's table; its width when it is a value
// field there, -1 when it is not.
long field_width(Dbptr db, const char *name, Dbptr *field) {
    *field = dblookup(db, nullptr, nullptr, const_cast<char *>(name), nullptr);
    if (field->field < 0) return -1;
    const long width = dbquery(*field, dbFIELD_SIZE, nullptr);
    return width < 0 ? -1 : width;
}

Item prepare(Dbptr db, const char *text) {
    Item item;
    item.text = text;
    if (dbis_expression(const_cast<char *>(text))) {
        item.kind = Item::Expr;
        if (dbex_compile(db, const_cast<char *>(text), &item.expr, 0) < 0) item.expr = nullptr;
        return item;
    }
    item.width = field_width(db, text, &item.field);
    item.kind = item.width < 0 ? Item::Unknown : Item::Field;
    return item;
}

// The heading of a string-valued expression is as wide as the item or as
// its value on the first record, whichever is longer.
long string_heading_width(Dbptr first, Expression *expr, const char *text) {
    const long own = static_cast<long>(std::strlen(text));
    char *value = nullptr;
    if (dbex_eval(first, expr, 0, &value) < 0 || !value) {
        std::free(value);
        return own;
    }
    const long len = static_cast<long>(std::strlen(value));
    std::free(value);
    return len > own ? len : own;
}

void write_heading(FILE *file, Dbptr first, const Item &item) {
    switch (item.kind) {
        case Item::Field:
            std::fprintf(file, "%*s ", static_cast<int>(item.width), item.text);
            return;
        case Item::Unknown:
            // As wide as the mark the listing writes in its place.
            std::fprintf(file, "%*s ", static_cast<int>(std::strlen(item.text) + 7), item.text);
            return;
        case Item::Expr:
            break;
    }
    switch (item.expr ? item.expr->type : 0) {
        case dbBOOLEAN: std::fprintf(file, "%5s ", item.text); break;
        case dbINTEGER:
        case dbYEARDAY: std::fprintf(file, "%8s ", item.text); break;
        case dbREAL: std::fprintf(file, "%10s ", item.text); break;
        case dbTIME: std::fprintf(file, "%24s ", item.text); break;
        case dbSTRING:
            std::fprintf(file, "%*s ", static_cast<int>(string_heading_width(first, item.expr, item.text)), item.text);
            break;
        default: std::fprintf(file, "**%s** ", item.text); break;
    }
}

// Writes an expression's value on record db; false when it did not
// evaluate.
bool write_value(FILE *file, Dbptr db, Expression *expr) {
    if (!expr) {
        std::fputs("***Bad Expression***", file);
        return false;
    }
    union {
        long i;
        double d;
        char *s;
    } value{};
    if (dbex_eval(db, expr, 0, &value) < 0) {
        if (expr->type == dbSTRING) std::free(value.s);
        std::fputs("***Bad Expression***", file);
        return false;
    }
    switch (expr->type) {
        case dbBOOLEAN: std::fprintf(file, "%-5s", value.i ? "true" : "false"); break;
        case dbINTEGER:
        case dbYEARDAY: std::fprintf(file, "%8ld", value.i); break;
        case dbTIME: {
            std::unique_ptr<char, void (*)(void *)> text(strtime(value.d), std::free);
            std::fprintf(file, "%-24s", text ? text.get() : "");
            break;
        }
        case dbREAL: {
            char buf[32];
            std::fprintf(file, "%15s", strdbl(value.d, buf));
            break;
        }
        case dbSTRING:
            std::fprintf(file, "%-10s", value.s ? value.s : "");
            std::free(value.s);
            break;
        default: std::fputs("**INVALID**", file); break;
    }
    return true;
}

// A field's text as stored, at its full width; a record that could not
// be read still takes its column.
void write_field(FILE *file, Dbptr db, const Item &item, std::vector<char> &buf) {
    Dbptr f = item.field;
    f.record = db.record;
    buf.assign(static_cast<size_t>(item.width) + 1, '\0');
    dbget(f, buf.data());
    std::fprintf(file, "%-*s", static_cast<int>(item.width), buf.data());
}

}  // namespace

extern "C" {

int dbselect_hdr(Dbptr db, Tbl *fields, FILE *file) {
    long s = 0, e = 0;
    dbget_range(db, &s, &e);
    if (s >= e) return 0;
    db.record = s;
    for (long i = 0; i < maxtbl(fields); i++) {
        Item item = prepare(db, item_text(fields, i));
        TreeOwner owner(item.expr, dbex_free);
        if (item.kind == Item::Expr && !item.expr) elog_complain(0, "Can't compile '%s'", item.text);
        write_heading(file, db, item);
    }
    std::fputc('\n', file);
    return 0;
}

int dbselect(Dbptr db, Tbl *fields, FILE *file) {
    long s = 0, e = 0;
    dbget_range(db, &s, &e);
    if (s >= e) return 0;
    db.record = s;
    int result = 0;
    std::vector<Item> items;
    for (long i = 0; i < maxtbl(fields); i++) {
        items.push_back(prepare(db, item_text(fields, i)));
        if (items.back().kind == Item::Unknown) result = -1;
    }
    std::vector<char> buf;
    for (long r = s; r < e; r++) {
        db.record = r;
        for (size_t i = 0; i < items.size(); i++) {
            if (i > 0) std::fputc(' ', file);
            const Item &item = items[i];
            switch (item.kind) {
                case Item::Field: write_field(file, db, item, buf); break;
                case Item::Unknown: std::fprintf(file, " *no '%s'*", item.text); break;
                case Item::Expr:
                    if (!write_value(file, db, item.expr)) result = -1;
                    break;
            }
        }
        std::fputc('\n', file);
    }
    for (Item &item : items) dbex_free(item.expr);
    return result;
}

}  // extern "C"
