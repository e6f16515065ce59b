// Whole columns of a table or view: dbread_columns fills numpy arrays
// directly, with the GIL released (numbers and null flags, and texts into
// one buffer of fixed width per value), then the texts become Python
// strings, one object for each distinct text of a column.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "binding.h"

namespace lgpy {

namespace {

static_assert(sizeof(long) == sizeof(int64_t), "dbread_columns' long values fill int64 arrays");
static_assert(sizeof(bool) == sizeof(unsigned char), "its null flags fill bool arrays");

// The C type dbread_columns reads a field of type into.
int kind_of(long type) {
    switch (type) {
    case dbINTEGER:
    case dbYEARDAY: return dbINTEGER;
    case dbREAL:
    case dbTIME: return dbREAL;
    default: return dbSTRING;
    }
}

// One column's arrays, made with the GIL held: the values (int64, float64,
// or for texts a buffer of `width` bytes per value) and the null mask.
struct ColumnArrays {
    const FieldInfo *field = nullptr;
    int kind = 0;
    long width = 0;
    py::array values;
    py::array_t<bool> mask;
};

// Distinct texts are few in most columns (stations, phases, channels):
// one string object each, shared by the rows, up to this many kept.
constexpr size_t kSharedTexts = 1 << 16;

// Room after a column's texts, so that the last one's key may be loaded
// as two whole words.
constexpr long kTextPadding = 16;

// A text of up to 15 bytes, terminated, as its own key: its bytes and
// zeros after them in two words, loaded whole from its slot (the bytes
// after the terminator are whatever the slot held, and are masked off).
struct ShortKey {
    uint64_t a = 0, b = 0;
    size_t n = 0;  // the text's length; 16 or more: no short key
    bool operator==(const ShortKey &o) const { return a == o.a && b == o.b; }
};

// Where the first zero byte of word is (8: none), the word read little-end first.
inline unsigned zero_at(uint64_t word) {
    const uint64_t zeros = (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
    return zeros ? static_cast<unsigned>(__builtin_ctzll(zeros)) / 8 : 8;
}

inline uint64_t below(unsigned bytes) { return bytes >= 8 ? ~0ULL : (1ULL << (8 * bytes)) - 1; }

inline ShortKey short_key(const char *text) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "keys read the first byte as the lowest");
    ShortKey k;
    std::memcpy(&k.a, text, 8);
    std::memcpy(&k.b, text + 8, 8);
    const unsigned first = zero_at(k.a);
    if (first < 8) {
        k.a &= below(first);
        k.b = 0;
        k.n = first;
        return k;
    }
    const unsigned second = zero_at(k.b);
    k.b &= below(second);
    k.n = 8 + second;
    return k;
}

// The string objects made so far for the texts of one column, by text:
// short texts in a table of open addressing on their keys, longer ones in
// a map.  Objects are borrowed: the column's array holds them.
class SharedTexts {
  public:
    SharedTexts() : slots_(kFirstSlots) {}
    // The object for the text, a new reference, or null when there is none yet.
    PyObject *find(const ShortKey &key) {
        PyObject *object = place(key)->object;
        Py_XINCREF(object);
        return object;
    }
    PyObject *find(std::string_view text) {
        auto found = long_.find(text);
        if (found == long_.end()) return nullptr;
        Py_INCREF(found->second);
        return found->second;
    }
    void keep(const ShortKey &key, PyObject *object) {
        if (count_ >= kSharedTexts) return;
        count_++;
        if (2 * count_ > slots_.size()) grow();
        *place(key) = Slot{key, object};
    }
    void keep(std::string_view text, PyObject *object) {
        if (count_ >= kSharedTexts) return;
        count_++;
        long_.emplace(text, object);
    }

  private:
    static constexpr size_t kFirstSlots = 256;
    struct Slot {
        ShortKey key;
        PyObject *object = nullptr;
    };
    // The slot holding key, or the empty one where it would go.
    Slot *place(const ShortKey &key) {
        const size_t mask = slots_.size() - 1;
        size_t i = static_cast<size_t>(((key.a * 0x9E3779B97F4A7C15ULL) ^ (key.b * 0xC2B2AE3D27D4EB4FULL)) >> 32) & mask;
        while (slots_[i].object && !(slots_[i].key == key)) i = (i + 1) & mask;
        return &slots_[i];
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot &s : old)
            if (s.object) *place(s.key) = s;
    }
    std::vector<Slot> slots_;
    size_t count_ = 0;
    std::unordered_map<std::string_view, PyObject *> long_;
};

