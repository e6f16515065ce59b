// The field equivalences of join keys: a station's validity "ondate" (and
// its span "ondate::offdate") stands where a time (and a time span) is
// asked for, and the other way round.
#include <cstring>

#include "keys/p_sort.h"

namespace {

struct Pair {
    const char *yin, *yang;
};

const Pair equiv_fields[] = {
    {"time::endtime", "ondate::offdate"},
    {"time", "ondate"},
};
constexpr int nequiv_fields = sizeof equiv_fields / sizeof equiv_fields[0];

// The character with code 8: no field name equals it.
char nomatch[] = "\b";

}  // namespace

extern "C" {

char *equiv_field(char *field) {
    if (!field) return nomatch;
    for (int i = 0; i < nequiv_fields; i++) {
        if (std::strcmp(field, equiv_fields[i].yin) == 0) return const_cast<char *>(equiv_fields[i].yang);
        if (std::strcmp(field, equiv_fields[i].yang) == 0) return const_cast<char *>(equiv_fields[i].yin);
    }
    return nomatch;
}

}  // extern "C"
