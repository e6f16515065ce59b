// The record tests of a scan: a compiled tree of comparisons, && and || over
// fields and constants rebuilt as nodes that read the record in place.  The
// evaluator's rules are kept exactly: a field's text is read as the storage
// layer reads it, and only where that reading is certain; operands of && and
// || change places only when neither can fail, so the answer cannot differ.
#include "expr/scan_program.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "expr/p_eval.h"
#include "storage/field_read.h"
#include "p_resolve.h"

namespace lg_expr {

namespace {

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of a text field's value: up to its first NUL, without the
// trailing blanks (as copystrip reads it).
size_t stripped_length(const char *s, long width) {
    const void *nul = std::memchr(s, '\0', static_cast<size_t>(width));
    size_t n = nul ? static_cast<size_t>(static_cast<const char *>(nul) - s) : static_cast<size_t>(width);
    while (n > 0 && is_space(static_cast<unsigned char>(s[n - 1]))) n--;
    return n;
}

// strcmp's order of two texts that hold no NUL.
int text_order(const char *a, size_t na, const char *b, size_t nb) {
    const int c = std::memcmp(a, b, na < nb ? na : nb);
    if (c != 0) return c;
    return na < nb ? -1 : na > nb ? 1 : 0;
}

bool relation_holds(long op, int c) {
    switch (op) {
    case exLT: return c < 0;
    case exLE: return c <= 0;
    case exEQ: return c == 0;
    case exGE: return c >= 0;
    case exGT: return c > 0;
    default: return c != 0;
    }
}

ScanAnswer answer(bool b) { return b ? ScanAnswer::yes : ScanAnswer::no; }

}  // namespace

enum class ScanOp {
    constant,
    text_field,
    real_field,
    integer_field,
    integer_to_real,  // integer or year-day to real, integer to time
    integer_truth,
    real_truth,
    text_truth,
    compare_integer,
    compare_real,
    compare_text,
    text_equals,      // a text field == or != a constant text
    both,
    either,
};

struct ScanNode {
    ScanOp op = ScanOp::constant;
    int type = 0;
    long disp = 0, size = 0;   // fields
    int source = 0;            // fields of a view's rows: the base record they lie in (ScanProgram::sources)
    long record_size = 0;      // fields: the length of the record they lie in
    ScanValue constant;
    long relation = 0;          // comparisons: the operator
    ScanNode *a = nullptr, *b = nullptr;
    std::string padded;         // text_equals: the constant, blank-padded to the field's width
    size_t length = 0;          // text_equals: the constant's own length
    bool never_equal = false;   // text_equals: no field value can equal the constant
    // text_equals on a narrow field: the padded constant as two words, with
    // masks of the field's bytes and of the constant's own; words is 0 when
    // the field is wider than 16 bytes or too near the record's end to be
    // read as whole words.
    int words = 0;
    uint64_t padded_word[2] = {0, 0}, field_mask[2] = {0, 0}, constant_mask[2] = {0, 0};
    int cost = 0;
    bool fallible = false;      // reading it can make the evaluation fail
};

namespace {

// Where a field node's text lies: in the one record of a table, or in the
// base record of a view's row that the node's source names.  Templates,
// so that a table's scan reads its record as directly as before.
struct OneRecord {
    const char *record;
    const char *at(const ScanNode *n) const { return record + n->disp; }
};
struct BaseRecords {
    const char *const *records;
    const char *at(const ScanNode *n) const { return records[n->source] + n->disp; }
};

template <class In>
ScanAnswer node_value(const ScanNode *n, In in, ScanValue *v);
template <class In>
ScanAnswer node_truth(const ScanNode *n, In in);

bool is_condition(const ScanNode *n) {
    switch (n->op) {
    case ScanOp::integer_truth:
    case ScanOp::real_truth:
    case ScanOp::text_truth:
    case ScanOp::compare_integer:
    case ScanOp::compare_real:
    case ScanOp::compare_text:
    case ScanOp::text_equals:
    case ScanOp::both:
    case ScanOp::either:
        return true;
    default:
        return false;
    }
}

ScanAnswer text_equals(const ScanNode *n, const char *field) {
    bool equal;
    if (n->words) {
        uint64_t w[2] = {0, 0};
        if (n->words == 1)
            std::memcpy(w, field, 8);
        else
            std::memcpy(w, field, 16);
        const uint64_t d0 = w[0] ^ n->padded_word[0], d1 = w[1] ^ n->padded_word[1];
        if (((d0 & n->field_mask[0]) | (d1 & n->field_mask[1])) == 0) {
            equal = true;
        } else if (((d0 & n->constant_mask[0]) | (d1 & n->constant_mask[1])) != 0) {
            equal = false;
        } else {
            equal = stripped_length(field, n->size) == n->length;
        }
    } else if (n->never_equal) {
        equal = false;
    } else if (std::memcmp(field, n->padded.data(), static_cast<size_t>(n->size)) == 0) {
        equal = true;
    } else if (std::memcmp(field, n->padded.data(), n->length) != 0) {
        equal = false;  // differs within the constant (a NUL there differs too)
    } else {
        // The constant, then something other than blanks: equal only when
        // that is a NUL or blanks of another kind up to one.
        equal = stripped_length(field, n->size) == n->length;
    }
    return answer(equal == (n->relation == exEQ));
}

// The comparisons and truths of values, apart from the hot && and text
// equality, so that those need no room for values.
template <class In>
__attribute__((noinline)) ScanAnswer compared_truth(const ScanNode *n, In in) {
    switch (n->op) {
    case ScanOp::compare_integer:
    case ScanOp::compare_real:
    case ScanOp::compare_text: {
        ScanValue l, r;
        if (node_value(n->a, in, &l) != ScanAnswer::yes || node_value(n->b, in, &r) != ScanAnswer::yes)
            return ScanAnswer::unsure;
        int c;
        if (n->op == ScanOp::compare_integer) {
            c = l.i < r.i ? -1 : l.i > r.i ? 1 : 0;
        } else if (n->op == ScanOp::compare_real) {
            if (std::isnan(l.d) || std::isnan(r.d)) return answer(n->relation == exNE);
            c = l.d < r.d ? -1 : l.d > r.d ? 1 : 0;
        } else {
            c = text_order(l.s, l.n, r.s, r.n);
        }
        return answer(relation_holds(n->relation, c));
    }
    default: {
        // A value: true as the evaluator takes its type's truth.
        ScanValue v;
        const ScanNode *of = n->a && (n->op == ScanOp::integer_truth || n->op == ScanOp::real_truth ||
                                      n->op == ScanOp::text_truth)
                                 ? n->a
                                 : n;
        if (node_value(of, in, &v) != ScanAnswer::yes) return ScanAnswer::unsure;
        if (is_real_type(of->type)) return answer(v.d != 0.0);  // a NaN is true
        if (of->type == dbSTRING) return answer(v.s && v.n > 0);
        return answer(v.i != 0);
    }
    }
}

template <class In>
ScanAnswer node_truth(const ScanNode *n, In in) {
    switch (n->op) {
    case ScanOp::both: {
        const ScanAnswer a = node_truth(n->a, in);
        return a == ScanAnswer::yes ? node_truth(n->b, in) : a;
    }
    case ScanOp::either: {
        const ScanAnswer a = node_truth(n->a, in);
        return a == ScanAnswer::no ? node_truth(n->b, in) : a;
    }
    case ScanOp::text_equals:
        return text_equals(n, in.at(n->a));
    default:
        return compared_truth(n, in);
    }
}

template <class In>
ScanAnswer node_value(const ScanNode *n, In in, ScanValue *v) {
    switch (n->op) {
    case ScanOp::constant:
        *v = n->constant;
        return ScanAnswer::yes;
    case ScanOp::text_field:
        v->s = in.at(n);
        v->n = stripped_length(v->s, n->size);
        return ScanAnswer::yes;
    // Inside the caller's guarded stretch: the read's plain half alone.
    case ScanOp::real_field:
        return lg_storage::plain_value(in.at(n), n->size, &v->d) ? ScanAnswer::yes : ScanAnswer::unsure;
    case ScanOp::integer_field:
        return lg_storage::plain_value(in.at(n), n->size, &v->i) ? ScanAnswer::yes : ScanAnswer::unsure;
    case ScanOp::integer_to_real: {
        ScanValue from;
        if (node_value(n->a, in, &from) != ScanAnswer::yes) return ScanAnswer::unsure;
        v->d = static_cast<double>(from.i);
        return ScanAnswer::yes;
    }
    default: {
        const ScanAnswer t = node_truth(n, in);
        if (t == ScanAnswer::unsure) return t;
        v->i = t == ScanAnswer::yes;
        return ScanAnswer::yes;
    }
    }
}

}  // namespace

// Builds the nodes of one program; any node it does not know leaves the
// program unmade.
struct ScanCompiler {
    static std::unique_ptr<ScanProgram> make(Expression *tree, Dbptr db, const Relation *relation, bool rows);

