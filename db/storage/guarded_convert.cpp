// Conversions of mapped fields through a copy: a guarded copy of the field
// out of the mapping (and back, for a write), the conversion itself on the
// copy, on the stack unless the field is very wide.
#include "guarded_convert.h"

#include <cstring>

#include "bus_guard.h"
#include "field_read.h"
#include "p_host.h"
#include "small_buffer.h"

namespace lg_storage {

namespace {

// Room for one field's text, on the stack up to kGuardedFieldCopy bytes.
using FieldCopy = SmallBuffer<kGuardedFieldCopy>;

}  // namespace

int guarded_dbd2c(const char *location, long length, int type, Dbvalue *value, char *text, bool *shrunk) {
    *shrunk = false;
    const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    FieldCopy copy(n, "field copy");
    if (!guarded_copy(copy.get(), location, n)) {
        *shrunk = true;
        return dbINVALID;
    }
    return converted_value(copy.get(), static_cast<long>(n), type, value, text) == FieldRead::read ? 0 : dbINVALID;
}

int guarded_dbc2d(Dbvalue *value, char *location, long length, char *fmt, int type, bool *shrunk, char *stored,
                  size_t stored_room) {
    *shrunk = false;
    const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    FieldCopy copy(n, "field copy");
    // The field's own bytes first: a pointer narrower than its field
    // leaves the rest of the field as it was.
    if (!guarded_copy(copy.get(), location, n)) {
        *shrunk = true;
        return dbINVALID;
    }
    const int written = dbc2d(value, copy.get(), static_cast<int>(n), fmt, type);
    if (written == dbINVALID) return written;
    if (!guarded_copy(location, copy.get(), n)) {
        *shrunk = true;
        return dbINVALID;
    }
    if (stored && stored_room > 0) {
        const size_t shown = n < stored_room - 1 ? n : stored_room - 1;
        std::memcpy(stored, copy.get(), shown);
        stored[shown] = '\0';
    }
    return written;
}

}  // namespace lg_storage
