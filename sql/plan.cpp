// The text form of a plan.
#include "plan.h"

#include <cstdio>
#include <cstdlib>

namespace lg_sql {

// An exact plan on key 1 with terms 3/2 and 5/4 gives the kind's character followed by
// "1:3/2,5/4=". parse() must accept whatever is written here, so the two change together.
std::string Plan::text() const {
    std::string out(1, static_cast<char>(kind));
    out += std::to_string(key) + ":";
    for (size_t i = 0; i < terms.size(); i++) {
        if (i) out += ",";
        out += std::to_string(terms[i].column) + "/" + std::to_string(terms[i].op);
    }
    if (exact) out += "=";
    return out;
}

// Fills *out as it reads, so after false it may hold half a plan and must not be used; filter()
// forgets its remembered plan text first for this reason.
bool Plan::parse(const char *text, Plan *out) {
    if (!text || !*text) return false;
    const char k = text[0];
    if (k != full && k != rowid && k != search && k != scan) return false;
    out->kind = static_cast<Kind>(k);
    char *end = nullptr;
    out->key = static_cast<int>(std::strtol(text + 1, &end, 10));
    if (*end != ':') return false;
    // The cursor parses into the same Plan again, so what an earlier text left is cleared.
    out->exact = false;
    out->terms.clear();
    const char *p = end + 1;
    while (*p) {
        PlanTerm t;
        t.column = static_cast<int>(std::strtol(p, &end, 10));
        if (*end != '/') return false;
        t.op = static_cast<int>(std::strtol(end + 1, &end, 10));
        out->terms.push_back(t);
        // The mark counts only as the very last character, straight after a term.
        if (*end == '=' && !end[1]) {
            out->exact = true;
            break;
        }
        if (*end == ',') end++;
        else if (*end) return false;
        p = end;
    }
    return true;
}

}  // namespace lg_sql