    ScanProgram &program;
    Dbptr db;
    const Relation *relation;
    bool rows;  // relation is a view: fields are read from the base records of its rows
    int depth = 0;

    static constexpr int kMaxDepth = 64;

    ScanNode *node(ScanOp op, int type) {
        auto *n = new ScanNode;
        n->op = op;
        n->type = type;
        program.nodes_.push_back(n);
        return n;
    }

    // A constant, or a chain of conversions over one, as the evaluator
    // would convert it on every record; false when it is not one, or when
    // its conversion fails.
    bool fold(Expression *e, Exvalue *out) {
        if (e->kind == exIMMEDIATE) {
            if (e->type < dbBOOLEAN || e->type > dbSTRING) return false;
            *out = e->value;
            return true;
        }
        if (e->kind == exOPERATOR && e->value.i == exNEGATIVE && e->left && !e->right) {
            Exvalue from;
            if (!fold(e->left, &from) || e->left->type != e->type) return false;
            if (e->type == dbINTEGER) {
                out->i = static_cast<long>(0UL - static_cast<unsigned long>(from.i));
                return true;
            }
            if (e->type == dbREAL) {
                out->d = -from.d;
                return true;
            }
            return false;
        }
        if (e->kind != exCONVERSION || !e->left || e->type == dbSTRING || e->type < dbBOOLEAN || e->type > dbSTRING)
            return false;
        Exvalue from;
        if (!fold(e->left, &from)) return false;
        const int enclosing = Db_ex_err;
        Db_ex_err = 0;
        bool ok;
        {
            Evaluation ev(db, 0);
            *out = eval_conversion(ev, e, from);
            ok = Db_ex_err == 0;
        }
        Db_ex_err = enclosing;
        return ok;
    }

