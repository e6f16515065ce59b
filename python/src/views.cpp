// The operators that make views (subset, sort, join, nojoin, group,
// processing scripts), saved views, and expressions.  Each runs without the
// GIL; the Python half makes sure one thread at a time makes or frees one
// database's views, as the library asks.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "binding.h"

namespace lgpy {

namespace {

// A view the library made, as the table number crossing to Python.
long made(Dbptr view, const std::string &what) {
    if (view.database < 0 || view.table < 0) fail(what + " failed");
    report_registered();
    return view.table;
}

struct Tree {
    Expression *ex = nullptr;
    ~Tree() { dbex_free(ex); }
};

// The expression compiled against relation; its result type.
int compile(Dbptr relation, const std::string &expression, Tree &tree) {
    const int type = dbex_compile(relation, const_cast<char *>(expression.c_str()), &tree.ex, 0);
    if (type < 0 || !tree.ex) fail("cannot compile expression " + expression);
    return type;
}

// Key lists as the library hands them to its join calls: each key "a" or
// "a#b", a the left relation's field, b the right's (a when there is no #).
struct KeyPairs {
    explicit KeyPairs(const std::vector<std::string> &keys) {
        for (const auto &k : keys) {
            const auto hash = k.find('#');
            left_texts.push_back(hash == std::string::npos ? k : k.substr(0, hash));
            right_texts.push_back(hash == std::string::npos ? k : k.substr(hash + 1));
        }
        left = std::make_unique<TextList>(left_texts);
        right = std::make_unique<TextList>(right_texts);
    }
    std::vector<std::string> left_texts, right_texts;
    std::unique_ptr<TextList> left, right;
};

// Runs evaluate(record) on records 0 to n-1 of db, shared in runs among
// threads (on the calling thread alone for few records, or when no thread
// can be started); the first record for which it is false, or -1.
template <typename Evaluate>
long on_every_record(Dbptr db, long n, Evaluate evaluate) {
    constexpr long kRun = 4096;
    std::atomic<long> next{0};
    std::atomic<long> bad{std::numeric_limits<long>::max()};
    auto work = [&] {
        for (;;) {
            const long first = next.fetch_add(kRun);
            if (first >= n || first > bad.load()) return;
            const long last = std::min(n, first + kRun);
            Dbptr record = db;
            for (long r = first; r < last; r++) {
                record.record = r;
                if (!evaluate(record)) {
                    long seen = bad.load();
                    while (r < seen && !bad.compare_exchange_weak(seen, r)) {
                    }
                    return;
                }
            }
        }
    };
    std::vector<std::thread> threads;
    const long wanted = std::min<long>(std::thread::hardware_concurrency(), n / (4 * kRun)) - 1;
    for (long t = 0; t < wanted; t++) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break;  // the threads started, and this one, do the rest
        }
    }
    work();
    for (auto &t : threads) t.join();
    const long first_bad = bad.load();
    return first_bad == std::numeric_limits<long>::max() ? -1 : first_bad;
}

py::tuple view_ptr(Dbptr view) { return py::make_tuple(view.database, view.table); }

}  // namespace