// The texts of a column as objects: None for a null unless kept; a text
// type other than String without its leading blanks, as its record shows
// it.
// Rows [first, first + count) of the column, whose texts are in `texts`
// from the first on, into `objects`.
void text_objects(const ColumnArrays &c, const char *texts, long first, long count, bool keep_nulls,
                  SharedTexts &shared, PyObject **objects) {
    const bool *nulls = c.mask.data() + first;
    const bool lead = c.field->type != dbSTRING;
    const size_t width = static_cast<size_t>(c.width);
    objects += first;
    for (long i = 0; i < count; i++) {
        PyObject *object;
        if (nulls[i] && !keep_nulls) {
            object = Py_None;
            Py_INCREF(object);
        } else {
            const char *text = texts + static_cast<size_t>(i) * width;
            if (lead)
                while (*text == ' ') text++;
            // A key whole in the slot (and the padding after the last).
            const ShortKey key = width <= 16 ? short_key(text) : ShortKey{0, 0, 16};
            const bool short_text = key.n < 16;
            const size_t n = short_text ? key.n : strnlen(text, width);
            object = short_text ? shared.find(key) : shared.find(std::string_view(text, n));
            if (!object) {
                object = PyUnicode_FromStringAndSize(text, static_cast<py::ssize_t>(n));
                if (!object) throw py::error_already_set();
                if (short_text)
                    shared.keep(key, object);
                else
                    shared.keep(std::string_view(text, n), object);
            }
        }
        // The array was made holding None (or nothing).
        Py_XDECREF(objects[i]);
        objects[i] = object;
    }
}

// A text column is read this many rows at a time, so that its buffer of
// fixed-width texts is small beside the string objects it becomes.
constexpr long kTextRows = 1L << 18;

}  // namespace

void bind_columns(py::module_ &m) {
    // Whole columns: for each field (name, type, values, null mask).  Numbers
    // come as numpy arrays (nulls as NaN for reals unless kept), texts as
    // object arrays with None for nulls unless kept.
    m.def("columns", [](long database, long table, const std::vector<std::string> &names, bool keep_nulls) {
        Dbptr t = relation_ptr(database, table);
        std::vector<FieldInfo> fields = field_infos(t, names);
        const long n = dbquery(t, dbRECORD_COUNT, nullptr);
        if (n < 0) fail("cannot count the records of " + relation_name(t));
        const auto count = static_cast<py::ssize_t>(n);

        std::vector<ColumnArrays> arrays(fields.size());
        std::vector<Dbcolumn> asked;
        for (size_t k = 0; k < fields.size(); k++) {
            ColumnArrays &c = arrays[k];
            c.field = &fields[k];
            c.kind = fields[k].bundle_count ? dbINTEGER : kind_of(fields[k].type);
            c.mask = py::array_t<bool>(count);
            if (c.kind == dbINTEGER) {
                c.values = py::array_t<int64_t>(count);
            } else if (c.kind == dbREAL) {
                c.values = py::array_t<double>(count);
            } else {
                // Texts are read in parts below.
                c.width = fields[k].size + 1;
                c.values = py::array(py::dtype("O"), std::vector<py::ssize_t>{count});
                continue;
            }
            // A grouped table's count is no field of the library's: read below.
            if (!fields[k].bundle_count)
                asked.push_back(Dbcolumn{fields[k].name.c_str(), c.kind, c.width, c.values.mutable_data(),
                                         reinterpret_cast<unsigned char *>(c.mask.mutable_data())});
        }

        // The arrays' memory, taken while the GIL is held.
        std::vector<bool *> masks;
        std::vector<void *> buffers;
        for (ColumnArrays &c : arrays) {
            masks.push_back(c.mask.mutable_data());
            buffers.push_back(c.values.mutable_data());
        }
        int status = 0;
        long bad_record = -1;
        {
            py::gil_scoped_release release;
            status = dbread_columns(t, 0, n, static_cast<long>(asked.size()), asked.data());
            for (size_t k = 0; k < arrays.size() && status == 0; k++) {
                const ColumnArrays &c = arrays[k];
                bool *nulls = masks[k];
                if (c.field->bundle_count) {
                    auto *values = static_cast<int64_t *>(buffers[k]);
                    for (long r = 0; r < n; r++) {
                        long records = 0;
                        if (!bundle_records(*c.field, r, &records)) {
                            status = dbINVALID;
                            bad_record = r;
                            break;
                        }
                        values[r] = records;
                        nulls[r] = false;
                    }
                } else if (c.kind == dbREAL && !keep_nulls) {
                    auto *values = static_cast<double *>(buffers[k]);
                    for (long r = 0; r < n; r++)
                        if (nulls[r]) values[r] = std::numeric_limits<double>::quiet_NaN();
                }
            }
        }
        if (status != 0)
            fail(bad_record >= 0 ? "cannot read record " + std::to_string(bad_record) + " of " + relation_name(t)
                                 : "cannot read the columns of " + relation_name(t));

        for (size_t k = 0; k < arrays.size(); k++) {
            const ColumnArrays &c = arrays[k];
            if (c.kind != dbSTRING) continue;
            const long rows = std::min(n, kTextRows);
            std::vector<char> texts(static_cast<size_t>(rows * c.width + kTextPadding));
            auto **objects = static_cast<PyObject **>(buffers[k]);
            SharedTexts shared;
            for (long first = 0; first < n; first += rows) {
                const long part = std::min(rows, n - first);
                Dbcolumn column{c.field->name.c_str(), dbSTRING, c.width, texts.data(),
                                reinterpret_cast<unsigned char *>(masks[k] + first)};
                {
                    py::gil_scoped_release release;
                    status = dbread_columns(t, first, part, 1, &column);
                }
                if (status != 0) fail("cannot read the columns of " + relation_name(t));
                text_objects(c, texts.data(), first, part, keep_nulls, shared, objects);
            }
        }

        py::list out;
        for (const ColumnArrays &c : arrays) out.append(py::make_tuple(c.field->name, c.field->type, c.values, c.mask));
        return out;
    });
}

}  // namespace lgpy