    ScanNode *constant(int type, Exvalue value) {
        ScanNode *n = node(ScanOp::constant, type);
        if (is_real_type(type)) {
            n->constant.d = value.d;
        } else if (type == dbSTRING) {
            n->constant.s = value.s ? value.s : "";
            n->constant.n = std::strlen(n->constant.s);
        } else {
            n->constant.i = value.i;
        }
        return n;
    }

    // Where field b of db's relation lies: for a table, in the record
    // itself; for a view, in the record of the base table that the row's
    // pointer at the view field's slot names, added to the program's
    // sources.  false when the program can't read it so.
    bool locate(const Exbinding *b, const Field **at, const Relation **holder, int *source) {
        const auto *f = static_cast<const Field *>(lg_resolve::list_entry(relation->fields_tbl, b->field));
        if (!f || f->tableref) return false;
        *source = 0;
        if (!rows) {
            *at = f;
            *holder = relation;
            return f->relid == relation->id;
        }
        // A view of views stores its base tables' pointers all the same;
        // a field that leads to another view, or is the view's own, is
        // left to the evaluator.
        const Relation *base = lg_resolve::relation_at(lg_resolve::database_at(db.database), f->relid);
        if (f->relid == relation->id || !base || base->view || base->size <= 0 || f->disp < 0 ||
            f->disp + static_cast<long>(sizeof(Dbptr)) > relation->size)
            return false;
        const Field *inner = lg_resolve::field_at(base, f->id);
        if (!inner || inner->tableref || inner->relid != base->id || !inner->ref.attr ||
            inner->ref.attr->type != b->type)
            return false;
        size_t i = 0;
        std::vector<ScanSource> &sources = program.sources_;
        while (i < sources.size() && !(sources[i].slot == f->disp && sources[i].relid == f->relid)) i++;
        if (i == sources.size()) sources.push_back(ScanSource{f->disp, f->relid, 0, 0});
        *source = static_cast<int>(i);
        *at = inner;
        *holder = base;
        return true;
    }

