// The expression parser: precedence climbing over the scanner's tokens,
// with assignment starting wherever an operand may stand, a right-
// associative conditional, and a nesting limit in place of a parser stack.
#include "expr/p_eval.h"
#include "storage/expression_settings.h"

namespace lg_expr {

namespace {

// Binding levels, loosest first; assignment (level 1) is an operand form.
enum Level {
    // Counting on from 2, kConcatenate is 12. The bit, shift and concatenation levels lie above
    // the arithmetic ones, so a * b | c parses as a * (b | c).
    kConditional = 2,
    kOr,
    kAnd,
    kRelational,
    kMatch,
    kAdditive,
    kMultiplicative,
    kPower,
    kBit,
    kShift,
    kConcatenate,
};

// Builds the tree by recursive descent with one token of lookahead. A null Node stands for a
// failure; callers pass it straight up, and the partial operands they hold are released as they
// return.
class Parser {
  public:
    explicit Parser(Compile &c) : c_(c) {}

    Node top() {
        Node e = expression(kConditional);
        if (!e) return Node();
        // The scanner turns its own failures into tEND too, so a tree can come back from a text
        // that was cut short. Those failures show in the scanner's error count, not in c_.failed.
        if (peek().tok != tEND) return syntax_error();
        return e;
    }

  private:
    // Counts one level of nesting while alive.
    class Nesting {
      public:
        // Held as a local, so each return path restores the depth. Operators of one level chain in
        // the loop of expression() and add no lasting depth, while parentheses, right operands and
        // minus signs count for as long as they are open.
        explicit Nesting(Parser &p) : p_(p) { p_.depth_++; }
        ~Nesting() { p_.depth_--; }
        bool too_deep() const { return p_.depth_ > kMaxDepth; }

      private:
        Parser &p_;
    };

    // Scans only when no token is held, so repeated looks cost nothing and the scanner is at most
    // one token ahead of the parser. The reference holds its token until the next take().
    const Token &peek() {
        if (!have_) {
            cur_ = c_.scanner.next();
            have_ = true;
        }
        return cur_;
    }
    Token take() {
        peek();
        have_ = false;
        // A Token owns a Node and so can only be moved. Clearing have_ makes the next peek()
        // refill cur_ before it is read again.
        return std::move(cur_);
    }
    bool at_char(int ch) {
        const Token &t = peek();
        return t.tok == tCHAR && t.code == ch;
    }
    Node syntax_error() {
        c_.error("syntax error");
        return Node();
    }
    Node overflow() {
        c_.error("yacc stack overflow");
        return Node();
    }

    // The level of t as a binary (or conditional) operator, or 0, and its
    // operator code.
    static int level_of(const Token &t, int *op) {
        switch (t.tok) {
        case tQUESTION: *op = exCONDITIONAL; return kConditional;
        case tOR: *op = exOR; return kOr;
        case tAND: *op = exAND; return kAnd;
        case tREL: *op = t.code; return kRelational;
        case tLIKE: *op = exLIKE; return kMatch;
        case tUNLIKE: *op = exUNLIKE; return kMatch;
        case tSHR: *op = exSHIFTRIGHT; return kShift;
        case tSHL: *op = exSHIFTLEFT; return kShift;
        case tDOT: *op = exCONCATENATE; return kConcatenate;
        case tCHAR:
            switch (t.code) {
            case '+': *op = exPLUS; return kAdditive;
            case '-': *op = exMINUS; return kAdditive;
            case '*': *op = exTIMES; return kMultiplicative;
            case '/': *op = exDIVIDE; return kMultiplicative;
            case '%': *op = exMODULO; return kMultiplicative;
            case '^': *op = exPOWER; return kPower;
            case '|': *op = exBITOR; return kBit;
            case '&': *op = exBITAND; return kBit;
            default: return 0;
            }
        default:
            return 0;
        }
    }

