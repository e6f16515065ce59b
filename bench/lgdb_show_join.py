"""lgdb show over the three-way join origin, assoc, arrival with --where 'delta < 30', as whole processes, on the
generator's 2,000,000 arrivals: the condition applied to assoc before the joins (as show does), applied after them
(LGDB_NO_EARLY_SUBSET, the join of everything then one subset), and the sqlite3 shell printing the same rows from a
file of the same three tables with indexes on orid and arid.  Every command's rows go to /dev/null; their counts are
checked to agree first.

Usage: python3 bench/lgdb_show_join.py [BUILD_DIR].  LG_BENCH_SQL_ORIGINS sets the origins generated (ten arrivals
each; default 200000).  Each time is the best of five runs after one run that warms the page cache."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else HERE.parent / "build").resolve()
LGDB = str(BUILD / "tools" / "lgdb" / "lgdb")
LGGEN = str(BUILD / "examples" / "lggen")
ORIGINS = int(os.environ.get("LG_BENCH_SQL_ORIGINS", "200000"))
RUNS = 5

QUERY = ("SELECT origin.orid, assoc.arid, assoc.delta FROM origin JOIN assoc ON assoc.orid = origin.orid "
         "JOIN arrival ON arrival.arid = assoc.arid WHERE assoc.delta < 30;")
INDEXES = ("CREATE INDEX assoc_orid ON assoc (orid); CREATE INDEX arrival_arid ON arrival (arid); "
           "CREATE INDEX origin_orid ON origin (orid); ANALYZE;")


def lines(args, env=None):
    out = subprocess.run(args, capture_output=True, text=True, env=env)
    if out.returncode != 0:
        sys.exit(f"{args[0]} failed ({out.returncode}): {out.stderr}")
    return out.stdout.count("\n")


def best(args, env=None):
    """The best of RUNS runs of args with its output thrown away, in seconds."""
    times = []
    for i in range(RUNS + 1):
        start = time.perf_counter()
        subprocess.run(args, stdout=subprocess.DEVNULL, check=True, env=env)
        if i > 0:
            times.append(time.perf_counter() - start)
    return min(times)


def main():
    if not shutil.which("sqlite3"):
        sys.exit("no sqlite3 shell (apt-get install sqlite3)")
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "g")
        subprocess.run([LGGEN, "--origins", str(ORIGINS), db], check=True, capture_output=True)
        three = os.path.join(tmp, "three.sqlite")
        subprocess.run([LGDB, "export", db, three, "--tables", "origin,assoc,arrival"], check=True,
                       capture_output=True)
        subprocess.run(["sqlite3", three, INDEXES], check=True)

        show = [LGDB, "show", db + ".origin", "orid", "arid", "delta", "--join", "assoc", "--join", "arrival",
                "--where", "delta < 30", "--no-header"]
        plain = dict(os.environ, LGDB_NO_EARLY_SUBSET="1")
        sqlite = ["sqlite3", three, QUERY]
        counts = {lines(show), lines(show, plain), lines(sqlite)}
        if len(counts) != 1:
            sys.exit(f"the row counts differ: {counts}")
        early, after, theirs = best(show), best(show, plain), best(sqlite)
        print(f"{counts.pop()} rows of {ORIGINS} origins")
        print(f"subset before the joins  {early:8.3f} s   {early / theirs:5.2f}x sqlite3")
        print(f"subset after the joins   {after:8.3f} s   {after / theirs:5.2f}x sqlite3   "
              f"(before/after {early / after:4.2f})")
        print(f"sqlite3                  {theirs:8.3f} s")


if __name__ == "__main__":
    main()