    ScanNode *field(Expression *e) {
        const Exbinding *b = exfield_binding(e, db);
        const int type = e->type;
        if (!b || b->field < 0 || b->size <= 0) return nullptr;
        const bool direct = (b->type == dbSTRING && type == dbSTRING) ||
                            ((b->type == dbINTEGER || b->type == dbYEARDAY) && (type == dbINTEGER || type == dbYEARDAY)) ||
                            (is_real_type(b->type) && is_real_type(type));
        const Field *f = nullptr;
        const Relation *holder = nullptr;
        int source = 0;
        if (!direct || !locate(b, &f, &holder, &source) || !f->ref.attr || f->ref.attr->size != b->size ||
            f->disp < 0 || f->disp + b->size > holder->size)
            return nullptr;
        ScanNode *n = node(type == dbSTRING ? ScanOp::text_field
                           : is_real_type(type) ? ScanOp::real_field
                                                : ScanOp::integer_field,
                           type);
        n->disp = f->disp;
        n->size = b->size;
        n->source = source;
        n->record_size = holder->size;
        n->cost = type == dbSTRING ? 1 : is_real_type(type) ? 4 : 2;
        // A field whose text is no value fails the evaluation.
        n->fallible = lg_storage::can_be_refused(b->type);
        long &lo = rows ? program.sources_[static_cast<size_t>(source)].lo : program.lo_;
        long &hi = rows ? program.sources_[static_cast<size_t>(source)].hi : program.hi_;
        if (lo == hi) {
            lo = f->disp;
            hi = f->disp + b->size;
        } else {
            if (f->disp < lo) lo = f->disp;
            if (f->disp + b->size > hi) hi = f->disp + b->size;
        }
        return n;
    }

    ScanNode *join(ScanNode *n, ScanNode *a, ScanNode *b) {
        if (!a || !b) return nullptr;
        n->a = a;
        n->b = b;
        n->cost = a->cost + b->cost;
        n->fallible = a->fallible || b->fallible;
        return n;
    }

    ScanNode *comparison(Expression *e) {
        // The evaluator reads both operands as the left one's type holds
        // them: real and time alike, integer and year-day alike.
        const int type = e->left->type, other = e->right->type;
        if (!(is_integer_type(type) && is_integer_type(other)) && !(is_real_type(type) && is_real_type(other)) &&
            !(type == dbSTRING && other == dbSTRING))
            return nullptr;
        ScanNode *a = value(e->left), *b = value(e->right);
        // The value of && and || is not their truth.
        if (!a || !b || a->op == ScanOp::both || a->op == ScanOp::either || b->op == ScanOp::both ||
            b->op == ScanOp::either)
            return nullptr;
        ScanNode *n;
        if (type == dbSTRING && (e->value.i == exEQ || e->value.i == exNE) &&
            (a->op == ScanOp::constant) != (b->op == ScanOp::constant) &&
            (a->op == ScanOp::text_field || b->op == ScanOp::text_field)) {
            if (a->op == ScanOp::constant) std::swap(a, b);  // equality is symmetric
            n = node(ScanOp::text_equals, dbBOOLEAN);
            const char *text = b->constant.s;
            n->length = b->constant.n;
            n->size = a->size;
            n->never_equal = static_cast<long>(n->length) > a->size ||
                             (n->length > 0 && is_space(static_cast<unsigned char>(text[n->length - 1])));
            if (!n->never_equal) {
                n->padded.assign(static_cast<size_t>(a->size), ' ');
                n->padded.replace(0, n->length, text, n->length);
                if (a->size <= 16 && !n->never_equal) {
                    n->words = a->size <= 8 ? 1 : 2;
                    if (a->disp + 8 * n->words > a->record_size) n->words = 0;
                }
                if (n->words) {
                    unsigned char bytes[16] = {}, field_bytes[16] = {}, constant_bytes[16] = {};
                    std::memcpy(bytes, n->padded.data(), n->padded.size());
                    std::memset(field_bytes, 0xff, static_cast<size_t>(a->size));
                    std::memset(constant_bytes, 0xff, n->length);
                    std::memcpy(n->padded_word, bytes, sizeof bytes);
                    std::memcpy(n->field_mask, field_bytes, sizeof field_bytes);
                    std::memcpy(n->constant_mask, constant_bytes, sizeof constant_bytes);
                }
            }
        } else if (is_integer_type(type)) {
            n = node(ScanOp::compare_integer, dbBOOLEAN);
        } else if (is_real_type(type)) {
            n = node(ScanOp::compare_real, dbBOOLEAN);
        } else if (type == dbSTRING) {
            n = node(ScanOp::compare_text, dbBOOLEAN);
        } else {
            return nullptr;
        }
        n->relation = e->value.i;
        return join(n, a, b);
    }

    ScanNode *value(Expression *e) {
        if (!e || ++depth > kMaxDepth) return nullptr;
        ScanNode *n = build(e);
        depth--;
        return n;
    }