    // Operators binding at least as tightly as min, left-associative
    // except the conditional.
    Node expression(int min) {
        Nesting n(*this);
        if (n.too_deep()) return overflow();
        Node left = unary();
        while (left) {
            int op = 0;
            int level = level_of(peek(), &op);
            // The operator stays unread for a caller whose level admits it. In 1 - 2 - 3 the right
            // operand is read with min 8, meets the second minus at level 7 and stops at 2; the
            // loop then joins (1 - 2) - 3.
            if (level == 0 || level < min) break;
            take();
            if (op == exCONDITIONAL) {
                // The yes part ends at ':' because that has no level. The no part starts at the
                // conditional level again and takes a later '?', so a ? b : c ? d : e groups as a
                // ? b : (c ? d : e).
                Node yes = expression(kConditional);
                if (!yes) return Node();
                if (!at_char(':')) return syntax_error();
                take();
                Node no = expression(kConditional);
                if (!no) return Node();
                left = act_conditional(c_, std::move(left), std::move(yes), std::move(no));
            } else if (op == exLIKE || op == exUNLIKE) {
                // The right side is a single token, not an expression: the scanner reads '/' as
                // the start of a pattern only after a match operator.
                if (peek().tok != tREGEX) return syntax_error();
                Token pattern = take();
                left = act_match(c_, op, std::move(left), std::move(pattern.node));
            } else {
                Node right = expression(level + 1);
                if (!right) return Node();
                left = act_binary(c_, op, std::move(left), std::move(right));
            }
        }
        return left;
    }

    Node unary() {
        if (!at_char('-')) return primary();
        take();
        Nesting n(*this);
        if (n.too_deep()) return overflow();
        // Calling unary() and not expression() makes minus bind tighter than the binary operators:
        // -2 ^ 2 parses as (-2) ^ 2.
        Node operand = unary();
        if (!operand) return Node();
        return act_negative(c_, std::move(operand));
    }

    Node primary() {
        Token t = take();
        switch (t.tok) {
        case tINTEGER:
        case tREAL:
        case tTIME:
        case tTEXT:
        case tNULL:
            return act_constant(t);
        case tNAME:
            if (at_char('(')) {
                take();
                return call(t.text);
            }
            if (peek().tok == tASSIGN) {
                take();
                // The value takes in all the operators that follow, so a + b := c + d parses as a
                // + (b := (c + d)).
                Node value = expression(kConditional);
                if (!value) return Node();
                return act_assign(c_, t.text, std::move(value));
            }
            return act_field(c_, t.text);
        case tPIPE:
            return words(exPIPE);
        case tCHAR:
            if (t.code == '(') {
                Node e = expression(kConditional);
                if (!e) return Node();
                if (!at_char(')')) return syntax_error();
                take();
                return e;
            }
            if (t.code == '[') return words(exEXEC);
            return syntax_error();
        default:
            return syntax_error();
        }
    }

    // After "name(": arguments separated by commas, none before a comma
    // left out.
    Node call(const std::string &name) {
        std::vector<Node> args;
        if (at_char(')')) {
            take();
        } else {
            for (;;) {
                Node a = expression(kConditional);
                if (!a) return Node();
                args.push_back(std::move(a));
                if (at_char(',')) {
                    take();
                    continue;
                }
                if (!at_char(')')) return syntax_error();
                take();
                break;
            }
        }
        return act_call(c_, name, std::move(args));
    }

    // After "[" or "[|": one or more expressions up to "]".
    Node words(int kind) {
        // Checked before the first word is parsed, so a refused command never reaches act_words.
        if (!lg_storage::external_access_allowed()) {
            c_.error(std::string(kind == exPIPE ? "a pipe [| ... ] " : "running a program [ ... ] ") +
                     kExternalRefused);
            return Node();
        }
        std::vector<Node> list;
        do {
            // Words have no separator: one ends where the next token is no operator. So [ a b ]
            // has two words, but [ a -b ] has one, the difference a - b. An empty list or a
            // missing ] becomes a syntax error when primary() meets the ] or the end.
            Node w = expression(kConditional);
            if (!w) return Node();
            list.push_back(std::move(w));
        } while (!at_char(']'));
        take();
        return act_words(c_, kind, std::move(list));
    }

    Compile &c_;
    Token cur_;
    bool have_ = false;
    int depth_ = 0;
};

}  // namespace

Node parse_expression(Compile &c) {
    Parser p(c);
    Node tree = p.top();
    if (c.failed) return Node();
    return tree;
}

}  // namespace lg_expr
