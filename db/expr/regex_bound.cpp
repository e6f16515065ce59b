// Weighing the counted repetitions of a regular expression.
#include "expr/regex_bound.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "lg/db.h"

namespace lg_expr {
namespace {

constexpr long kSaturated = 1L << 40;

long times(long a, long b) { return a != 0 && b > kSaturated / a ? kSaturated : std::min(a * b, kSaturated); }
long plus(long a, long b) { return std::min(a + b, kSaturated); }

// One part of a pattern: its copies in all (weight) and those of them that
// repetition made (made).
struct Part {
    long weight = 0;
    long made = 0;
};

// A group being read: the sum of its parts so far and its last part, which
// a repetition that follows applies to.
struct Group {
    Part sum;
    Part last;
    bool has_last = false;
    void add(Part p) {
        sum.weight = plus(sum.weight, p.weight);
        sum.made = plus(sum.made, p.made);
        last = p;
        has_last = true;
    }
    void repeat(long count) {
        if (!has_last || count <= 1) return;
        const Part grown{times(last.weight, count), times(last.weight, count)};
        sum.weight = plus(sum.weight - last.weight, grown.weight);
        sum.made = plus(sum.made - last.made, grown.made);
        last = grown;
    }
};

// At pattern[i] == '{': the count of a well-formed bound and the index
// after it, or false (the brace is then an ordinary character).
bool read_bound(const std::string &p, size_t i, long *count, size_t *next) {
    size_t j = i + 1;
    long m = 0, n = -1;
    if (j >= p.size() || !std::isdigit(static_cast<unsigned char>(p[j]))) return false;
    while (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j]))) m = std::min(m * 10 + (p[j++] - '0'), kSaturated);
    if (j < p.size() && p[j] == ',') {
        j++;
        if (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j]))) {
            n = 0;
            while (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j])))
                n = std::min(n * 10 + (p[j++] - '0'), kSaturated);
        }
    } else {
        n = m;
    }
    if (j >= p.size() || p[j] != '}') return false;
    *count = n < 0 ? m : std::max(m, n);
    *next = j + 1;
    return true;
}

// At pattern[i] == '[': the index after the bracket expression.
size_t skip_bracket(const std::string &p, size_t i) {
    size_t j = i + 1;
    if (j < p.size() && p[j] == '^') j++;
    if (j < p.size() && p[j] == ']') j++;  // a leading ']' is a member
    while (j < p.size() && p[j] != ']') {
        if (p[j] == '[' && j + 1 < p.size() && (p[j + 1] == ':' || p[j + 1] == '.' || p[j + 1] == '=')) {
            const char kind = p[j + 1];
            size_t end = j + 2;
            while (end + 1 < p.size() && !(p[end] == kind && p[end + 1] == ']')) end++;
            j = end + 2;
            continue;
        }
        j++;
    }
    return j < p.size() ? j + 1 : j;
}

}  // namespace

long regex_repetition_cost(const std::string &p) {
    std::vector<Group> stack(1);
    for (size_t i = 0; i < p.size();) {
        const char c = p[i];
        Group &g = stack.back();
        if (c == '\\') {
            g.add({1, 0});
            i += 2;
        } else if (c == '[') {
            g.add({1, 0});
            i = skip_bracket(p, i);
        } else if (c == '(') {
            stack.emplace_back();
            i++;
        } else if (c == ')' && stack.size() > 1) {
            const Part inner = stack.back().sum;
            stack.pop_back();
            stack.back().add({std::max(inner.weight, 1L), inner.made});
            i++;
        } else if (c == '|') {
            g.has_last = false;
            i++;
        } else if (c == '*' || c == '+' || c == '?') {
            i++;  // one copy, looped: no growth
        } else if (c == '{') {
            long count;
            size_t next;
            if (read_bound(p, i, &count, &next)) {
                g.repeat(count);
                i = next;
            } else {
                g.add({1, 0});
                i++;
            }
        } else {
            g.add({1, 0});
            i++;
        }
    }
    // Unclosed groups: regcomp refuses them; weigh what was read.
    while (stack.size() > 1) {
        const Part inner = stack.back().sum;
        stack.pop_back();
        stack.back().add({std::max(inner.weight, 1L), inner.made});
    }
    return stack.back().sum.made;
}

bool regex_within_bound(const std::string &pattern, std::string *why) {
    const long cost = regex_repetition_cost(pattern);
    if (cost <= dbMAX_REGEX_REPETITION) return true;
    *why = "its repetition counts call for " + (cost >= kSaturated ? std::string("more than 10^12") : std::to_string(cost)) +
           " copies of its parts, more than the " + std::to_string(dbMAX_REGEX_REPETITION) + " allowed";
    return false;
}

}  // namespace lg_expr
