// The text builder: a text grown piece by piece through a void * handle
// that starts out 0, then handed over (or dropped) by popstr.
#include <cstdlib>
#include <cstring>

#include "p_host.h"

namespace {

struct Builder {
    char *text;   // always terminated
    size_t len;   // bytes in use, without the terminator
    size_t room;  // bytes allocated for text
};

Builder *builder(void **b) {
    if (!*b) {
        Builder *nb = static_cast<Builder *>(lg_malloc(sizeof(Builder), "text builder"));
        nb->room = 64;
        nb->text = static_cast<char *>(lg_malloc(nb->room, "text builder"));
        nb->text[0] = '\0';
        nb->len = 0;
        *b = nb;
    }
    return static_cast<Builder *>(*b);
}

void append(void **b, const char *s, size_t n) {
    Builder *sb = builder(b);
    if (sb->len + n + 1 > sb->room) {
        size_t room = sb->room;
        while (room < sb->len + n + 1) room *= 2;
        sb->text = static_cast<char *>(lg_realloc(sb->text, room, "text builder"));
        sb->room = room;
    }
    std::memcpy(sb->text + sb->len, s, n);
    sb->len += n;
    sb->text[sb->len] = '\0';
}

}  // namespace

extern "C" {

void pushstr(void **b, const char *s) {
    if (s) append(b, s, std::strlen(s));
}

void pushstrc(void **b, int c) {
    char ch = static_cast<char>(c);
    append(b, &ch, 1);
}

void pushstrn(void **b, const char *s, long n) {
    if (!s || n <= 0) return;
    append(b, s, strnlen(s, static_cast<size_t>(n)));
}

char *popstr(void **b, int flag) {
    Builder *sb = static_cast<Builder *>(*b);
    *b = nullptr;
    char *text = nullptr;
    if (sb) {
        if (flag) text = sb->text;
        else std::free(sb->text);
        std::free(sb);
    }
    if (flag && !text) text = lg_strdup("", "popstr");
    return text;
}

}  // extern "C"
