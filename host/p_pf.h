// What the parameter-file files share: the Pf record behind the opaque
// handle of <lg/host.h>, its construction and release (the compiler's entry
// point for texts that come with a length is in p_host.h).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lg_allocator.h"
#include "p_host.h"

namespace lg_host {

// Containers of the Pf record allocate through the checked allocator, so
// that running out of memory ends the process with the library's message.
using PfText = std::basic_string<char, std::char_traits<char>, Allocator<char>>;
template <typename T>
using PfList = std::vector<T, Allocator<T>>;
using PfIndex = std::map<PfText, size_t, std::less<>, Allocator<std::pair<const PfText, size_t>>>;

}  // namespace lg_host

// One value of a parameter file: a text, a list (&Tbl) or a set of keys
// (&Arr).  A list or set owns the values under it.
struct Pf {
    int type = PFSTRING;
    lg_host::PfText text;                // PFSTRING
    lg_host::PfList<Pf *> items;         // PFTBL entries; PFARR values, in file order
    lg_host::PfList<lg_host::PfText> keys;  // PFARR: keys[i] names items[i]
    lg_host::PfIndex where;              // PFARR: key -> its place in items
};

namespace lg_host {

// Blocks may be nested this deep (the top-level set not counted).
constexpr int kPfMaxDepth = 100;

Pf *pf_new(int type);
void pf_delete(Pf *pf);

// Stores value under key in the set arr.  A key already present keeps its
// place in the file order and its old value is released.
void pf_set(Pf *arr, std::string_view key, Pf *value);

}  // namespace lg_host
