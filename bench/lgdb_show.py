"""lgdb show as a whole process beside the sqlite3 shell printing the same rows, both writing to a file:

1. four columns of the generator's 200,000 arrivals, times readable: `lgdb show DB.arrival sta time arid iphase`
   against `sqlite3 -column -header` selecting sta, datetime(time, 'unixepoch'), arid, iphase from a SQLite file holding
   those columns (target: at most 1.0 times);
2. every field of 2,000,000 arrivals: `lgdb show DB.arrival` against `sqlite3 -column -header` selecting every column
   from a SQLite file holding the table (no target: the figure to follow).

Usage: python3 bench/lgdb_show.py [BUILD_DIR].  LG_BENCH_SHOW_ORIGINS and LG_BENCH_SHOW_ALL_ORIGINS set the
origins generated for each (ten arrivals each; defaults 20000 and 200000; 0 skips the second).  The two commands
run in turn, one run of each warming the page cache first; each figure is the median of five runs and the ratio
the median of the five pairs' ratios."""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else HERE.parent / "build").resolve()
LGDB = str(BUILD / "tools" / "lgdb" / "lgdb")
LGGEN = str(BUILD / "examples" / "lggen")
ORIGINS = int(os.environ.get("LG_BENCH_SHOW_ORIGINS", "20000"))
ALL_ORIGINS = int(os.environ.get("LG_BENCH_SHOW_ALL_ORIGINS", "200000"))
RUNS = 5


def run(args, stdin=None):
    out = subprocess.run(args, input=stdin, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"{args[0]} failed ({out.returncode}): {out.stderr}")
    return out.stdout


def timed(args, path):
    """Seconds args takes with its standard output written to the file path."""
    with open(path, "wb") as f:
        start = time.perf_counter()
        subprocess.run(args, stdout=f, stdin=subprocess.DEVNULL, check=True)
        return time.perf_counter() - start


def lines(path):
    with open(path, "rb") as f:
        return sum(block.count(b"\n") for block in iter(lambda: f.read(1 << 20), b""))


def side_by_side(name, ours, theirs, tmp, target):
    a, b = os.path.join(tmp, "ours.txt"), os.path.join(tmp, "theirs.txt")
    times_a, times_b, ratios = [], [], []
    for i in range(RUNS + 1):
        ta, tb = timed(ours, a), timed(theirs, b)
        if i > 0:
            times_a.append(ta)
            times_b.append(tb)
            ratios.append(ta / tb)
    # lgdb prints a header line, sqlite3 one and a line of dashes under it.
    if lines(a) - 1 != lines(b) - 2:
        sys.exit(f"{name}: lgdb printed {lines(a) - 1} rows, sqlite3 {lines(b) - 2}")
    size = os.path.getsize(a) / 1e6
    goal = f"   (target <= {target}x)" if target else ""
    print(f"{name:<40} lgdb {statistics.median(times_a):7.3f} s   sqlite3 {statistics.median(times_b):7.3f} s   "
          f"{statistics.median(ratios):5.2f}x{goal}   ({lines(a) - 1} rows, {size:.0f} MB)")


def generated(tmp, origins):
    db = os.path.join(tmp, f"g{origins}", "g")
    run([LGGEN, "--origins", str(origins), db])
    return db


def imported(tmp, db, fields, name, columns):
    """A SQLite file holding fields of db's arrival, imported from lgdb's CSV of them (times as epoch seconds)."""
    csv = os.path.join(tmp, name + ".csv")
    with open(csv, "w") as f:
        subprocess.run([LGDB, "show", db + ".arrival", *fields, "--format", "csv", "--epoch", "--no-header",
                        "--stored-nulls"], stdout=f, check=True)
    path = os.path.join(tmp, name + ".sqlite")
    run(["sqlite3", path], f"CREATE TABLE arrival ({columns});\n.mode csv\n.import {csv} arrival\n")
    os.remove(csv)
    return path


def main():
    if not shutil.which("sqlite3"):
        sys.exit("no sqlite3 shell (apt-get install sqlite3)")
    with tempfile.TemporaryDirectory() as tmp:
        db = generated(tmp, ORIGINS)
        four = imported(tmp, db, ["sta", "time", "arid", "iphase"], "four",
                        "sta TEXT, time REAL, arid INTEGER, iphase TEXT")
        side_by_side("four columns, readable times", [LGDB, "show", db + ".arrival", "sta", "time", "arid", "iphase"],
                     ["sqlite3", "-column", "-header", four,
                      "SELECT sta, datetime(time, 'unixepoch'), arid, iphase FROM arrival"], tmp, 1.0)
        if ALL_ORIGINS <= 0:
            return
        db = generated(tmp, ALL_ORIGINS)
        names = run([LGDB, "show", db + ".arrival", "--limit", "0", "--format", "csv"]).strip().split(",")
        types = {"time": "REAL", "deltim": "REAL", "azimuth": "REAL", "delaz": "REAL", "slow": "REAL",
                 "delslo": "REAL", "ema": "REAL", "rect": "REAL", "amp": "REAL", "per": "REAL", "logat": "REAL",
                 "snr": "REAL", "lddate": "REAL", "arid": "INTEGER", "jdate": "INTEGER", "stassid": "INTEGER",
                 "chanid": "INTEGER", "commid": "INTEGER"}
        columns = ", ".join(f'"{n}" {types.get(n, "TEXT")}' for n in names)
        every = imported(tmp, db, [], "every", columns)
        side_by_side("every field", [LGDB, "show", db + ".arrival"],
                     ["sqlite3", "-column", "-header", every, "SELECT * FROM arrival"], tmp, None)


if __name__ == "__main__":
    main()
