// The production actions of the expression grammar: typing each operator
// by the type tables and inserting the conversions it needs, binding NULL
// to its field, resolving field names, assignment targets and function
// calls against the schema, and compiling patsub patterns once.
#include <cstdlib>
#include <cstring>

#include "expr/p_eval.h"
#include "expr/result_type.h"
#include "p_host.h"

namespace lg_expr {

namespace {

// Relies on the relational operator codes lying together, with exLT first and exNE last. A code
// added between them is treated as relational.
bool is_relational(int op) { return op >= exLT && op <= exNE; }

// Expressions read fields through the value union, which holds the
// types 1 to 6 only: binary fields and stored pointers cannot take part.
bool usable_type(long type) { return type >= dbBOOLEAN && type <= dbSTRING; }

// Used for error messages only; a type without a case is shown as its number.
std::string type_name(long type) {
    switch (type) {
    case dbLINK: return "dbLINK";
    case dbWAVEFORM: return "dbWAVEFORM";
    case dbRESPONSE: return "dbRESPONSE";
    case dbBFLOAT: return "dbBFLOAT";
    case dbBDOUBLE: return "dbBDOUBLE";
    case dbBSHORT: return "dbBSHORT";
    case dbBINT: return "dbBINT";
    case dbDBPTR: return "dbDBPTR";
    default: return format("%ld", type);
    }
}

// Returns an empty Node, the sign of failure that the actions in this file share. Compile::error
// reports only the first error of a compile, so later ones stay silent.
Node unusable(Compile &c, const std::string &name, long type) {
    c.error(format("field '%s' has type %s, which expressions cannot use ", name.c_str(), type_name(type).c_str()));
    return Node();
}

// The tree links its children by raw pointer, so each operand is released from its Node into the
// parent. An empty right Node gives a null link, as for unary minus.
Node operator_node(int type, int op, Node left, Node right) {
    Node n = new_node(type, exOPERATOR, op);
    n->left = left.release();
    n->right = right.release();
    return n;
}

// Substitutions by argument count, made before the table form is chosen.
std::string substituted(const std::string &name, size_t count) {
    // max(x) becomes %MAX, while max(a, b) keeps its name. A count not listed here also keeps the
    // name and is left to the argument check in act_call.
    if (name == "max" && count == 1) return "%MAX";
    if (name == "min" && count == 1) return "%MIN";
    if (name == "extfile" && count == 0) return "%dbfilename";
    if (name == "extfile" && count == 1) return "%dbextfile";
    if (name == "epoch2str" && count == 2) return "%epoch2str";
    if (name == "epoch2str" && count == 3) return "%zepoch2str";
    return name;
}

}  // namespace

// Both operands must be non-empty. Apart from a comparison with NULL, they are converted to one
// common type, so the evaluator meets a single representation on both sides.
Node act_binary(Compile &c, int op, Node left, Node right) {
    if (op == exCONCATENATE) {
        return operator_node(dbSTRING, op, to_type(std::move(left), dbSTRING), to_type(std::move(right), dbSTRING));
    }
    if (is_relational(op)) {
        // Only a NULL on the right is handled here, and it has no type of its own: it needs a
        // field on the left to say which null value is meant.
        if (right->kind == exNULL) {
            if (op != exEQ && op != exNE) {
                c.error("The only relational operators allowed with NULL are '==' and '!=' ");
                return Node();
            }
            if (left->kind != exFIELD) {
                c.error("first operand of expression using NULL must be a field");
                return Node();
            }
            right->type = left->type;
            // The name is shared, not copied. The field node owns it and dbex_free leaves an
            // exNULL node's text alone, so both nodes must stay in the same tree.
            right->value.s = left->value.s;
            return operator_node(dbBOOLEAN, op, std::move(left), std::move(right));
        }
        // The table gives the type to compare in, while the result is always dbBOOLEAN. It is read
        // first because the moves below empty left and right.
        int in = type_cell(Boolean_eval, left->type, right->type);
        return operator_node(dbBOOLEAN, op, to_type(std::move(left), in), to_type(std::move(right), in));
    }
    if (op == exOR || op == exAND) {
        int in = type_cell(Logical_eval, left->type, right->type);
        return operator_node(dbBOOLEAN, op, to_type(std::move(left), in), to_type(std::move(right), in));
    }
    // For arithmetic and bit operators the type found is both the result type and the type the two
    // operands are converted to.
    int type = 0;
    switch (op) {
    case exPLUS: type = type_cell(Plus_result, left->type, right->type); break;
    case exMINUS: type = type_cell(Minus_result, left->type, right->type); break;
    case exTIMES:
    case exDIVIDE:
    case exMODULO: type = type_cell(Multiply_result, left->type, right->type); break;
    case exPOWER:
        type = type_cell(Multiply_result, left->type, right->type);
        // A power of two integers can be a fraction, as 2 to the power -1 is 0.5, so an integer
        // result type is raised to real, and the operands with it.
        if (type == dbINTEGER) type = dbREAL;
        break;
    default: type = type_cell(Bit_result, left->type, right->type); break;
    }
    return operator_node(type, op, to_type(std::move(left), type), to_type(std::move(right), type));
}

Node act_negative(Compile &c, Node operand) {
    int type = operand->type;
    // Only a warning: the node is still built with the operand's own type and the compile is not
    // marked as failed.
    if (type != dbINTEGER && type != dbREAL) c.warn("bad unary minus sign");
    return operator_node(type, exNEGATIVE, std::move(operand), Node());
}

// Only the left side is converted to text; the pattern node goes into the tree as it was given.
Node act_match(Compile &, int op, Node left, Node pattern) {
    return operator_node(dbBOOLEAN, op, to_type(std::move(left), dbSTRING), std::move(pattern));
}

Node act_conditional(Compile &, Node condition, Node yes, Node no) {
    // The first branch sets the type of the whole expression. With an integer first branch and a
    // real second one, the second is converted to integer.
    int type = yes->type;
    Node n = new_node(type, exOPERATOR, exCONDITIONAL);
    n->left = to_type(std::move(condition), dbBOOLEAN).release();
    // The second branch goes to x3 and the first to right, so code that reads this node must not
    // take left, right and x3 as source order.
    n->x3 = to_type(std::move(no), type).release();
    n->right = yes.release();
    return n;
}

Node act_words(Compile &, int kind, std::vector<Node> words) {
    Node n = new_node(dbSTRING, kind, 0);
    n->expr_tbl = newtbl(static_cast<long>(words.size()));
    for (Node &w : words) pushtbl(n->expr_tbl, to_type(std::move(w), dbSTRING).release());
    return n;
}

Node act_field(Compile &c, const std::string &name) {
    // Resolved through Db_eval, which dbex_compile sets while holding the compile mutex. The
    // lookup goes by the schema, not by the table Db_eval points at.
    int type = dbfield_type(Db_eval, const_cast<char *>(name.c_str()));
    if (type < 0) {
        c.error(format("field '%s' not found in database ", name.c_str()));
        return Node();
    }
    if (!usable_type(type)) return unusable(c, name, type);
    Node n = new_node(type, exFIELD, 0);
    n->value.s = lg_strdup(name.c_str(), "DBX_val.node");
    return n;
}

Node act_assign(Compile &c, const std::string &name, Node value) {
    // Overwrites the global, so later lookups in this compile start from the target field, and
    // Db_eval still points there when the compile ends.
    Db_eval = dblookup(Db_eval, nullptr, nullptr, const_cast<char *>(name.c_str()), nullptr);
    if (Db_eval.field < 0) {
        char *table = nullptr;
        dbquery(Db_eval, dbTABLE_NAME, &table);
        c.error(format("field '%s' not found in table '%s' ", name.c_str(), okstr(table)));
        return Node();
    }
    long type = 0;
    dbquery(Db_eval, dbFIELD_TYPE, &type);
    if (!usable_type(type)) return unusable(c, name, type);
    Node target = new_node(static_cast<int>(type), exFIELD, 0);
    target->value.s = lg_strdup(name.c_str(), "DBX_val.node");
    // As in a comparison, NULL takes the field's type and borrows its name, here from the target
    // node, which stays its owner.
    if (value->kind == exNULL) {
        value->type = static_cast<int>(type);
        value->value.s = target->value.s;
    } else {
        value = to_type(std::move(value), static_cast<int>(type));
    }
    // The value is the left child and the target the right one, the opposite of the order in the
    // source text.
    return operator_node(static_cast<int>(type), exASSIGN, std::move(value), std::move(target));
}

Node act_call(Compile &c, const std::string &name, std::vector<Node> args) {
    // The name as written is looked up first, so an unknown function is reported in the user's own
    // words and before any substitution.
    int row = eqfunct(const_cast<char *>(name.c_str()));
    if (row < 0) {
        c.error(format("function not recognized: '%s' ", name.c_str()));
        return Node();
    }
    size_t count = args.size();
    std::string as_called = substituted(name, count);
    // The row found here is used as an index, so LGFunctions must hold a row for every name that
    // substituted can return.
    if (as_called != name) row = eqfunct(const_cast<char *>(as_called.c_str()));
    // A generic row is followed by its two working forms, and that order in the table must be
    // kept. For a generic row 40, a table with a bundle field uses row 41 and one without uses row
    // 42.
    if (LGFunctions[row].kind == exGENERIC && row + 2 < LGnfunctions) {
        // A grouped table has a bundle field: its records stand for
        // groups, and aggregates run over each record's group.
        Dbptr bundle = dblookup(Db_eval, nullptr, nullptr, const_cast<char *>("bundle"), nullptr);
        row += bundle.field == dbINVALID ? 2 : 1;
    }
    const Function &f = LGFunctions[row];
    // For a function row, lextype holds the number of arguments it takes. The match must be exact,
    // and the code below indexes args on the strength of it.
    if (static_cast<size_t>(f.lextype) != count) {
        c.error(format("%s: wrong number of arguments -- want %d, got %d ", name.c_str(), f.lextype,
                       static_cast<int>(count)));
        return Node();
    }
    for (Node &a : args) a = to_type(std::move(a), f.argtype);
    // The row number is stored in the node, and eval_call reads it back from value.i to find the
    // function again.
    Node n = new_node(f.type, f.kind, row);
    if (f.kind == exPATSUB) {
        // The pattern must be a constant so that it can be compiled once here instead of for every
        // record. The patsub row has to ask for three arguments.
        const Expression *text = args[1].get();
        if (text->kind != exIMMEDIATE || text->type != dbSTRING) {
            c.error("pattern in patsub must be string");
            return Node();
        }
        std::string why;
        Node pattern = compile_pattern(text->value.s, &why);
        if (!pattern) {
            c.error(format("patsub re '%s' didn't compile: %s", text->value.s, why.c_str()));
            return Node();
        }
        // A patsub call has no expr_tbl: text, compiled pattern and replacement sit in left, right
        // and x3, where eval_call looks for them.
        n->left = args[0].release();
        n->right = pattern.release();
        n->x3 = args[2].release();
        return n;
    }
    n->expr_tbl = newtbl(static_cast<long>(count));
    for (Node &a : args) pushtbl(n->expr_tbl, a.release());
    return n;
}

Node act_constant(const Token &t) {
    switch (t.tok) {
    case tINTEGER: {
        Node n = new_node(dbINTEGER, exIMMEDIATE, 0);
        n->value.i = t.ival;
        return n;
    }
    // Reals and times share value.d, so the node's type is all that tells them apart.
    case tREAL:
    case tTIME: {
        Node n = new_node(t.tok == tREAL ? dbREAL : dbTIME, exIMMEDIATE, 0);
        n->value.d = t.dval;
        return n;
    }
    case tTEXT: {
        Node n = new_node(dbSTRING, exIMMEDIATE, 0);
        n->value.s = lg_strdup(t.text.c_str(), "DBX_val.node");
        return n;
    }
    default:
        // Any other token becomes a NULL of type 0, typed later by act_binary or act_assign. If it
        // is the whole expression it keeps type 0, and dbex_compile then refuses the text.
        return new_node(0, exNULL, 0);
    }
}

}  // namespace lg_expr
