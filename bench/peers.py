"""lgdb as a whole process beside its peers, on databases of the generator, run against run.

For each size (--origins, ten arrivals an origin) it times, alternating which goes first, each lgdb command and its
peer on the same data, and prints for each the median of the ratios of the pairs (lgdb / peer), their spread, the
median times and the peak memory (the children's maximum resident set, VmHWM) of both:

  join          lgdb show DB.origin orid arid delta --join assoc --join arrival --where 'delta < 30'
                / the sqlite3 shell on a file holding those columns, indexed on orid and arid (imported untimed);
  join, group and sort
                the same join, then the same grouped by sta with a count (show --group sta), then sorted on sta and
                arrival time (show --sort), / DuckDB reading the same fixed-width files end to end (read_csv into
                one column, a substr per field, the offsets and widths taken from the schema file), on all the
                processors and on two (taskset -c 0,1, both sides);
  scan          lgdb show DB.arrival --where 'time > T && sta == "ST06"' (T the median time), and lgdb count with
                the same --where, / scan_floor, a plain loop over the mapped file on all the processors.

Each command writes its rows to a file (DuckDB with COPY), and the rows of the two sides are counted and must agree.
With more than one size it ends with the growth of each time from one size to the next.

Usage: python3 bench/peers.py [BUILD_DIR] [--origins N,N...] [--runs R] [--keep-going]
  --origins     the sizes, in origins (default 20000,200000: about 200,000 and 2,000,000 arrivals)
  --runs        timed pairs per command, after one untimed pair that warms the page cache (default 5)
A side whose tool is missing is skipped with the command that installs it. A command whose memory, scaled from the
size before, would not fit in what the machine has available is skipped and says so."""
import argparse
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
SCHEMA = ROOT / "schemas" / "css3.0"
DUCKDB_RUNNER = HERE / "peers" / "duckdb_query.mjs"
UNIT_SEPARATOR = "\x1f"  # never in a record: read_csv's delimiter, so that a line is one column
STATION = "ST06"
JOIN_WHERE = "delta < 30"


# ---------------------------------------------------------------- the schema: offsets and widths of the fields

def schema_layout(path=SCHEMA):
    """{relation: {field: (offset, width, type)}} from the schema file: fields in order, one blank between."""
    text = path.read_text()
    attributes = {}
    for m in re.finditer(r"^Attribute\s+(\w+)\s*\n\s*(\w+)\s*\(\s*(\d+)\s*\)", text, re.M):
        attributes[m.group(1)] = (m.group(2), int(m.group(3)))
    relations = {}
    for m in re.finditer(r"^Relation\s+(\w+)\s*\n\s*Fields\s*\(([^)]*)\)", text, re.M):
        offset, fields = 0, {}
        for name in m.group(2).split():
            kind, width = attributes[name]
            fields[name] = (offset, width, kind)
            offset += width + 1
        relations[m.group(1)] = fields
    return relations


SQL_TYPES = {"Integer": "BIGINT", "YearDay": "BIGINT", "Real": "DOUBLE", "Time": "DOUBLE", "String": "VARCHAR"}


def duckdb_table(layout, db, table, fields):
    """A subquery reading DB.TABLE's file whole, one VARCHAR a line, cut into the fields named."""
    cells = []
    for name in fields:
        offset, width, kind = layout[table][name]
        cell = f"trim(substr(line, {offset + 1}, {width}))"
        cells.append(f"{cell} AS {name}" if kind == "String" else f"CAST({cell} AS {SQL_TYPES[kind]}) AS {name}")
    source = (f"read_csv('{db}.{table}', columns = {{'line': 'VARCHAR'}}, header = false, "
              f"delim = '{UNIT_SEPARATOR}', quote = '', escape = '', auto_detect = false)")
    return f"(SELECT {', '.join(cells)} FROM {source}) AS {table}"


def duckdb_join(layout, db):
    return (f"FROM {duckdb_table(layout, db, 'origin', ['orid'])} "
            f"JOIN {duckdb_table(layout, db, 'assoc', ['orid', 'arid', 'sta', 'delta'])} ON assoc.orid = origin.orid "
            f"JOIN {duckdb_table(layout, db, 'arrival', ['arid', 'time'])} ON arrival.arid = assoc.arid "
            f"WHERE assoc.delta < 30")


