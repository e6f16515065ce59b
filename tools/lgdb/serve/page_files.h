// The page lgdb serve sends, its files embedded in lgdb at build time from
// tools/lgdb/serve/page/, so that it works with no network and no tree.
#pragma once

#include <cstddef>

namespace lgdb::serve {

struct PageFile {
    const char *path;  // "/index.html"
    const char *type;  // its content type
    const unsigned char *data;
    size_t size;
};

// The page's files, ended by one whose path is nullptr.
extern const PageFile kPageFiles[];

}  // namespace lgdb::serve
