// The library's messages that name its internals, said in the user's
// words before lgdb prints them: a time text it could not read names the
// internal routine that tried, and a sort key that did not compile is
// followed by a line on index types.  The library's texts themselves are
// left as they are; only what lgdb prints changes.
#include <regex>
#include <string>
#include <vector>

#include "lgdb.h"

namespace lgdb {

std::vector<std::string> in_users_words(const std::vector<std::string> &lines) {
    static const std::regex time_text("^z?str2epoch: can't read '(.*)' as a time$");
    static const std::regex key_type("^'(.*)' has bad type for index\\.?$");
    std::vector<std::string> out;
    for (const std::string &line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, time_text)) {
            out.push_back("'" + m[1].str() + "' can't be read as a time (docs/time.md gives the forms a time takes)");
            continue;
        }
        if (std::regex_match(line, m, key_type)) {
            // Said after the reason the key failed; alone it is all there is.
            bool said = false;
            for (const std::string &other : lines)
                said = said || (&other != &line && other.find("'" + m[1].str() + "'") != std::string::npos);
            if (said) continue;
            out.push_back("the sort key '" + m[1].str() + "' can't be used");
            continue;
        }
        out.push_back(line);
    }
    return out;
}

}  // namespace lgdb
