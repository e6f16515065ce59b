// The values of a repeatable option that lists names, such as --tables,
// cut into words, and of one that lists keys, such as --sort, where an
// expression is one key.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "lgdb.h"

namespace lgdb {

std::vector<std::string> words_of(const std::vector<std::string> &values) {
    std::vector<std::string> out;
    for (const std::string &v : values) {
        size_t at = 0;
        while ((at = v.find_first_not_of(" ,", at)) != std::string::npos) {
            const size_t end = v.find_first_of(" ,", at);
            out.push_back(v.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end;
        }
    }
    return out;
}

std::vector<std::string> keys_of(const std::vector<std::string> &values) {
    std::vector<std::string> out;
    for (const std::string &v : values) {
        const bool names = std::all_of(v.begin(), v.end(), [](unsigned char c) {
            return std::isalnum(c) || (c && std::strchr("_.: ,", c));
        });
        if (!names) {
            out.push_back(v);
            continue;
        }
        for (std::string &w : words_of({v})) out.push_back(std::move(w));
    }
    return out;
}

}  // namespace lgdb