    ScanNode *build(Expression *e) {
        if (e->type < dbBOOLEAN || e->type > dbSTRING) return nullptr;
        Exvalue folded;
        if (fold(e, &folded)) return constant(e->type, folded);
        switch (e->kind) {
        case exFIELD:
            return field(e);
        case exCONVERSION: {
            Expression *from = e->left;
            if (!from) return nullptr;
            const int source = from->type, target = e->type;
            if (source == target || (is_real_type(source) && is_real_type(target)) ||
                ((source == dbINTEGER || source == dbYEARDAY) && (target == dbINTEGER || target == dbYEARDAY))) {
                // The value stays as it is; only its type is read anew.
                ScanNode *inner = value(from);
                if (!inner) return nullptr;
                if (is_condition(inner)) return source == target ? inner : nullptr;
                ScanNode *n = node(inner->op, target);
                *n = *inner;
                n->type = target;
                return n;
            }
            if ((target == dbREAL && (source == dbINTEGER || source == dbYEARDAY)) ||
                (target == dbTIME && source == dbINTEGER)) {
                ScanNode *inner = value(from);
                if (!inner || is_condition(inner)) return nullptr;
                ScanNode *n = node(ScanOp::integer_to_real, target);
                n->a = inner;
                n->cost = inner->cost;
                n->fallible = inner->fallible;
                return n;
            }
            if (target == dbBOOLEAN) {
                ScanNode *inner = value(from);
                if (!inner) return nullptr;
                if (source == dbBOOLEAN) return inner;
                ScanNode *n = node(is_real_type(source)   ? ScanOp::real_truth
                                   : source == dbSTRING   ? ScanOp::text_truth
                                                          : ScanOp::integer_truth,
                                   dbBOOLEAN);
                n->a = inner;
                n->cost = inner->cost;
                n->fallible = inner->fallible;
                return n;
            }
            return nullptr;
        }
        case exOPERATOR: {
            const long op = e->value.i;
            if (!e->left || !e->right) return nullptr;
            if (op == exAND || op == exOR) {
                // The value of && and || is their right operand's: kept to
                // truths, where that value is one.
                if (e->left->type != dbBOOLEAN || e->right->type != dbBOOLEAN || e->type != dbBOOLEAN) return nullptr;
                ScanNode *a = value(e->left), *b = value(e->right);
                if (!a || !b || !is_condition(a) || !is_condition(b)) return nullptr;
                if (!a->fallible && !b->fallible && b->cost < a->cost) std::swap(a, b);
                return join(node(op == exAND ? ScanOp::both : ScanOp::either, dbBOOLEAN), a, b);
            }
            if (op >= exLT && op <= exNE && e->type == dbBOOLEAN) return comparison(e);
            return nullptr;
        }
        default:
            return nullptr;
        }
    }
};

ScanProgram::~ScanProgram() {
    for (ScanNode *n : nodes_) delete n;
}

namespace {

std::unique_ptr<ScanProgram> compiled(Expression *tree, Dbptr db, bool rows) {
    if (!tree || Exdebug.load(std::memory_order_relaxed)) return nullptr;
    const Relation *relation = lg_resolve::relation_at(lg_resolve::database_at(db.database), db.table);
    if (!relation || (relation->view != 0) != rows || relation->size <= 0) return nullptr;
    return ScanCompiler::make(tree, db, relation, rows);
}

}  // namespace

std::unique_ptr<ScanProgram> ScanCompiler::make(Expression *tree, Dbptr db, const Relation *relation, bool rows) {
    std::unique_ptr<ScanProgram> program(new ScanProgram);
    ScanCompiler c{*program, db, relation, rows};
    program->root_ = c.value(tree);
    if (!program->root_) return nullptr;
    program->type_ = tree->type;
    return program;
}

std::unique_ptr<ScanProgram> ScanProgram::compile(Expression *tree, Dbptr db) { return compiled(tree, db, false); }

std::unique_ptr<ScanProgram> ScanProgram::compile_rows(Expression *tree, Dbptr view) {
    return compiled(tree, view, true);
}

ScanAnswer ScanProgram::test(const char *record) const { return node_truth(root_, OneRecord{record}); }

ScanAnswer ScanProgram::test_rows(const char *const *records) const {
    return node_truth(root_, BaseRecords{records});
}

ScanAnswer ScanProgram::value(const char *record, ScanValue *out) const {
    *out = ScanValue();
    if (type_ == dbBOOLEAN) {
        const ScanAnswer t = node_truth(root_, OneRecord{record});
        out->i = t == ScanAnswer::yes;
        return t == ScanAnswer::unsure ? t : ScanAnswer::yes;
    }
    return node_value(root_, OneRecord{record}, out);
}

}  // namespace lg_expr
