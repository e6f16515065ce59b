// Refusing control characters in text before they reach a record.
#include "storage/text_check.h"

#include <cstring>

#include "p_host.h"

namespace lg_storage {
namespace {

// The parameter is unsigned so that bytes from 0x80 up, as in UTF-8 text, compare above 0x20 and
// pass; 0x7f passes too.
bool is_control(unsigned char c) { return c < 0x20 && c != '\t'; }

// Fields whose bytes are not text.
bool holds_bytes(const Field *field) {
    // Must come first: ref.attr is read only for a field that is no table reference.
    if (field->tableref) return true;
    const int type = field->ref.attr->type;
    // The range test rests on the numeric order of the type constants.
    return type == dbDBPTR || (type >= dbBFLOAT && type <= dbBINT);
}

void refuse(const char *name, const Relation *relation, unsigned char c, long at) {
    elog_log(0, "control character 0x%02x at position %ld of the value for field %s in table %s: a record is one "
             "line of text, and text fields hold no control characters but tab\n",
             c, at, name, relation->name);
}

}  // namespace

long control_character_at(const char *text, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (is_control(static_cast<unsigned char>(text[i]))) return static_cast<long>(i);
    }
    return -1;
}

bool text_bytes_allowed(const char *text, size_t n, const char *name, const Relation *relation) {
    // Null text passes whatever n is; a zero byte among the n counts as a control character.
    const long at = text ? control_character_at(text, n) : -1;
    if (at < 0) return true;
    refuse(name, relation, static_cast<unsigned char>(text[at]), at);
    return false;
}

bool text_value_allowed(const char *text, const char *name, const Relation *relation) {
    return !text || text_bytes_allowed(text, std::strlen(text), name, relation);
}

bool records_text_allowed(const char *bytes, size_t length, const Relation *relation) {
    // The size test also keeps the loop below from stepping by zero, which would never end.
    if (!relation->direct || relation->size <= 0 || !relation->fields_tbl) return true;
    // No control character anywhere is the common case, and passes: the
    // fields and separators are looked at one by one only to find which
    // one holds it.
    if (control_character_at(bytes, length) < 0) return true;
    const size_t size = static_cast<size_t>(relation->size);
    const long fields = relation->fields_count;
    for (size_t start = 0; start < length; start += size) {
        const char *record = bytes + start;
        // For size 100 and length 250, the third record starts at 200 with room 50.
        const size_t room = length - start < size ? length - start : size;
        for (long k = 0; k < fields; k++) {
            auto *field = static_cast<Field *>(gettbl(relation->fields_tbl, k));
            if (!field || field->relid != relation->id || holds_bytes(field)) continue;
            const size_t disp = static_cast<size_t>(field->disp);
            const size_t width = static_cast<size_t>(field->ref.attr->size);
            if (disp < room) {
                // A field cut by the end of the bytes is checked as far as it goes: disp 45, width
                // 10 and room 50 give n = 5.
                const size_t n = disp + width <= room ? width : room - disp;
                const char *name = static_cast<const char *>(gettbl(relation->fieldnames_tbl, k));
                if (!text_bytes_allowed(record + disp, n, name ? name : "?", relation)) return false;
            }
            // The byte after the field: a separator, or the end of the record.
            const size_t after = disp + width;
            // With size 80 and a record separator, record_appendable passes 79 bytes: a last field
            // ending there has after = 79, so the separator's byte is never read.
            if (after >= room) continue;
            const unsigned char c = static_cast<unsigned char>(record[after]);
            // Compared with the full size, not room, so that the end of a partial record is not
            // taken for the record separator's position.
            const char expected = after + 1 == size ? relation->recsep : relation->fldsep;
            if (is_control(c) && c != static_cast<unsigned char>(expected)) {
                const char *name = static_cast<const char *>(gettbl(relation->fieldnames_tbl, k));
                elog_log(0, "control character 0x%02x after field %s in a record of table %s, where the record "
                         "has its separator\n", c, name ? name : "?", relation->name);
                return false;
            }
        }
    }
    // Reached also when the first scan did find control characters, such as a newline that is the
    // relation's own record separator.
    return true;
}

bool record_appendable(const char *record, const Relation *relation) {
    const size_t checked = static_cast<size_t>(relation->size) - (relation->recsep ? 1 : 0);
    return records_text_allowed(record, checked, relation);
}

}  // namespace lg_storage
