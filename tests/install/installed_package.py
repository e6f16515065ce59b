"""Run by python_install_test.sh in an empty environment (PATH and PYTHONPATH only), from an installed tree:
the package imports from PREFIX, its compiled module loads PREFIX's liblg.so, that library reads the schemas
installed beside it and nothing else, and a database reads.

Usage: installed_package.py PREFIX VERSION DEMO_DATABASE
"""
import ctypes
import os
import sys

prefix, version, demo = os.path.realpath(sys.argv[1]), sys.argv[2], sys.argv[3]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def inside(path):
    return os.path.realpath(path).startswith(prefix + os.sep)


import liblg  # noqa: E402  (after the arguments, so that a usage error shows first)

print(liblg.version())
check(liblg.version() == version, f"version {liblg.version()!r}, not {version!r}")
check(inside(liblg.__file__), f"the package came from {liblg.__file__}")
check(inside(liblg._liblg.__file__), f"the compiled module came from {liblg._liblg.__file__}")

# The library the process mapped: the installed one alone (a run path still
# naming the build tree would load the build's, which reads the source tree).
with open("/proc/self/maps") as maps:
    mapped = {line.split()[-1] for line in maps
              if len(line.split()) >= 6 and os.path.basename(line.split()[-1]).startswith("liblg.so")}
check(len(mapped) == 1 and all(inside(m) for m in mapped), f"liblg.so mapped from {sorted(mapped)}")

# The data directories the loaded library itself reports (<lg/host.h>).


class Tbl(ctypes.Structure):
    _fields_ = [("count", ctypes.c_long), ("room", ctypes.c_long), ("size", ctypes.c_long),
                ("records", ctypes.c_int), ("data", ctypes.c_void_p)]


if len(mapped) == 1:
    library = ctypes.CDLL(next(iter(mapped)))
    library.datadirs.restype = ctypes.POINTER(Tbl)
    library.gettbl.restype = ctypes.c_char_p
    library.gettbl.argtypes = [ctypes.POINTER(Tbl), ctypes.c_long]
    dirs = library.datadirs()
    found = [os.path.realpath(library.gettbl(dirs, i).decode()) for i in range(dirs.contents.count)]
    check(found == [os.path.join(prefix, "share", "lg")], f"data directories {found}")

with liblg.open(demo) as db:
    check(len(db["origin"]) == 12, f"{len(db['origin'])} origins")
    check(db["site"][0].sta == "ST01", f"first station {db['site'][0].sta!r}")
    # Schemas read from two places would give every relation twice.
    relations = liblg._liblg.schema_tables(db._id)
    with open(os.path.join(prefix, "share", "lg", "schemas", "css3.0")) as schema:
        shipped = sum(1 for line in schema if line.startswith("Relation "))
    check(len(relations) == shipped and len(set(relations)) == shipped,
          f"{len(relations)} relations ({len(set(relations))} distinct), the installed css3.0 has {shipped}")

for f in failures:
    print("installed package:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