void bind_views(py::module_ &m) {
    m.def("subset", [](long database, long table, const std::string &expression) {
        Dbptr db = relation_ptr(database, table);
        Dbptr view;
        {
            py::gil_scoped_release release;
            view = dbsubset(db, const_cast<char *>(expression.c_str()), nullptr);
        }
        return made(view, "subset " + expression);
    });

    m.def("sort", [](long database, long table, const std::vector<std::string> &keys, bool reverse, bool unique) {
        Dbptr db = relation_ptr(database, table);
        TextList list(keys);
        const int flags = (reverse ? dbSORT_REVERSE : 0) | (unique ? dbSORT_UNIQUE : 0);
        Dbptr view;
        {
            py::gil_scoped_release release;
            view = dbsort(db, list.tbl, flags, nullptr);
        }
        return made(view, "sort");
    });

    // The join of two relations of one database, on keys given as "a" or
    // "a#b" or inferred when none are; the view and the keys it used.
    m.def("join", [](long database, long left, long right, const std::vector<std::string> &keys, bool outer) {
        Dbptr a = relation_ptr(database, left), b = relation_ptr(database, right);
        Dbptr view;
        py::list used_left, used_right;
        if (keys.empty()) {
            Tbl *k1 = nullptr, *k2 = nullptr;
            {
                py::gil_scoped_release release;
                view = dbjoin(a, b, &k1, &k2, outer ? 1 : 0, nullptr, nullptr);
            }
            for (long i = 0; k1 && i < maxtbl(k1); i++) used_left.append(static_cast<char *>(gettbl(k1, i)));
            for (long i = 0; k2 && i < maxtbl(k2); i++) used_right.append(static_cast<char *>(gettbl(k2, i)));
            freetbl(k1, nullptr);
            freetbl(k2, nullptr);
        } else {
            KeyPairs pairs(keys);
            {
                py::gil_scoped_release release;
                view = dbjoin(a, b, &pairs.left->tbl, &pairs.right->tbl, outer ? 1 : 0, nullptr, nullptr);
            }
            for (const auto &k : pairs.left_texts) used_left.append(k);
            for (const auto &k : pairs.right_texts) used_right.append(k);
        }
        return py::make_tuple(made(view, "join"), used_left, used_right);
    });

    m.def("nojoin", [](long database, long left, long right, const std::vector<std::string> &keys) {
        Dbptr a = relation_ptr(database, left), b = relation_ptr(database, right);
        Dbptr view;
        if (keys.empty()) {
            py::gil_scoped_release release;
            view = dbnojoin(a, b, nullptr, nullptr, nullptr);
        } else {
            KeyPairs pairs(keys);
            py::gil_scoped_release release;
            view = dbnojoin(a, b, &pairs.left->tbl, &pairs.right->tbl, nullptr);
        }
        return made(view, "nojoin");
    });

    // Grouped by the fields, one record per run of equal values (sort
    // first); bundle type 1, as lgdb and processing scripts make it.
    m.def("group", [](long database, long table, const std::vector<std::string> &fields) {
        Dbptr db = relation_ptr(database, table);
        TextList list(fields);
        Dbptr view;
        {
            py::gil_scoped_release release;
            view = dbgroup(db, list.tbl, nullptr, 1);
        }
        return made(view, "group");
    });

    // A processing script from db (a table, or the whole database when
    // table is -1); the last view.  A script whose result has no records
    // ends there, as the library runs it.
    m.def("process", [](long database, long table, const std::vector<std::string> &lines) {
        Dbptr db = table < 0 ? database_ptr(database) : relation_ptr(database, table);
        TextList list(lines);
        Dbptr view;
        {
            py::gil_scoped_release release;
            view = dbprocess(db, list.tbl, nullptr);
        }
        // A line the library could not take registers why and still
        // gives the pointer it reached: that is a failure here.
        if (view.database >= 0 && view.table >= 0 && elog_count() > 0) {
            const std::string message = take_messages("process failed");
            throw LibraryError(message);
        }
        return made(view, "process");
    });

    m.def("free", [](long database, long table) {
        if (dbfree(Dbptr{database, table, dbALL, dbALL}) != 0) take_messages("");
    });

    m.def("is_view", [](long database, long table) {
        long is_view = 0;
        dbquery(relation_ptr(database, table), dbTABLE_IS_VIEW, &is_view);
        return is_view != 0;
    });

    m.def("is_transient", [](long database, long table) {
        long transient = 0;
        dbquery(relation_ptr(database, table), dbTABLE_IS_TRANSIENT, &transient);
        return transient != 0;
    });

    m.def("name", [](long database, long table) { return relation_name(relation_ptr(database, table)); });

    m.def("view_tables", [](long database, long table) {
        Tbl *tables = nullptr;
        std::vector<std::string> out;
        if (dbquery(relation_ptr(database, table), dbVIEW_TABLES, &tables) == 0)
            for (long i = 0; tables && i < maxtbl(tables); i++) out.emplace_back(static_cast<char *>(gettbl(tables, i)));
        return out;
    });

    // Primary and alternate keys, as lists of field names.
    m.def("keys", [](long database, long table) {
        Dbptr db = relation_ptr(database, table);
        Tbl *primary = nullptr, *alternate = nullptr;
        std::vector<std::string> p, a;
        if (dbquery(db, dbPRIMARY_KEY, &primary) == 0)
            for (long i = 0; primary && i < maxtbl(primary); i++) p.emplace_back(static_cast<char *>(gettbl(primary, i)));
        if (dbquery(db, dbALTERNATE_KEY, &alternate) == 0)
            for (long i = 0; alternate && i < maxtbl(alternate); i++)
                a.emplace_back(static_cast<char *>(gettbl(alternate, i)));
        elog_clear_register(0);
        return py::make_tuple(p, a);
    });

    // Writes the view (or table) to the file at path, as lgdb writes one.
    m.def("write_view", [](long database, long table, const std::string &path) {
        Dbptr db = relation_ptr(database, table);
        FILE *file = std::fopen(path.c_str(), "w");
        if (!file) throw LibraryError("cannot write " + path + ": " + std::strerror(errno));
        const long status = dbwrite_view(db, file);
        const bool closed = std::fclose(file) == 0;
        if (status != 0) fail("cannot write the view to " + path);
        if (!closed) throw LibraryError("cannot write " + path + ": " + std::strerror(errno));
    });

    // Reads a saved view: the view's (database, table).
    m.def("read_view", [](const std::string &path) {
        FILE *file = std::fopen(path.c_str(), "r");
        if (!file) throw LibraryError("cannot read " + path + ": " + std::strerror(errno));
        Dbptr view = dbinvalid();
        const long status = dbread_view(file, &view, nullptr);
        std::fclose(file);
        if (status != 0) {
            // A view kept with its whole rows before trailing garbage is
            // still refused: the file is not what was written.
            if (view.database >= 0 && view.table >= 0) dbfree(view);
            fail("cannot read the saved view " + path);
        }
        report_registered();
        return view_ptr(view);
    });

    // The expression's result type and its value on one record.
    m.def("eval_one", [](long database, long table, const std::string &expression, long record) -> py::object {
        Dbptr db = relation_ptr(database, table);
        Tree tree;
        const int type = compile(db, expression, tree);
        db.record = record;
        switch (tree.ex->type) {
        case dbBOOLEAN: {
            long v = 0;
            if (dbex_eval(db, tree.ex, 0, &v) < 0) fail("cannot evaluate " + expression);
            report_registered();
            return py::bool_(v != 0);
        }
        case dbINTEGER:
        case dbYEARDAY: {
            long v = 0;
            if (dbex_eval(db, tree.ex, 0, &v) < 0) fail("cannot evaluate " + expression);
            report_registered();
            return py::int_(v);
        }
        case dbREAL:
        case dbTIME: {
            double v = 0;
            if (dbex_eval(db, tree.ex, 0, &v) < 0) fail("cannot evaluate " + expression);
            report_registered();
            return py::float_(v);
        }
        case dbSTRING: {
            char *v = nullptr;
            if (dbex_eval(db, tree.ex, 0, &v) < 0) fail("cannot evaluate " + expression);
            py::str out(v ? v : "");
            std::free(v);
            report_registered();
            return out;
        }
        default:
            (void)type;
            throw LibraryError("expression " + expression + " has no value");
        }
    });

    // The expression on every record: (type, array or list of texts).
    // The expression on every record: (type, array or list of texts).  The
    // records are shared among threads, as dbsubset shares them; the first
    // record that fails names the failure.
    m.def("eval_all", [](long database, long table, const std::string &expression) -> py::tuple {
        Dbptr db = relation_ptr(database, table);
        Tree tree;
        compile(db, expression, tree);
        const long n = dbquery(db, dbRECORD_COUNT, nullptr);
        if (n < 0) fail("cannot count the records of " + relation_name(db));
        const int type = tree.ex->type;
        // Threads that met later failures may have registered them too: the
        // first failing record is evaluated again alone, for its messages.
        auto failed = [&](long bad, auto evaluate) {
            if (bad >= 0) {
                elog_clear_register(0);
                Dbptr record = db;
                record.record = bad;
                evaluate(record);
                fail("cannot evaluate " + expression + " at record " + std::to_string(bad));
            }
            report_registered();
        };
        if (type == dbSTRING) {
            std::vector<std::string> texts(static_cast<size_t>(n));
            auto text_of = [&](Dbptr record) {
                char *v = nullptr;
                const bool ok = dbex_eval(record, tree.ex, 0, &v) >= 0;
                if (ok) texts[static_cast<size_t>(record.record)] = v ? v : "";
                std::free(v);
                return ok;
            };
            long bad;
            {
                py::gil_scoped_release release;
                bad = on_every_record(db, n, text_of);
            }
            failed(bad, text_of);
            py::list out;
            for (auto &t : texts) out.append(py::str(t));
            return py::make_tuple(type, out);
        }
        if (type == dbREAL || type == dbTIME) {
            py::array_t<double> out(n);
            double *v = out.mutable_data();
            auto real_of = [&](Dbptr record) { return dbex_eval(record, tree.ex, 0, &v[record.record]) >= 0; };
            long bad;
            {
                py::gil_scoped_release release;
                bad = on_every_record(db, n, real_of);
            }
            failed(bad, real_of);
            return py::make_tuple(type, out);
        }
        if (type == dbBOOLEAN || type == dbINTEGER || type == dbYEARDAY) {
            py::array_t<int64_t> out(n);
            int64_t *v = out.mutable_data();
            auto number_of = [&](Dbptr record) {
                long value = 0;
                const bool ok = dbex_eval(record, tree.ex, 0, &value) >= 0;
                v[record.record] = value;
                return ok;
            };
            long bad;
            {
                py::gil_scoped_release release;
                bad = on_every_record(db, n, number_of);
            }
            failed(bad, number_of);
            return py::make_tuple(type, out);
        }
        throw LibraryError("expression " + expression + " has no value");
    });
}

}  // namespace lgpy
