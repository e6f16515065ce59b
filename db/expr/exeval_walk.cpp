// The walk over a compiled tree for one record: field reads, operators,
// short-circuit logic, the conditional and assignment.  Chains that lean
// left (a + 1 + 1 + ...) are walked with an explicit stack, so a tree as
// deep as its text is long does not exhaust the thread's stack.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "expr/p_eval.h"
#include "p_host.h"
#include "storage/field_read.h"

namespace lg_expr {

namespace {

// Nodes on the way down a left-leaning chain; short chains stay inline so
// that numeric evaluation allocates nothing.
class Spine {
  public:
    // The first 32 nodes go into the array and later ones into the vector, so n_ alone tells where
    // the top lies.
    void push(Expression *e) {
        if (n_ < kInline)
            inline_[n_] = e;
        else
            more_.push_back(e);
        n_++;
    }
    Expression *pop() {
        // Counting down first makes n_ the index of the top node: with 33 pushed it becomes 32,
        // which is the vector's first entry. The spine must not be empty.
        n_--;
        if (n_ < kInline) return inline_[n_];
        Expression *e = more_.back();
        more_.pop_back();
        return e;
    }
    bool empty() const { return n_ == 0; }

  private:
    static constexpr size_t kInline = 32;
    // Left uninitialised, since pop reads just the slots that push has filled.
    Expression *inline_[kInline];
    std::vector<Expression *> more_;
    size_t n_ = 0;
};

// The type must be that of the node which produced v, because it selects the member to read. Types
// outside the three groups count as false.
bool truth(Exvalue v, int type) {
    if (is_integer_type(type)) return v.i != 0;
    if (is_real_type(type)) return v.d != 0.0;  // a NaN is true
    if (type == dbSTRING) return v.s && *v.s;
    return false;
}

// Integer arithmetic wraps around as the machine's does, instead of
// being undefined on overflow.
long wrap_add(long a, long b) { return static_cast<long>(static_cast<unsigned long>(a) + static_cast<unsigned long>(b)); }
// Unsigned arithmetic is modulo 2^64, so negating LONG_MIN as 0 - LONG_MIN gives LONG_MIN again.
long wrap_sub(long a, long b) { return static_cast<long>(static_cast<unsigned long>(a) - static_cast<unsigned long>(b)); }
long wrap_mul(long a, long b) { return static_cast<long>(static_cast<unsigned long>(a) * static_cast<unsigned long>(b)); }

// The operator code is the index into the table, so the words must stay in the order of the codes.
// They serve messages only.
const char *operator_word(long op) {
    static const char *const words[] = {"OR", "AND", "LT", "LE", "EQ", "GE", "GT", "NE", "+",  "-",  "*",  "/",
                                        "LIKE", "UNLIKE", "^", "?", ":=", ".", "negative", "%", "|", "&", ">>", "<<"};
    return op >= 0 && op < static_cast<long>(sizeof words / sizeof *words) ? words[op] : "unknown operator";
}

void trace_value(Expression *node, Exvalue v) {
    if (Exdebug.load(std::memory_order_relaxed) && node) {
        exshow_type(node->type);
        exshow_immediate(&v, node->type);
    }
}

// Reads the field named in node from record db: through the field the
// name was bound to in db's table, or, when the binding cannot say, by
// name through dbgetv (whose messages then explain the failure).
Exvalue read_field(Evaluation &ev, Expression *node, Dbptr db) {
    const int type = node->type;
    const Exbinding *b = exfield_binding(node, db);
    const bool direct = b && b->field >= 0 && b->size > 0 &&
                        ((b->type == dbSTRING && type == dbSTRING) ||
                         ((b->type == dbINTEGER || b->type == dbYEARDAY) && (type == dbINTEGER || type == dbYEARDAY)) ||
                         (is_real_type(b->type) && is_real_type(type)));
    if (direct) {
        Dbptr at = db;
        at.field = b->field;
        Exvalue v;
        Dbvalue read;
        char *text = type == dbSTRING ? ev.room(static_cast<size_t>(b->size) + 1) : nullptr;
        const lg_storage::FieldRead how = lg_storage::read_field_at(at, b->type, &read, text);
        if (how == lg_storage::FieldRead::refused) {
            char *name = nullptr;
            dbquery(db, dbTABLE_NAME, &name);
            lg_storage::report_unread_field(node->value.s, db.record, name ? name : "");
        }
        if (how != lg_storage::FieldRead::read) {
            Evaluation::fail();
            if (text) text[0] = '\0';
            read.i = 0;
            read.d = 0.0;
        }
        if (type == dbSTRING)
            v.s = text;
        else if (is_real_type(type))
            v.d = read.d;
        else
            v.i = read.i;
        return v;
    }

    Exvalue v;
    if (type == dbSTRING) {
        const long size = b && b->size > 0 ? b->size : 0;
        char *text = static_cast<char *>(lg_calloc(1, size + 1024, "field text"));
        if (dbgetv(db, nullptr, node->value.s, text, nullptr) != 0) Evaluation::fail();
        v.s = ev.keep(text);
    } else if (is_real_type(type)) {
        double d = 0.0;
        if (dbgetv(db, nullptr, node->value.s, &d, nullptr) != 0) {
            Evaluation::fail();
            d = 0.0;
        }
        v.d = d;
    } else if (type == dbINTEGER || type == dbYEARDAY) {
        long i = 0;
        if (dbgetv(db, nullptr, node->value.s, &i, nullptr) != 0) {
            Evaluation::fail();
            i = 0;
        }
        v.i = i;
    } else {
        return no_value(ev, node, format("field %s of type %d", node->value.s ? node->value.s : "", type));
    }
    return v;
}

// Works from the type of the left operand, because the node's own type describes the result. The
// right operand must already have the left one's type; it is not checked here.
Exvalue compare(Evaluation &ev, Expression *node, long op, Exvalue l, Exvalue r) {
    const int type = node->left->type;
    int c;
    if (is_integer_type(type)) {
        c = l.i < r.i ? -1 : l.i > r.i ? 1 : 0;
    } else if (is_real_type(type)) {
        // A NaN is neither less nor greater, so the next line would yield 0 and call it equal.
        // Here != gives true and the other five comparisons false.
        if (std::isnan(l.d) || std::isnan(r.d)) return of_long(op == exNE);
        c = l.d < r.d ? -1 : l.d > r.d ? 1 : 0;
    } else if (type == dbSTRING) {
        c = std::strcmp(l.s ? l.s : "", r.s ? r.s : "");
    } else {
        return no_value(ev, node, format("%s of operands of no type", operator_word(op)));
    }
    switch (op) {
    case exLT: return of_long(c < 0);
    case exLE: return of_long(c <= 0);
    case exEQ: return of_long(c == 0);
    case exGE: return of_long(c >= 0);
    case exGT: return of_long(c > 0);
    default: return of_long(c != 0);
    }
}

// Both operands are read by the node's type, so they must have been converted to it before.
Exvalue arithmetic(Evaluation &ev, Expression *node, long op, Exvalue l, Exvalue r) {
    const int type = node->type;
    if (is_real_type(type)) {
        switch (op) {
        case exPLUS: return of_double(l.d + r.d);
        case exMINUS: return of_double(l.d - r.d);
        case exTIMES: return of_double(l.d * r.d);
        // Division by zero is no failure for reals: it gives an infinity or a NaN, while the
        // integer case below reports it.
        case exDIVIDE: return of_double(l.d / r.d);
        // The quotient is rounded down, so the result takes the sign of the divisor: -7 % 3 is -7
        // + 9 = 2. The integer remainder below follows the dividend and gives -1.
        case exMODULO: return of_double(l.d - std::floor(l.d / r.d) * r.d);
        case exPOWER: return of_double(std::pow(l.d, r.d));
        default: break;
        }
    } else if (type == dbINTEGER || type == dbYEARDAY) {
        switch (op) {
        case exPLUS: return of_long(wrap_add(l.i, r.i));
        case exMINUS: return of_long(wrap_sub(l.i, r.i));
        case exTIMES: return of_long(wrap_mul(l.i, r.i));
        case exDIVIDE:
            if (r.i == 0) return no_value(ev, node, "integer division by zero");
            if (r.i == -1) return of_long(wrap_sub(0, l.i));  // LONG_MIN / -1 overflows
            return of_long(l.i / r.i);
        case exMODULO:
            if (r.i == 0) return no_value(ev, node, "integer remainder by zero");
            // The remainder by -1 is always 0, and computing LONG_MIN % -1 would be undefined
            // because its quotient overflows.
            if (r.i == -1) return of_long(0);
            return of_long(l.i % r.i);
        default: break;
        }
    }
    return no_value(ev, node, format("%s of two values of type %s", operator_word(op), type_name(type)));
}

Exvalue bits(Evaluation &ev, Expression *node, long op, Exvalue l, Exvalue r) {
    if (!is_integer_type(node->type))
        return no_value(ev, node, format("%s of two values of type %s", operator_word(op), type_name(node->type)));
    // A shift by 64 or more is undefined in C++. With the mask a count of 65 shifts by 1, and a
    // count of -1 by 63.
    const unsigned count = static_cast<unsigned>(r.i & 63);  // the count modulo 64
    switch (op) {
    case exBITOR: return of_long(l.i | r.i);
    case exBITAND: return of_long(l.i & r.i);
    case exSHIFTRIGHT: return of_long(l.i >> count);
    // Shifted as unsigned so that negative values and bits pushed out at the top are well defined.
    default: return of_long(static_cast<long>(static_cast<unsigned long>(l.i) << count));
    }
}

Exvalue match(Evaluation &ev, Expression *node, long op, Exvalue l, Exvalue r) {
    if (!node->right || node->right->type != exREGEXP || !r.regexp)
        return no_value(ev, node, format("%s without a pattern", operator_word(op)));
    const char *text = l.s ? l.s : "";
    regmatch_t m;
    // The pattern must cover the whole text: "ab" found in "abc" ends at 2, not 3, and does not
    // count. A regexec error counts as no match too, so UNLIKE is then true.
    const bool whole = regexec(r.regexp, text, 1, &m, 0) == 0 && m.rm_so == 0 &&
                       static_cast<size_t>(m.rm_eo) == std::strlen(text);
    return of_long(op == exLIKE ? whole : !whole);
}

Exvalue concatenate(Evaluation &ev, Exvalue l, Exvalue r) {
    const char *a = l.s ? l.s : "";
    const char *b = r.s ? r.s : "";
    const size_t na = std::strlen(a), nb = std::strlen(b);
    char *s = ev.room(na + nb + 1);
    std::memcpy(s, a, na);
    // The extra byte brings the terminator of b along.
    std::memcpy(s + na, b, nb + 1);
    // Both operands are used up: in a chain a . b . c ... the text made at
    // each step would otherwise stay until the end.
    ev.release(l.s);
    // When both operands are the same text it is given up once. Texts that ev did not allocate,
    // such as constants of the tree, are not in its list and stay untouched.
    if (r.s != l.s) ev.release(r.s);
    Exvalue v;
    v.s = s;
    return v;
}

// The right operand supplies only a field name and type and is never evaluated. The value is read
// by the field's type, and is also the result, so an assignment can be used inside a larger
// expression.
Exvalue assign(Evaluation &ev, Expression *node, Exvalue value) {
    Expression *target = node->right;
    if (!target || !target->value.s) return no_value(ev, node, "assignment without a field");
    const int type = target->type;
    const char *name = target->value.s;
    if (type == dbBOOLEAN || !(is_integer_type(type) || is_real_type(type) || type == dbSTRING))
        return no_value(ev, node, format("assignment to field %s of type %s", name, type_name(type)));
    // A value that failed on the way here is a placeholder, not data:
    // the evaluation fails anyway, and the record keeps what it had.
    if (!ev.setflag || Db_ex_err != 0) return value;
    char *field = const_cast<char *>(name);
    if (is_real_type(type)) {
        // dbputv takes variable arguments, so nothing converts the value on the way: a double, a
        // char pointer or a long must be passed to suit the field.
        if (dbputv(ev.db, nullptr, field, value.d, nullptr) < 0) {
            elog_log(0, "can't ASSIGN %10.5f to %s\n", value.d, name);
            Evaluation::fail();
        }
    } else if (type == dbSTRING) {
        char *text = value.s ? value.s : const_cast<char *>("");
        if (dbputv(ev.db, nullptr, field, text, nullptr) < 0) {
            elog_log(0, "can't ASSIGN %s to %s\n", text, name);
            Evaluation::fail();
        }
    } else if (dbputv(ev.db, nullptr, field, value.i, nullptr) < 0) {
        elog_log(0, "can't ASSIGN %ld to %s\n", value.i, name);
        Evaluation::fail();
    }
    return value;
}

// Nodes that evaluate their left operand first and then finish with it.
bool leans_left(const Expression *e) { return e->left && (e->kind == exOPERATOR || e->kind == exCONVERSION); }

// A node that does not start with a left operand.
Exvalue leaf(Evaluation &ev, Expression *node) {
    switch (node->kind) {
    case exIMMEDIATE:
        // The range tests on types here rely on the numeric order of the type codes. Only
        // constants may go up to exREGEXP; fields stop at dbSTRING.
        if (node->type < dbBOOLEAN || node->type > exREGEXP) return no_value(ev, node, "a constant of no type");
        return node->value;
    case exFIELD:
        if (node->type < dbBOOLEAN || node->type > dbSTRING)
            return no_value(ev, node, format("field %s of no type", node->value.s ? node->value.s : ""));
        return read_field(ev, node, ev.db);
    case exNULL: {
        if (node->type < dbBOOLEAN || node->type > dbSTRING) return no_value(ev, node, "NULL outside a comparison with a field");
        Dbptr null = ev.db;
        // The same table with the record set to dbNULL makes read_field return the field's null
        // value. The change is made in a copy, so ev.db still points at the current record.
        null.record = dbNULL;
        return read_field(ev, node, null);
    }
    case exFUNCTION0:
    case exFUNCTION1:
    case exFUNCTION2:
    case exFUNCTION3:
    case exFUNCTION4:
    case exDBFUNCTION0:
    case exDBFUNCTION1:
    case exPATSUB:
    case exAGGREGATE:
        return eval_call(ev, node);
    case exEXEC:
        return eval_exec(ev, node);
    case exPIPE:
        return no_value(ev, node, "a pipe [| ... ] is not run");
    default:
        return no_value(ev, node, format("a node of kind %d", node->kind));
    }
}

// The node, given the value of its left operand.
Exvalue finish(Evaluation &ev, Expression *node, Exvalue left) {
    if (Exdebug.load(std::memory_order_relaxed)) {
        trace_value(node->left, left);
        exshow_value(&node->value, node->kind, node->type);
        std::fputc('\n', stdout);
    }
    // Must come before value is read as an operator code, which it holds for operators only.
    if (node->kind == exCONVERSION) return eval_conversion(ev, node, left);

    const long op = node->value.i;
    switch (op) {
    case exOR:
        // A true left side answers -1 without evaluating the right. Otherwise the right operand's
        // value is returned unchanged further down.
        if (truth(left, node->left->type)) return of_long(-1);
        break;
    case exAND:
        if (!truth(left, node->left->type)) return of_long(0);
        break;
    case exCONDITIONAL: {
        // Only the chosen branch is evaluated, so an assignment or command in the other one has no
        // effect.
        Expression *branch = truth(left, node->left->type) ? node->right : node->x3;
        if (!branch || branch->type < dbBOOLEAN || branch->type > dbSTRING)
            return no_value(ev, node, "a conditional branch of no type");
        return eval_node(ev, branch);
    }
    // Handled before the right operand is evaluated, because that operand is a target and not a
    // value.
    case exASSIGN:
        return assign(ev, node, left);
    case exNEGATIVE:
        if (node->left->type == dbINTEGER) return of_long(wrap_sub(0, left.i));
        if (node->left->type == dbREAL) return of_double(-left.d);
        return no_value(ev, node, format("unary minus of a value of type %s", type_name(node->left->type)));
    default:
        break;
    }

    // Placed after the short circuits, so an OR already decided by its left side succeeds even
    // when the node has no type.
    if (node->type == 0) return no_value(ev, node, format("%s of operands whose types do not combine", operator_word(op)));
    Exvalue right;
    right.i = 0;
    if (node->right) {
        // The right side is a new eval_node call and uses one level of depth, whereas left
        // operands were already handled by the loop there.
        right = eval_node(ev, node->right);
        trace_value(node->right, right);
    }
    switch (op) {
    case exOR:
    case exAND:
        return right;
    case exLT:
    case exLE:
    case exEQ:
    case exGE:
    case exGT:
    case exNE:
        return compare(ev, node, op, left, right);
    case exLIKE:
    case exUNLIKE:
        return match(ev, node, op, left, right);
    case exPLUS:
    case exMINUS:
    case exTIMES:
    case exDIVIDE:
    case exMODULO:
    case exPOWER:
        return arithmetic(ev, node, op, left, right);
    case exBITOR:
    case exBITAND:
    case exSHIFTRIGHT:
    case exSHIFTLEFT:
        return bits(ev, node, op, left, right);
    case exCONCATENATE:
        return concatenate(ev, left, right);
    default:
        return no_value(ev, node, format("operator code %ld", op));
    }
}

}  // namespace

// Texts made during evaluation end here, so a string result must be copied if it is to outlive its
// Evaluation.
Evaluation::~Evaluation() {
    for (char *s : temporaries) std::free(s);
}

// Takes ownership. The text must come from the malloc family and be handed over once, since the
// destructor frees each entry.
char *Evaluation::keep(char *text) {
    temporaries.push_back(text);
    return text;
}

void Evaluation::release(const char *text) {
    if (!text) return;
    // Operands are the newest texts: look from the end, and not far.
    const size_t n = temporaries.size();
    // Looks at eight entries at most, which keeps long chains cheap. A text not found is simply
    // freed later by the destructor.
    for (size_t k = 0; k < n && k < 8; k++) {
        const size_t i = n - 1 - k;
        if (temporaries[i] == text) {
            std::free(temporaries[i]);
            // The entry must go together with the text, or the destructor would free it a second
            // time.
            temporaries.erase(temporaries.begin() + static_cast<long>(i));
            return;
        }
    }
}

// Hands out arena bytes while they last and allocates after that. Arena space is not given back by
// release, and it is not aligned, so it suits text only.
char *Evaluation::room(size_t n) {
    if (n <= sizeof arena - arena_used) {
        char *p = arena + arena_used;
        arena_used += n;
        return p;
    }
    return keep(static_cast<char *>(lg_malloc(n, "expression text")));
}

Exvalue eval_node(Evaluation &ev, Expression *node) {
    // A missing node yields zero and a failure, without a message.
    if (!node) {
        Exvalue v;
        v.i = 0;
        Evaluation::fail();
        return v;
    }
    // Constants are most right operands: no walk needed.
    if (node->kind == exIMMEDIATE && node->type >= dbBOOLEAN && node->type <= exREGEXP) return node->value;
    // Returns before the count goes up, so that each increment below is matched by the decrement
    // at the end.
    if (ev.depth >= kMaxEvalDepth) return no_value(ev, node, "expression nested too deeply to evaluate");
    ev.depth++;
    Spine spine;
    Expression *n = node;
    while (leans_left(n)) {
        // For a + 1 + 1 the outer + is pushed first, then the inner one, and the walk stops at a.
        // Popping reverses this: the inner + is finished with the value of a, then the outer +
        // with that sum.
        spine.push(n);
        n = n->left;
    }
    // Nodes along the left chain share one level of depth, so the limit applies to nesting through
    // right operands, branches and calls.
    Exvalue v = leaf(ev, n);
    while (!spine.empty()) v = finish(ev, spine.pop(), v);
    ev.depth--;
    return v;
}

}  // namespace lg_expr
