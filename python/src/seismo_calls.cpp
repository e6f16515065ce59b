// Seismological helpers over numpy arrays: travel times and slownesses,
// great-circle distances and azimuths, Flinn-Engdahl regions, and times read
// from and written as text.  Every value is the library's own call
// (lg/host.h).  The Python half broadcasts the arguments and hands over
// views of one shape whose strides may be 0, so a scalar beside a long array
// is not copied out to its length; the loops walk those strides without the
// GIL.  A null text (None or NaN) gives NaN without a call; NaN numbers go
// to the calls that answer them with NaN or no arrival (dist, phasetime) and
// give NaN or None without one where the call takes a whole number or would
// register a failure (the regions) or render the number (strtime).
#include <pybind11/numpy.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "binding.h"
#include "lg/host.h"

namespace lgpy {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The one value of pi the expression language's angle functions use, so
// both give the same degrees.
constexpr double kPi = 3.141592653589793;
double radians(double degrees) { return degrees * kPi / 180.0; }
double degrees(double radians) { return radians * 180.0 / kPi; }

using Shape = std::vector<py::ssize_t>;

Shape shape_of(const py::array &a) { return Shape(a.shape(), a.shape() + a.ndim()); }

// Arrays of one shape walked together in C order, each by its own strides.
class Walk {
public:
    explicit Walk(const std::vector<py::array> &arrays) : shape_(shape_of(arrays.at(0))), index_(shape_.size(), 0) {
        for (const auto &a : arrays) {
            if (shape_of(a) != shape_) throw py::value_error("the arguments are not of one shape");
            ptrs_.push_back(static_cast<const char *>(a.data()));
            strides_.emplace_back(a.strides(), a.strides() + a.ndim());
        }
        size_ = 1;
        for (py::ssize_t n : shape_) size_ *= n;
    }

    const Shape &shape() const { return shape_; }
    py::ssize_t size() const { return size_; }

    template <class T>
    T at(size_t k) const {
        return *reinterpret_cast<const T *>(ptrs_[k]);
    }

