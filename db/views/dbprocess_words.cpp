// How script lines are cut into words: the command word and the rest of
// the line, further words at blanks and tabs, and the key words of the
// joins turned into their two parallel lists.
#include <cstring>

#include "views/dbprocess.h"

namespace lg_script {

namespace {

bool separator(char c) { return c == ' ' || c == '\t'; }

}  // namespace

Line::Line(const char *text) : text_(text ? text : "") {
    copy_.assign(text_.begin(), text_.end());
    copy_.push_back('\0');
    char *p = copy_.data();
    command_ = cut_word(&p);
    // A word that ran to the end of the line has no rest at all, not even
    // an empty one.
    if (!command_) command_ = p;
    else if (p > command_ + std::strlen(command_)) rest_ = p;
}

char *cut_word(char **p) {
    char *s = *p;
    while (separator(*s)) s++;
    if (!*s) {
        *p = s;
        return nullptr;
    }
    char *word = s;
    while (*s && !separator(*s)) s++;
    if (*s) *s++ = '\0';
    *p = s;
    return word;
}

bool blank(const char *s) {
    if (!s) return true;
    while (separator(*s)) s++;
    return !*s;
}

JoinKeys::JoinKeys(char *words) {
    Tbl *list = split(words, ' ');
    if (maxtbl(list) > 0) {
        keys1 = newtbl(maxtbl(list));
        keys2 = newtbl(maxtbl(list));
        for (long i = 0; i < maxtbl(list); i++) {
            char *left = static_cast<char *>(gettbl(list, i));
            char *right = std::strchr(left, '#');
            if (right) *right++ = '\0';
            pushtbl(keys1, left);
            pushtbl(keys2, right ? right : left);
        }
    }
    freetbl(list, nullptr);
}

JoinKeys::~JoinKeys() {
    freetbl(keys1, nullptr);
    freetbl(keys2, nullptr);
}

}  // namespace lg_script
