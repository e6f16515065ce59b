// The widest field a schema may declare.  Records are staged whole and
// shown whole, so a width near 2^31 would make every later step ask for
// gigabytes; the field's schemas use 80 bytes at most, and the bound
// leaves a wide margin above that.
#include <string>

#include "p_host.h"
#include "schema/p_schema.h"

namespace lg_schema {

bool field_width_allowed(const std::string &digits, long size) {
    if (size >= 0 && size <= dbMAX_FIELD_WIDTH) return true;
    const std::string message = "field width " + digits + " is more than the largest allowed, " +
                                std::to_string(dbMAX_FIELD_WIDTH);
    DB_error(const_cast<char *>(message.c_str()));
    return false;
}

}  // namespace lg_schema
