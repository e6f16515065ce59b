"""lgdb's SQL commands as whole processes beside the sqlite3 shell, on the generator's 2,000,000 arrivals:

1. a count over a scan: lgdb sql on the table files against sqlite3 on a SQLite file holding just the two
   columns the query needs, without an index (target: at most 1.0 times);
2. the three-way join origin, assoc, arrival with delta < 30 (counted): lgdb sql against sqlite3 on a file
   with the indexes a user would make, those of the tables' keys (target: at most 2 times);
3. lgdb export of arrival against sqlite3 .import of the same records as CSV into a table of the same
   columns, then the same indexes (target: at most 1.5 times).

Usage: python3 bench/lgdb_sql.py [BUILD_DIR].  LG_BENCH_SQL_ORIGINS sets the origins generated (ten arrivals
each; default 200000).  Each time is the best of five runs after one run that warms the page cache."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

from process_runs import best as best_of, run

HERE = pathlib.Path(__file__).resolve().parent
BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else HERE.parent / "build").resolve()
LGDB = str(BUILD / "tools" / "lgdb" / "lgdb")
LGGEN = str(BUILD / "examples" / "lggen")
ORIGINS = int(os.environ.get("LG_BENCH_SQL_ORIGINS", "200000"))
RUNS = 5

SCAN = "SELECT count(*) FROM arrival WHERE time > 2417182060 AND sta = 'ST06'"
JOIN = "SELECT count(*) FROM origin JOIN assoc USING (orid) JOIN arrival USING (arid) WHERE delta < 30"


def best(args, before=None, stdin=None):
    return best_of(args, RUNS, before, stdin)


def figure(name, ours, theirs, target):
    print(f"{name:<44} lgdb {ours:8.3f} s   sqlite3 {theirs:8.3f} s   {ours / theirs:5.2f}x   (target <= {target}x)")


def main():
    if not shutil.which("sqlite3"):
        sys.exit("no sqlite3 shell (apt-get install sqlite3)")
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "g")
        run([LGGEN, "--origins", str(ORIGINS), db])
        arrivals = run([LGDB, "count", db + ".arrival"]).strip()
        print(f"{arrivals} arrivals, {ORIGINS} origins")

        # 1. The scan: the two columns alone, no index.
        two = os.path.join(tmp, "two.sqlite")
        csv = os.path.join(tmp, "two.csv")
        with open(csv, "w") as f:
            subprocess.run([LGDB, "show", db + ".arrival", "sta", "time", "--format", "csv", "--epoch", "--no-header"],
                           stdout=f, check=True)
        run(["sqlite3", two], f"CREATE TABLE arrival (sta TEXT, time REAL);\n.mode csv\n.import {csv} arrival\n")
        ours, a = best([LGDB, "sql", db, SCAN, "--no-header"])
        theirs, b = best(["sqlite3", two, SCAN])
        if a.strip() != b.strip():
            sys.exit(f"the scan counts differ: lgdb {a.strip()}, sqlite3 {b.strip()}")
        figure(f"scan count ({a.strip()} rows)", ours, theirs, 1.0)

        # 2. The join, on a file with the keys' indexes.
        three = os.path.join(tmp, "three.sqlite")
        run([LGDB, "export", db, three, "--tables", "origin,assoc,arrival"])
        run(["sqlite3", three, "ANALYZE"])
        ours, a = best([LGDB, "sql", db, JOIN, "--no-header"])
        theirs, b = best(["sqlite3", three, JOIN])
        if a.strip() != b.strip():
            sys.exit(f"the join counts differ: lgdb {a.strip()}, sqlite3 {b.strip()}")
        figure(f"join count ({a.strip()} rows)", ours, theirs, 2.0)

        # 3. Export of arrival against .import of its CSV and the same indexes.
        out = os.path.join(tmp, "out.sqlite")
        full = os.path.join(tmp, "arrival.csv")
        with open(full, "w") as f:
            subprocess.run([LGDB, "show", db + ".arrival", "--format", "csv", "--epoch", "--no-header"], stdout=f,
                           check=True)
        columns = run(["sqlite3", three, "SELECT group_concat('\"' || name || '\" ' || type, ', ') "
                                         "FROM pragma_table_info('arrival')"]).strip()
        script = (f"CREATE TABLE arrival ({columns});\n.mode csv\n.import {full} arrival\n"
                  "CREATE INDEX arrival_primary ON arrival (sta, time);\n"
                  "CREATE INDEX arrival_alternate ON arrival (arid);\n")
        other = os.path.join(tmp, "other.sqlite")

        def remove(*paths):
            return lambda: [os.path.exists(p) and os.remove(p) for p in paths]

        ours, _ = best([LGDB, "export", db, out, "--tables", "arrival"], before=remove(out))
        theirs, _ = best(["sqlite3", other], before=remove(other), stdin=script)
        figure("export of arrival", ours, theirs, 1.5)


if __name__ == "__main__":
    main()
