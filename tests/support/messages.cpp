/*
 * Turns the error register and Tbl lists into C++ strings that tests can compare.
 */
#include "messages.h"

#include <cstdlib>

namespace lgtest {

std::string registered() {
    // elog_string hands over the text, so it is freed here once copied.
    char *text = elog_string(0);
    std::string s = text ? text : "";
    std::free(text);
    return s;
}

std::string take_messages() {
    std::string s = registered();
    elog_clear_register(0);
    return s;
}

std::vector<std::string> texts(Tbl *t) {
    std::vector<std::string> out;
    for (long i = 0; i < maxtbl(t); i++) {
        const char *s = static_cast<const char *>(gettbl(t, i));
        out.push_back(s ? s : "(null)");
    }
    return out;
}

}  // namespace lgtest