    void next() {
        for (size_t d = shape_.size(); d-- > 0;) {
            for (size_t k = 0; k < ptrs_.size(); k++) ptrs_[k] += strides_[k][d];
            if (++index_[d] < shape_[d]) return;
            for (size_t k = 0; k < ptrs_.size(); k++) ptrs_[k] -= strides_[k][d] * shape_[d];
            index_[d] = 0;
        }
    }

private:
    Shape shape_;
    Shape index_;
    py::ssize_t size_ = 1;
    std::vector<const char *> ptrs_;
    std::vector<Shape> strides_;
};

py::array reals(py::array a) {
    if (!py::isinstance<py::array_t<double>>(a) || !(a.flags() & py::detail::npy_api::NPY_ARRAY_ALIGNED_))
        throw py::type_error("expected an aligned float64 array");
    return a;
}

py::array objects(py::array a) {
    if (a.dtype().kind() != 'O') throw py::type_error("expected an array of objects");
    return a;
}

// The texts of an object array: each distinct text once, and for each
// element the index of its text, or -1 for a null (None or NaN).
struct Texts {
    std::vector<std::string> distinct;
    std::vector<long> index;
};

Texts texts_of(const py::array &array) {
    Texts t;
    Walk w({objects(array)});
    t.index.reserve(static_cast<size_t>(w.size()));
    std::unordered_map<PyObject *, long> by_object;  // the array holds each object for the call
    std::unordered_map<std::string, long> by_text;
    for (py::ssize_t i = 0; i < w.size(); i++, w.next()) {
        PyObject *o = w.at<PyObject *>(0);
        auto seen = by_object.find(o);
        if (seen != by_object.end()) {
            t.index.push_back(seen->second);
            continue;
        }
        long index = -1;
        if (o == nullptr || o == Py_None || (PyFloat_Check(o) && std::isnan(PyFloat_AS_DOUBLE(o)))) {
            index = -1;
        } else if (PyUnicode_Check(o)) {
            Py_ssize_t n = 0;
            const char *s = PyUnicode_AsUTF8AndSize(o, &n);
            if (!s) throw py::error_already_set();
            std::string text(s, static_cast<size_t>(n));
            if (text.find('\0') != std::string::npos) throw py::value_error("a text holds a zero character");
            auto [it, added] = by_text.emplace(text, static_cast<long>(t.distinct.size()));
            if (added) t.distinct.push_back(std::move(text));
            index = it->second;
        } else {
            throw py::type_error(std::string("expected a text or None, not ") + Py_TYPE(o)->tp_name);
        }
        by_object.emplace(o, index);
        t.index.push_back(index);
    }
    return t;
}

// An object array of `shape` holding the texts, None where null.
py::array text_array(const Shape &shape, const std::vector<std::string> &texts, const std::vector<char> &null) {
    py::array out(py::dtype("O"), shape);
    auto **slots = static_cast<PyObject **>(out.mutable_data());
    for (size_t i = 0; i < texts.size(); i++) {
        py::object value = null[i] ? py::none() : py::object(py::str(texts[i]));
        PyObject *old = slots[i];
        slots[i] = value.release().ptr();
        Py_XDECREF(old);
    }
    return out;
}

// A region number for the library: whole (the Python half checks), and
// out of int's range kept out of the regions' range.
int region_int(double v) {
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Drops what the region calls registered since `mark`: a number outside
// the regions is answered (-1 or an empty name), not failed.  A message
// another thread registered meanwhile goes too; the package's calls leave
// the register empty, so only a caller of the C API beside them loses one.
void drop_messages_since(int mark) { elog_flush(0, mark); }

using PhaseCall = double (*)(const char *, double, double);

// Times or slownesses of the phases at the distances (degrees) and depths
// (km); NaN where the model has no arrival.  An unknown phase name fails
// with the library's message, told by the message it registers (the name
// is read before the distance and depth, so NaN asks nothing more).
py::array_t<double> arrivals(PhaseCall value, const py::array &phases, const py::array &delta,
                             const py::array &depth) {
    const Texts names = texts_of(phases);
    Walk w({reals(delta), reals(depth)});
    if (w.shape() != shape_of(phases)) throw py::value_error("the arguments are not of one shape");
    py::array_t<double> out(w.shape());
    double *o = out.mutable_data();
    bool unknown = false;
    {
        py::gil_scoped_release release;
        for (const auto &name : names.distinct) {
            const int mark = elog_mark();
            value(name.c_str(), kNaN, kNaN);
            if (elog_mark() != mark) {
                unknown = true;
                break;
            }
        }
        for (py::ssize_t i = 0; i < w.size() && !unknown; i++, w.next()) {
            const long k = names.index[static_cast<size_t>(i)];
            const double v = k < 0 ? LG_NO_ARRIVAL : value(names.distinct[static_cast<size_t>(k)].c_str(),
                                                           w.at<double>(0), w.at<double>(1));
            o[i] = v == LG_NO_ARRIVAL ? kNaN : v;
        }
    }
    if (unknown) fail("unknown phase");
    return out;
}

// Distance and azimuth from point 1 to point 2, and with `back` the
// azimuth from point 2 to point 1, all in degrees.
py::tuple great_circle(const py::array &lat1, const py::array &lon1, const py::array &lat2, const py::array &lon2,
                       bool back) {
    Walk w({reals(lat1), reals(lon1), reals(lat2), reals(lon2)});
    py::array_t<double> delta(w.shape()), azimuth(w.shape()), back_azimuth(back ? w.shape() : Shape{0});
    double *d = delta.mutable_data(), *a = azimuth.mutable_data(), *b = back_azimuth.mutable_data();
    {
        py::gil_scoped_release release;
        for (py::ssize_t i = 0; i < w.size(); i++, w.next()) {
            const double p1 = radians(w.at<double>(0)), l1 = radians(w.at<double>(1));
            const double p2 = radians(w.at<double>(2)), l2 = radians(w.at<double>(3));
            double dd = 0, az = 0;
            dist(p1, l1, p2, l2, &dd, &az);
            d[i] = degrees(dd);
            a[i] = degrees(az);
            if (back) {
                dist(p2, l2, p1, l1, &dd, &az);
                b[i] = degrees(az);
            }
        }
    }
    if (back) return py::make_tuple(delta, azimuth, back_azimuth);
    return py::make_tuple(delta, azimuth);
}

py::array_t<double> region_numbers(const py::array &lat, const py::array &lon) {
    Walk w({reals(lat), reals(lon)});
    py::array_t<double> out(w.shape());
    double *o = out.mutable_data();
    {
        py::gil_scoped_release release;
        const int mark = elog_mark();
        for (py::ssize_t i = 0; i < w.size(); i++, w.next()) {
            const double la = w.at<double>(0), lo = w.at<double>(1);
            o[i] = std::isnan(la) || std::isnan(lo) ? kNaN : grnumber(la, lo);
        }
        drop_messages_since(mark);
    }
    return out;
}

py::array_t<double> seismic_region_numbers(const py::array &numbers) {
    Walk w({reals(numbers)});
    py::array_t<double> out(w.shape());
    double *o = out.mutable_data();
    {
        py::gil_scoped_release release;
        const int mark = elog_mark();
        for (py::ssize_t i = 0; i < w.size(); i++, w.next()) {
            const double n = w.at<double>(0);
            o[i] = std::isnan(n) ? kNaN : srnumber(region_int(n));
        }
        drop_messages_since(mark);
    }
    return out;
}

// Geographic (or with `seismic`, seismic) region names of the numbers.
py::array region_names(const py::array &numbers, bool seismic) {
    Walk w({reals(numbers)});
    std::vector<std::string> names(static_cast<size_t>(w.size()));
    std::vector<char> null(names.size(), 0);
    {
        py::gil_scoped_release release;
        const int mark = elog_mark();
        char buf[136];
        for (size_t i = 0; i < names.size(); i++, w.next()) {
            const double n = w.at<double>(0);
            if (std::isnan(n)) {
                null[i] = 1;
                continue;
            }
            names[i] = seismic ? srname(region_int(n), buf) : grname(region_int(n), buf);
        }
        drop_messages_since(mark);
    }
    return text_array(w.shape(), names, null);
}

// The times the texts name; NaN for a null or a text that names no time.
// is_epoch_string reads as str2epoch and zstr2epoch do but registers
// nothing, so no message per unreadable text is made only to be dropped.
py::array_t<double> epochs_of(const py::array &texts) {
    const Texts t = texts_of(texts);
    py::array_t<double> out(shape_of(texts));
    double *o = out.mutable_data();
    {
        py::gil_scoped_release release;
        std::vector<double> times(t.distinct.size());
        for (size_t k = 0; k < times.size(); k++) {
            double v = 0;
            times[k] = is_epoch_string(t.distinct[k].c_str(), &v) ? v : kNaN;
        }
        for (size_t i = 0; i < t.index.size(); i++)
            o[i] = t.index[i] < 0 ? kNaN : times[static_cast<size_t>(t.index[i])];
    }
    return out;
}

py::array strtimes(const py::array &epochs) {
    Walk w({reals(epochs)});
    std::vector<std::string> texts(static_cast<size_t>(w.size()));
    std::vector<char> null(texts.size(), 0);
    {
        py::gil_scoped_release release;
        for (size_t i = 0; i < texts.size(); i++, w.next()) {
            const double t = w.at<double>(0);
            if (std::isnan(t)) {
                null[i] = 1;
                continue;
            }
            char *s = strtime(t);
            texts[i] = s;
            std::free(s);
        }
    }
    return text_array(w.shape(), texts, null);
}

}  // namespace

void bind_seismo(py::module_ &m) {
    m.def("travel_times", [](const py::array &phases, const py::array &delta, const py::array &depth) {
        return arrivals(phasetime, phases, delta, depth);
    });
    m.def("slownesses", [](const py::array &phases, const py::array &delta, const py::array &depth) {
        return arrivals(phase_slowness, phases, delta, depth);
    });
    m.def("great_circle", &great_circle);
    m.def("region_numbers", &region_numbers);
    m.def("seismic_region_numbers", &seismic_region_numbers);
    m.def("region_names", &region_names);
    m.def("epochs_of", &epochs_of);
    m.def("strtimes", &strtimes);
}

}  // namespace lgpy
