// What the files of dbquery share: the pointer as resolved for a query, the
// answer writers, and the three families of answers (database, table and
// field questions) that dbquery dispatches to.
#pragma once

#include "p_resolve.h"

namespace lg_query {

// A query's pointer after its group adjustment, and what it resolves to.
struct Query : lg_resolve::Resolved {
    Dbptr db{};
};

// The answer of a query that found nothing to say: its preset stays.
constexpr int kRefused = dbINVALID;

// Texts and lists answered belong to the library; the casts drop const
// only because the answer union holds plain pointers.
inline int answer_text(void *value, const char *text) {
    *static_cast<char **>(value) = const_cast<char *>(text);
    return 0;
}
inline int answer_long(void *value, long n) {
    *static_cast<long *>(value) = n;
    return 0;
}
// For the codes whose answer is also the result.
inline int answer_returned(void *value, long n) {
    *static_cast<long *>(value) = n;
    return static_cast<int>(n);
}
inline int answer_pointer(void *value, void *p) {
    *static_cast<void **>(value) = p;
    return 0;
}

// Each answers the codes of its group (the table in dbquery.cpp) at the
// levels the code accepts, and kRefused at any other level.
int answer_database_query(int code, const Query &reach, void *value);
int answer_table_query(int code, const Query &reach, void *value);
int answer_field_query(int code, const Query &reach, void *value);

}  // namespace lg_query