def check_layout(layout, db, table):
    """The schema's record length is the file's: else the offsets would be read from the wrong places."""
    with open(f"{db}.{table}", "rb") as f:
        first = f.readline()
    fields = layout[table]
    last = max(fields.values())
    if last[0] + last[1] + 1 != len(first):
        sys.exit(f"{db}.{table}: records of {len(first)} bytes, the schema's of {last[0] + last[1] + 1}")


# ---------------------------------------------------------------- running and timing

def processors():
    return len(os.sched_getaffinity(0))


def available_memory():
    """MemAvailable in bytes."""
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def timed(args, out_path):
    """Runs args with stdout to out_path: (seconds, peak resident bytes of the child)."""
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        child = subprocess.Popen(args, stdout=out, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(child.pid, 0)
        took = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        err = child.stderr.read().decode(errors="replace")
        child.stderr.close()
    if child.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({child.returncode}): {err}")
    return took, usage.ru_maxrss * 1024


def lines_in(path):
    n = 0
    with open(path, "rb") as f:
        while block := f.read(1 << 20):
            n += block.count(b"\n")
    return n


class Side:
    """One side of a pair: the command, where its standard output goes, the file that holds its rows (that output
    unless it writes them itself), and how they are counted there."""

    def __init__(self, name, args, out, rows=lines_in, written=None):
        self.name, self.args, self.out, self.rows, self.written = name, args, out, rows, written or out


def paired(ours, peer, runs):
    """runs timed pairs after one untimed: the ratios, both sides' times and peaks, and the rows of each."""
    ratios, times, peaks = [], ([], []), ([0], [0])
    rows = None
    for i in range(runs + 1):
        order = (0, 1) if i % 2 == 0 else (1, 0)
        got = [None, None]
        for k in order:
            side = (ours, peer)[k]
            got[k] = timed(side.args, side.out)
        if i == 0:
            rows = (ours.rows(ours.written), peer.rows(peer.written))
            if rows[0] != rows[1]:
                sys.exit(f"{ours.name}: lgdb gave {rows[0]} rows, {peer.name} {rows[1]}")
        else:
            ratios.append(got[0][0] / got[1][0])
            for k in (0, 1):
                times[k].append(got[k][0])
        for k in (0, 1):
            peaks[k].append(got[k][1])
    for side in (ours, peer):
        os.remove(side.written)
    return {"ratio": statistics.median(ratios), "low": min(ratios), "high": max(ratios),
            "ours": statistics.median(times[0]), "peer": statistics.median(times[1]),
            "ours_peak": max(peaks[0]), "peer_peak": max(peaks[1]), "rows": rows[0]}


def print_header():
    print(f"  {'what':<40} {'ratio':>6} {'(low-high)':>12}  {'lgdb s':>8} {'peer s':>8}  {'lgdb MB':>8} {'peer MB':>8}"
          f"  {'rows':>9}")


def print_row(what, r):
    print(f"  {what:<40} {r['ratio']:6.2f} ({r['low']:4.2f}-{r['high']:4.2f})  {r['ours']:8.3f} {r['peer']:8.3f}  "
          f"{r['ours_peak'] / 2**20:8.0f} {r['peer_peak'] / 2**20:8.0f}  {r['rows']:9d}", flush=True)


# ---------------------------------------------------------------- what is there

class Tools:
    def __init__(self, build):
        self.lgdb = build / "tools" / "lgdb" / "lgdb"
        self.lggen = build / "examples" / "lggen"
        self.floor = build / "bench" / "scan_floor"
        self.missing = {}
        for name, path, how in (("lgdb", self.lgdb, "make build"), ("lggen", self.lggen, "make build")):
            if not path.exists():
                sys.exit(f"no {name} at {path} ({how})")
        if not self.floor.exists():
            self.missing["scan"] = f"no scan_floor at {self.floor} (make build, with the benchmarks on)"
        if not shutil.which("sqlite3"):
            self.missing["sqlite3"] = "no sqlite3 shell: apt-get install sqlite3"
        if not shutil.which("node"):
            self.missing["duckdb"] = "no node: apt-get install nodejs npm, then npm ci --prefix bench/peers"
        elif not (HERE / "peers" / "node_modules" / "@duckdb" / "node-api").is_dir():
            self.missing["duckdb"] = "DuckDB's package is not installed: npm ci --prefix bench/peers"
        if not shutil.which("taskset"):
            self.missing["taskset"] = "no taskset: apt-get install util-linux"


# ---------------------------------------------------------------- one size

class Size:
    def __init__(self, tools, layout, tmp, origins, runs):
        self.tools, self.layout, self.runs = tools, layout, runs
        self.dir = pathlib.Path(tmp) / f"o{origins}"
        self.db = str(self.dir / "g")
        subprocess.run([str(tools.lggen), "--origins", str(origins), self.db], check=True, capture_output=True)
        self.arrivals = int(subprocess.run([str(tools.lgdb), "count", self.db + ".arrival"], check=True,
                                           capture_output=True, text=True).stdout)
        for table in ("origin", "assoc", "arrival"):
            check_layout(layout, self.db, table)
        self.results = {}

    def out(self, name):
        return str(self.dir / name)

    def lgdb(self, *args):
        return [str(self.tools.lgdb), *args]

    def join_args(self, *columns):
        return self.lgdb("show", self.db + ".origin", *columns, "--join", "assoc", "--join", "arrival", "--where",
                         JOIN_WHERE, "--no-header", "--epoch", "--no-pager")

    def sqlite_file(self):
        """origin(orid), assoc(orid, arid, delta), arrival(arid) in a SQLite file, indexed on orid and arid."""
        path = self.out("join.sqlite")
        script = ["PRAGMA journal_mode = OFF;", "PRAGMA synchronous = OFF;", ".mode csv"]
        for table, columns in (("origin", ["orid"]), ("assoc", ["orid", "arid", "delta"]), ("arrival", ["arid"])):
            csv = self.out(table + ".csv")
            with open(csv, "w") as f:
                subprocess.run(self.lgdb("show", f"{self.db}.{table}", *columns, "--format", "csv", "--no-header",
                                         "--no-pager"), stdout=f, check=True)
            types = {"orid": "INTEGER", "arid": "INTEGER", "delta": "REAL"}
            script.append(f"CREATE TABLE {table} ({', '.join(c + ' ' + types[c] for c in columns)});")
            script.append(f".import {csv} {table}")
        script += ["CREATE INDEX origin_orid ON origin (orid);", "CREATE INDEX assoc_orid ON assoc (orid);",
                   "CREATE INDEX assoc_arid ON assoc (arid);", "CREATE INDEX arrival_arid ON arrival (arid);",
                   "ANALYZE;"]
        subprocess.run(["sqlite3", path], input="\n".join(script) + "\n", text=True, check=True,
                       stdout=subprocess.DEVNULL)
        for table in ("origin", "assoc", "arrival"):
            os.remove(self.out(table + ".csv"))
        return path

    def fits(self, what, previous):
        """Whether both sides of what, their peaks scaled by the records from the size before, fit in memory."""
        if not previous or what not in previous.results:
            return True
        r = previous.results[what]
        need = max(r["ours_peak"], r["peer_peak"]) * self.arrivals / previous.arrivals
        have = available_memory()
        if need * 1.2 + 2**30 < have:
            return True
        print(f"  {what:<40} skipped: would need about {need / 2**30:.1f} GB, {have / 2**30:.1f} GB available")
        return False

    def pair(self, what, ours, peer, previous):
        if not self.fits(what, previous):
            return
        r = paired(ours, peer, self.runs)
        self.results[what] = r
        print_row(what, r)

    def run(self, previous):
        missing = self.tools.missing
        print(f"\n== {self.arrivals} arrivals ({processors()} processors)")
        print_header()

        if "sqlite3" in missing:
            print(f"  join / sqlite3: {missing['sqlite3']}")
        elif self.fits("join / sqlite3", previous):
            sql = ("SELECT origin.orid, assoc.arid, assoc.delta FROM origin JOIN assoc ON assoc.orid = origin.orid "
                   "JOIN arrival ON arrival.arid = assoc.arid WHERE assoc.delta < 30;")
            path = self.sqlite_file()
            self.pair("join / sqlite3", Side("join", self.join_args("orid", "arid", "delta"), self.out("ours")),
                      Side("sqlite3", ["sqlite3", "-csv", path, sql], self.out("peer")), previous)
            os.remove(path)

        if "duckdb" in missing:
            print(f"  join, group, sort / DuckDB: {missing['duckdb']}")
        else:
            joined = duckdb_join(self.layout, self.db)
            queries = (
                ("join", self.join_args("orid", "arid", "delta"),
                 f"SELECT origin.orid, assoc.arid, assoc.delta {joined}"),
                ("group by sta", self.join_args("--group", "sta"),
                 f"SELECT assoc.sta, count(*) {joined} GROUP BY assoc.sta ORDER BY assoc.sta"),
                ("sort by sta, time", self.join_args("sta", "arrival.time", "orid", "arid", "delta", "--sort",
                                                     "sta arrival.time"),
                 f"SELECT assoc.sta, arrival.time, origin.orid, assoc.arid, assoc.delta {joined} "
                 f"ORDER BY assoc.sta, arrival.time"),
            )
            cores = [("all", None)]
            if "taskset" in missing:
                print(f"  on two processors: {missing['taskset']}")
            elif processors() > 2:
                cores.append(("2", "0,1"))
            for label, cpus in cores:
                pin = ["taskset", "-c", cpus] if cpus else []
                threads = "2" if cpus else str(processors())
                for what, ours, sql in queries:
                    copy = f"COPY ({sql}) TO '{self.out('peer')}' (HEADER false)"
                    self.pair(f"{what} / DuckDB, {label} cores", Side(what, pin + ours, self.out("ours")),
                              Side("DuckDB", pin + ["node", str(DUCKDB_RUNNER), threads, copy], os.devnull,
                                   written=self.out("peer")), previous)

        if "scan" in missing:
            print(f"  scan / floor: {missing['scan']}")
        else:
            after = subprocess.run([str(self.tools.floor), "--median", self.db + ".arrival"], check=True,
                                   capture_output=True, text=True).stdout.strip()
            where = f'time > {after} && sta == "{STATION}"'
            floor = [str(self.tools.floor), self.db + ".arrival", STATION, after]
            count_rows = lambda path: int(pathlib.Path(path).read_text())
            self.pair("show --where / floor", Side("show", self.lgdb("show", self.db + ".arrival", "--where", where,
                                                                     "--no-header", "--no-pager"), self.out("ours")),
                      Side("floor", floor, self.out("peer"), rows=count_rows), previous)
            self.pair("count --where / floor", Side("count", self.lgdb("count", self.db + ".arrival", "--where", where),
                                                    self.out("ours"), rows=count_rows),
                      Side("floor", floor, self.out("peer"), rows=count_rows), previous)
        shutil.rmtree(self.dir)


def print_growth(sizes):
    print("\n== growth from one size to the next: time at the larger / time at the smaller"
          " (the records grow by the factor in the heading)")
    for small, large in zip(sizes, sizes[1:]):
        print(f"  {small.arrivals} -> {large.arrivals} arrivals (x{large.arrivals / small.arrivals:.1f})")
        print(f"    {'what':<40} {'lgdb':>6} {'peer':>6}  {'lgdb MB':>8} {'peer MB':>8} (at the larger)")
        for what, r in large.results.items():
            s = small.results.get(what)
            if s:
                print(f"    {what:<40} {r['ours'] / s['ours']:6.2f} {r['peer'] / s['peer']:6.2f}  "
                      f"{r['ours_peak'] / 2**20:8.0f} {r['peer_peak'] / 2**20:8.0f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=str(ROOT / "build"))
    parser.add_argument("--origins", default="20000,200000")
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    tools = Tools(pathlib.Path(options.build).resolve())
    for why in tools.missing.values():
        print(f"missing: {why}")
    layout = schema_layout()
    sizes = []
    with tempfile.TemporaryDirectory(prefix="lgpeers.") as tmp:
        for origins in (int(n) for n in options.origins.split(",")):
            # The files take about 500 bytes an arrival, the sqlite3 copy and the rows written a little more.
            need, free = origins * 10 * 800, shutil.disk_usage(tmp).free
            if need > free:
                print(f"\n== {origins} origins skipped: about {need / 2**30:.0f} GB of disk wanted, "
                      f"{free / 2**30:.0f} GB free in {tmp}")
                continue
            size = Size(tools, layout, tmp, origins, options.runs)
            size.run(sizes[-1] if sizes else None)
            sizes.append(size)
    if len(sizes) > 1:
        print_growth(sizes)


if __name__ == "__main__":
    main()
