// The values of a repeatable option that lists names, such as --sort or
// --tables, cut into words.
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

}  // namespace lgdb
