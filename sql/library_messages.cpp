// Messages registered since a mark, joined for an SQL error.
#include "library_messages.h"

#include <cstdlib>

#include "lg/host.h"

namespace lg_sql {

LibraryMessages::LibraryMessages() : mark_(elog_mark()) {}

std::string LibraryMessages::take() {
    // Counts only messages newer than the mark, so those registered earlier by others stay in the
    // register.
    const int added = elog_mark() - mark_;
    std::string out;
    if (added > 0) {
        char *text = elog_string(added);
        out = text ? text : "";
        std::free(text);
        // Removes them only after their text has been copied.
        elog_flush(0, mark_);
    }
    mark_ = elog_mark();
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    // Trailing newlines are already gone, so "a\n\tb\n" becomes "a; b" with no separator left at
    // the end.
    for (size_t i = 0; i < out.size(); i++) {
        if (out[i] != '\n') continue;
        size_t next = i + 1;
        while (next < out.size() && (out[next] == '\n' || out[next] == '\t')) next++;
        out.replace(i, next - i, "; ");
    }
    return out;
}

}  // namespace lg_sql
